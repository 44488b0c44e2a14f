// veltro9-cli through the two kinds of network port: Modbus TCP to veltro9-sim --tcp, and RTU over
// TCP through a real ser2net in front of the simulator's pseudo-terminal; and against scripted
// gateways that answer badly. Nothing here measures time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>

#include "cli_process.h"
#include "exit_codes.h"
#include "json_schema.h"
#include "gateway_process.h"
#include "sim_process.h"

namespace fs = std::filesystem;
using veltro9::cli::test::CliRun;
using veltro9::cli::test::Describe;
using veltro9::cli::test::RunCli;
using veltro9::sim::test::Bytes;
using veltro9::sim::test::FreeTcpPort;
using veltro9::sim::test::Ser2netProcess;
using veltro9::sim::test::SimProcess;
using veltro9::sim::test::WithCrc;

namespace {

using Args = std::vector<std::string>;

using veltro9::cli::test::kBadReply;
using veltro9::cli::test::kDiffers;
using veltro9::cli::test::kNoAnswer;
using veltro9::cli::test::kPortError;
using veltro9::cli::test::kUsage;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class CliOverNetwork : public testing::Test {
protected:
    CliOverNetwork() {
        dir = fs::temp_directory_path() / ("veltro9_cli_net_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~CliOverNetwork() override {
        gateway.reset();
        sim.reset();
        fs::remove_all(dir);
    }

    // The simulator with its Modbus TCP side, and ser2net in front of its pseudo-terminal.
    void Start() {
        sim = std::make_unique<SimProcess>(Args{"--tcp", "0"}, dir.string());
        ASSERT_FALSE(sim->TcpAddress().empty()) << sim->Stderr();
        gateway = std::make_unique<Ser2netProcess>(sim->Path(), dir.string());
        ASSERT_TRUE(gateway->Running()) << gateway->Error();
    }

    // The ports by which the same driver is reached.
    std::vector<std::string> Ports() const { return {sim->Path(), gateway->Address(), sim->TcpAddress()}; }

    CliRun Cli(Args args, const std::string& port) {
        args.insert(args.end(), {"--port", port});
        return RunCli(args);
    }
    std::string File(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<Ser2netProcess> gateway;
};

// One backup taken through each way in is the same file; a change made through one is seen by
// diff through another and taken back by a restore through the third.
TEST_F(CliOverNetwork, BackupDiffAndRestoreAreTheSameOverEveryKindOfPort) {
    Start();
    const std::vector<std::string> ports = Ports();
    std::vector<std::string> backups;
    for (size_t i = 0; i < ports.size(); ++i) {
        backups.push_back(File("driver" + std::to_string(i) + ".ini"));
        const CliRun backup = Cli({"backup", backups.back()}, ports[i]);
        ASSERT_EQ(backup.status, 0) << ports[i] << "\n" << Describe(backup);
    }
    // The pages' keys are the same whatever the port; the record of where they came from is not.
    const auto pages = [](const std::string& text) { return text.substr(0, text.find("[BACKUP_SOURCE]")); };
    EXPECT_EQ(pages(ReadFile(backups[1])), pages(ReadFile(backups[0])));
    EXPECT_EQ(pages(ReadFile(backups[2])), pages(ReadFile(backups[0])));
    EXPECT_NE(ReadFile(backups[2]).find("\nport=" + ports[2] + "\nline=\n"), std::string::npos) << ReadFile(backups[2]);

    for (size_t i = 0; i < ports.size(); ++i) {
        const std::string& writeVia = ports[i];
        const std::string& diffVia = ports[(i + 1) % ports.size()];
        const std::string& restoreVia = ports[(i + 2) % ports.size()];
        ASSERT_EQ(Cli({"set", "rate_current=1250"}, writeVia).status, 0) << writeVia;
        const CliRun diff = Cli({"diff", backups[0]}, diffVia);
        EXPECT_EQ(diff.status, kDiffers) << diffVia << "\n" << Describe(diff);
        EXPECT_NE(diff.out.find("rate_current"), std::string::npos) << diff.out;
        const CliRun restore = Cli({"restore", backups[0]}, restoreVia);
        EXPECT_EQ(restore.status, 0) << restoreVia << "\n" << Describe(restore);
        EXPECT_EQ(Cli({"diff", backups[0]}, writeVia).status, 0) << writeVia;
    }
}

// The trace shows the bytes that left: over Modbus TCP the MBAP frame (transaction ids counted,
// the unit id, no CRC), elsewhere the RTU frame; beside them the RTU frame's meaning.
TEST_F(CliOverNetwork, TheTraceShowsTheBytesSent) {
    Start();
    const struct {
        std::string port;
        const char* address;
        const char* sent;
    } cases[] = {
        {sim->Path(), "1", "-> 01 03 00 00 00 01 84 0A  read R0 device information at address 1"},
        {gateway->Address(), "1", "-> 01 03 00 00 00 01 84 0A  read R0 device information at address 1"},
        {sim->TcpAddress(), "1", "-> 00 01 00 00 00 06 01 03 00 00 00 01  read R0 device information at address 1"},
        {sim->TcpAddress() + "/1", "5", "-> 00 01 00 00 00 06 01 03 00 00 00 01  read R0 device information at address 5"},
    };
    for (const auto& c : cases) {
        const CliRun run = Cli({"get", "0", "--trace", "--address", c.address}, c.port);
        EXPECT_EQ(run.status, 0) << c.port << "\n" << Describe(run);
        EXPECT_NE(run.err.find(c.sent), std::string::npos) << c.port << "\n" << run.err;
    }
}

TEST_F(CliOverNetwork, AUnitIdInTheAddressReplacesTheDeviceAddress) {
    Start();
    EXPECT_EQ(Cli({"get", "0", "--address", "5"}, sim->TcpAddress() + "/1").status, 0);
    const CliRun other = Cli({"get", "0", "--timeout", "300", "--retries", "0"}, sim->TcpAddress() + "/7");
    EXPECT_EQ(other.status, kNoAnswer) << Describe(other);
}

// ser2net restarted while the monitor runs: said once, connected again, and the monitor goes on.
// What a gateway shutting down may do: take one more connection on its port and drop it before
// any reply, at once or with the first request. Waits up to 5 s for each.
enum class Restart { Plain, DropsAConnectionAtOnce, DropsAConnectionWithItsRequest };

void TakeOneConnectionAndDropIt(uint16_t port, Restart restart) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 1) == 0) {
        pollfd ready{listener, POLLIN, 0};
        if (::poll(&ready, 1, 5000) > 0) {
            const int connection = ::accept(listener, nullptr, nullptr);
            pollfd request{connection, POLLIN, 0};
            if (restart == Restart::DropsAConnectionWithItsRequest) ::poll(&request, 1, 5000);
            ::close(connection);
        }
    }
    ::close(listener);
}

TEST_F(CliOverNetwork, AGatewayRestartIsSaidOnceAndTheMonitorGoesOn) {
    const struct {
        Restart restart;
        const char* csv;
    } restarts[] = {{Restart::Plain, "plain.csv"},
                    {Restart::DropsAConnectionAtOnce, "dropped-at-once.csv"},
                    {Restart::DropsAConnectionWithItsRequest, "dropped-with-request.csv"}};
    for (const auto& [restart, name] : restarts) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(Start());
        const std::string csv = File(name);
        const uint16_t port = gateway->Port();
        const CliRun monitor = veltro9::cli::test::RunCliAndAct(
            {"monitor", "--port", gateway->Address(), "--csv", csv, "--interval", "50", "--count", "40"},
            [&] { return Count(ReadFile(csv), "\n") >= 5; },
            [&](pid_t) {
                gateway.reset();
                if (restart != Restart::Plain) TakeOneConnectionAndDropIt(port, restart);
                gateway = std::make_unique<Ser2netProcess>(sim->Path(), dir.string(), port);
            });
        ASSERT_TRUE(gateway->Running()) << gateway->Error();
        EXPECT_EQ(monitor.status, 0) << Describe(monitor);
        EXPECT_EQ(Count(monitor.err, "dropped; connecting again"), 1u) << monitor.err;
        EXPECT_EQ(Count(ReadFile(csv), "\n"), 41u) << ReadFile(csv);  // the header and every reading
    }
}

// A gateway down for longer than a restart takes (seconds, not a moment): every reading meanwhile
// is a failed row, and the monitor reads again once the gateway is back.
TEST_F(CliOverNetwork, TheMonitorOutlivesALongGatewayOutage) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string csv = File("outage.csv");
    const uint16_t port = gateway->Port();
    const auto ok = [&] { return Count(ReadFile(csv), ",ok\n"); };
    const auto failed = [&] { return Count(ReadFile(csv), "\n") - 1 - ok(); };
    const auto eventually = [](const std::function<bool()>& condition) {
        for (int wait = 0; wait < 3000; ++wait, ::usleep(10000))
            if (condition()) return true;
        return false;
    };
    bool back = false;
    const CliRun monitor = veltro9::cli::test::RunCliAndAct(
        {"monitor", "--port", gateway->Address(), "--csv", csv, "--interval", "100", "--timeout", "300"},
        [&] { return ok() >= 2; },
        [&](pid_t cli) {
            gateway.reset();
            // 40 readings at 100 ms: longer than any reconnect window the monitor could have had.
            if (eventually([&] { return failed() >= 40; })) {
                gateway = std::make_unique<Ser2netProcess>(sim->Path(), dir.string(), port);
                const size_t before = ok();
                back = eventually([&] { return ok() >= before + 2; });
            }
            ::kill(cli, SIGINT);
        });
    EXPECT_TRUE(back) << ReadFile(csv) << Describe(monitor);
    EXPECT_EQ(monitor.status, 0) << Describe(monitor);
}

// The gateway goes away after the run command reached the driver and before its acknowledgement
// came back: the motor may turn, so the step tries the stop and says that it could not go out.
TEST_F(CliOverNetwork, ARunCommandWithoutItsAcknowledgementIsTakenForATurningMotor) {
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);  // the step's change journal stays here
    sim = std::make_unique<SimProcess>(Args{"--verbose", "--delay", "300"}, dir.string());
    gateway = std::make_unique<Ser2netProcess>(sim->Path(), dir.string());
    ASSERT_TRUE(gateway->Running()) << gateway->Error();
    const CliRun step = veltro9::cli::test::RunCliAndAct(
        {"step", "--to", "1000", "--yes", "--port", gateway->Address(), "--timeout", "1000"},
        [&] { return sim->Stderr().find("request: 01 10 00 21") != std::string::npos; },  // the run target
        [&](pid_t) { gateway.reset(); });
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(step.status, kPortError) << Describe(step);
    EXPECT_NE(step.err.find("the stop command could not be sent"), std::string::npos) << step.err;
}

// Through a gateway the line's speed and format are the gateway's: the JSON does not claim the
// settings the command never used, and the monitor's period is not held to them.
TEST_F(CliOverNetwork, TheLineSettingsAreNotClaimedThroughAGateway) {
    Start();
    const veltro9::cli::test::JsonSchema schema(VELTRO9_CLI_SCHEMA);
    const struct {
        std::string port;
        bool network;
    } ways[] = {{sim->Path(), false}, {gateway->Address(), true}, {sim->TcpAddress(), true}};
    for (const auto& way : ways) {
        const CliRun info = Cli({"info", "--json"}, way.port);
        ASSERT_EQ(info.status, 0) << Describe(info);
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(info.out)).object();
        EXPECT_EQ(json["baud"].isNull(), way.network) << way.port << "\n" << info.out;
        EXPECT_EQ(json["line"].isNull(), way.network) << way.port << "\n" << info.out;
        EXPECT_EQ(json.contains("dropped_replies"), way.network) << way.port << "\n" << info.out;
        EXPECT_EQ(schema.Check(json), std::vector<std::string>{}) << info.out;
        // 5 ms is shorter than one reading takes on the line at 9600.
        const CliRun monitor = Cli({"monitor", "--interval", "5", "--count", "3"}, way.port);
        EXPECT_EQ(monitor.status, way.network ? 0 : 2) << way.port << "\n" << Describe(monitor);
    }
}

// ---- Bad input -------------------------------------------------------------------------------------

TEST_F(CliOverNetwork, MalformedOrUnreachableGatewaysAreClearErrorsNamingHostAndPort) {
    const veltro9::sim::test::RefusingPort closed;
    const std::string refusing = "tcp://127.0.0.1:" + std::to_string(closed.Port());
    const struct {
        std::string port;
        int status;
        std::string said;
    } cases[] = {
        {"tcp://", kUsage, "has no host"},
        {"tcp://host:99999", kUsage, "from 1 to 65535"},
        {"rtu+tcp://[::1", kUsage, "closing bracket"},
        {"rtu+tcp://host:2000/3", kUsage, "Only a tcp:// address can carry a unit id"},
        {refusing, kPortError, ("cannot reach the gateway at " + refusing.substr(6) + " (port " + refusing + "): Connection refused")},
        {"rtu+tcp://no-such-gateway.invalid:4001", kPortError, "cannot reach the gateway at no-such-gateway.invalid:4001"},
    };
    for (const auto& c : cases) {
        const CliRun run = Cli({"info"}, c.port);
        EXPECT_EQ(run.status, c.status) << c.port << "\n" << Describe(run);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.port << "\n" << run.err;
        EXPECT_TRUE(run.out.empty()) << c.port << "\n" << run.out;
    }
}

// A gateway in this process that answers each request as a script says: the bytes to send back,
// in pieces with a short gap between them.
class ScriptedGateway {
public:
    using Script = std::function<std::vector<Bytes>(const Bytes& request)>;

    explicit ScriptedGateway(Script script)
        : script_(std::move(script)), listener_(veltro9::sim::test::ListenOnLoopback(port_)) {
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedGateway() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    uint16_t Port() const { return port_; }

private:
    void Serve() {
        std::vector<int> clients;
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const int fd : clients) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) clients.push_back(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                uint8_t buffer[512];
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) continue;
                for (const Bytes& piece : script_(Bytes(buffer, buffer + n))) {
                    ::send(fds[i].fd, piece.data(), piece.size(), MSG_NOSIGNAL);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        }
        for (const int fd : clients) ::close(fd);
    }

    Script script_;
    uint16_t port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The reply to R40 (one register, 1000) as Modbus TCP to the request's transaction, changed by `change`.
Bytes MbapReply(const Bytes& request, const std::function<void(Bytes&)>& change = {}) {
    Bytes reply{request[0], request[1], 0, 0, 0, 5, request[6], 0x03, 0x02, 0x03, 0xE8};
    if (change) change(reply);
    return reply;
}

void Pieces(const Bytes& bytes, size_t size, std::vector<Bytes>& into) {
    for (size_t at = 0; at < bytes.size(); at += size)
        into.emplace_back(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + size)));
}

TEST(CliOverNetworkBadGateways, BrokenRepliesAreDroppedAndGoodOnesTakenHoweverTheyArrive) {
    const Bytes rtuReply = WithCrc({0x01, 0x03, 0x02, 0x03, 0xE8});
    const struct {
        const char* name;
        const char* scheme;
        ScriptedGateway::Script script;
        int status;
        int dropped;  // replies the JSON says were dropped; -1: not checked
    } cases[] = {
        {"Modbus TCP reply", "tcp://", [](const Bytes& r) { return std::vector<Bytes>{MbapReply(r)}; }, 0, 0},
        {"reply to an old transaction first, then the awaited one", "tcp://",
         [](const Bytes& r) {
             return std::vector<Bytes>{MbapReply(r, [](Bytes& b) { b[1] ^= 0x55; }), MbapReply(r)};
         },
         0, 1},
        {"protocol id not 0", "tcp://",
         [](const Bytes& r) { return std::vector<Bytes>{MbapReply(r, [](Bytes& b) { b[3] = 1; })}; }, kNoAnswer, 1},
        {"length beyond the frame", "tcp://",
         // Still waiting for the rest it announced when the time is up: held, not yet dropped.
         [](const Bytes& r) { return std::vector<Bytes>{MbapReply(r, [](Bytes& b) { b[5] = 200; })}; }, kNoAnswer, -1},
        {"a flood of bytes", "tcp://",
         [](const Bytes&) { return std::vector<Bytes>(64, Bytes(16384, 0x00)); }, kNoAnswer, -1},
        {"accepts and never answers", "tcp://", [](const Bytes&) { return std::vector<Bytes>{}; }, kNoAnswer, 0},
        {"RTU reply byte by byte", "rtu+tcp://",
         [rtuReply](const Bytes&) {
             std::vector<Bytes> pieces;
             Pieces(rtuReply, 1, pieces);
             return pieces;
         },
         0, 0},
        // Taken apart as on a serial line: the reply is found in the noise, and named.
        {"RTU reply after noise in the same read", "rtu+tcp://",
         [rtuReply](const Bytes&) {
             Bytes merged{0xFF, 0x00};
             merged.insert(merged.end(), rtuReply.begin(), rtuReply.end());
             return std::vector<Bytes>{merged};
         },
         kBadReply, 0},
    };
    for (const auto& c : cases) {
        ScriptedGateway gateway(c.script);
        const std::string port = c.scheme + std::string("127.0.0.1:") + std::to_string(gateway.Port());
        const CliRun run = RunCli({"get", "40", "--json", "--port", port, "--timeout", "300", "--retries", "0"});
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << Describe(run);
        if (c.status == 0) {
            EXPECT_NE(run.out.find("10.00"), std::string::npos) << c.name << "\n" << run.out;
        }
        // Counted in the JSON of a reading; a silence names the replies that were dropped.
        if (c.status == 0) {
            const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
            EXPECT_EQ(json["dropped_replies"].toInt(-1), c.dropped) << c.name << "\n" << run.out;
        } else if (c.dropped >= 0) {
            const std::string note = c.dropped == 1 ? "; 1 reply dropped" : "dropped";
            EXPECT_EQ(run.err.find(note) != std::string::npos, c.dropped > 0) << c.name << "\n" << run.err;
        }
    }
}

}  // namespace
