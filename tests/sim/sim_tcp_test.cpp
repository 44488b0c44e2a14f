// veltro9-sim's Modbus TCP side, talked to by libmodbus's TCP master and by a raw socket, beside
// its pseudo-terminal; and ser2net in front of its pseudo-terminal as the RTU-over-TCP gateway.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fault_options.h"
#include "gateway_process.h"
#include "mbap_frame.h"
#include "modbus_tcp_server.h"
#include "sim_process.h"
#include "sim_socket.h"

namespace veltro9::sim::test {
namespace {

namespace fs = std::filesystem;

uint16_t PortOf(const std::string& address) { return uint16_t(std::stoi(address.substr(address.rfind(':') + 1))); }

// A TCP connection to 127.0.0.1 for raw bytes.
class Socket {
public:
    // receiveBuffer: a small one makes a master that never reads fill up at once.
    explicit Socket(uint16_t port, int receiveBuffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { ::close(fd_); }
    bool Connected() const { return connected_; }
    // Sends `bytes` `times` times over, never reading, until the peer hangs up or takes no more
    // for a while; how many went out whole.
    int SendRepeatedly(const Bytes& bytes, int times) {
        int sent = 0;
        pollfd writable{fd_, POLLOUT, 0};
        while (sent < times && ::poll(&writable, 1, 1000) > 0 && !(writable.revents & (POLLERR | POLLHUP))) {
            if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) break;
            ++sent;
        }
        return sent;
    }
    void Send(const Bytes& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    // What arrives until nothing more has come for quietMs; `closed` tells whether the peer hung up.
    Bytes ReadUntilQuiet(int quietMs, bool* closed = nullptr) {
        Bytes got;
        pollfd readable{fd_, POLLIN, 0};
        while (::poll(&readable, 1, quietMs) > 0) {
            uint8_t chunk[512];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) {
                if (closed) *closed = true;
                break;
            }
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

private:
    int fd_;
    bool connected_ = false;
};

using veltro9::test::Mbap;

class SimTcp : public testing::Test {
protected:
    SimTcp() : dir(fs::temp_directory_path() / ("veltro9-sim-tcp-test-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~SimTcp() override {
        sim.reset();
        fs::remove_all(dir);
    }
    void Start(std::vector<std::string> args = {}) {
        args.insert(args.end(), {kOptTcp.name, "0"});
        sim = std::make_unique<SimProcess>(args, dir.string());
        ASSERT_FALSE(sim->TcpAddress().empty()) << sim->Stderr();
    }
    modbus_t* TcpMaster() {
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", PortOf(sim->TcpAddress()));
        modbus_set_response_timeout(ctx, 1, 0);
        EXPECT_EQ(modbus_connect(ctx), 0);
        return ctx;
    }

    fs::path dir;
    std::unique_ptr<SimProcess> sim;
};

TEST_F(SimTcp, ServesTheSameRegistersAsItsPseudoTerminal) {
    Start();
    EXPECT_EQ(sim->TcpAddress().rfind("tcp://127.0.0.1:", 0), 0u) << sim->TcpAddress();
    modbus_t* tcp = TcpMaster();
    modbus_set_slave(tcp, 1);
    uint16_t identity[3] = {};
    ASSERT_EQ(modbus_read_registers(tcp, 0, 3, identity), 3) << modbus_strerror(errno);
    EXPECT_EQ(std::vector<uint16_t>(identity, identity + 3), (std::vector<uint16_t>{9, 0x0102, 3000}));
    ASSERT_EQ(modbus_write_register(tcp, 40, 1250), 1);
    Master line(sim->Path());
    EXPECT_EQ(line.Read(40, 1), (std::vector<uint16_t>{1250}));
    modbus_close(tcp);
    modbus_free(tcp);
}

// A unit id no driver has gets no answer, as on the line; a header with a wrong protocol id ends
// that connection only; the other masters are served on.
TEST_F(SimTcp, OtherUnitsAndBrokenHeadersGetNoAnswer) {
    Start();
    const uint16_t port = PortOf(sim->TcpAddress());
    Socket first(port), second(port);
    ASSERT_TRUE(first.Connected() && second.Connected());
    first.Send(Mbap(1, {0x07, 0x03, 0x00, 0x00, 0x00, 0x03}));
    EXPECT_TRUE(first.ReadUntilQuiet(300).empty());
    first.Send(Mbap(2, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 1));
    bool closed = false;
    EXPECT_TRUE(first.ReadUntilQuiet(1000, &closed).empty());
    EXPECT_TRUE(closed);
    second.Send(Mbap(0x1234, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(second.ReadUntilQuiet(300), Mbap(0x1234, {0x01, 0x03, 0x02, 0x00, 0x09}));
}

// The MBAP header, not the function, sets how long a TCP request is: one too short or too long
// for its function is answered "illegal data value" and changes nothing, and the connection is
// served on.
TEST_F(SimTcp, ARequestOfTheWrongLengthForItsFunctionGetsAnException) {
    Start();
    Socket master(PortOf(sim->TcpAddress()));
    ASSERT_TRUE(master.Connected());
    const struct {
        const char* name;
        Bytes unitAndPdu;
    } cases[] = {
        {"read without its count", {0x01, 0x03, 0x00}},
        {"read with a byte more", {0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x00}},
        {"single write without its value", {0x01, 0x06, 0x00, 0x28, 0x04}},
        {"block write cut in its header", {0x01, 0x10, 0x00, 0x28, 0x00}},
    };
    Master line(sim->Path());
    const std::vector<uint16_t> before = line.Read(40, 2);
    uint16_t transaction = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        master.Send(Mbap(transaction, c.unitAndPdu));
        EXPECT_EQ(master.ReadUntilQuiet(300), Mbap(transaction, {0x01, uint8_t(c.unitAndPdu[1] | 0x80), 0x03}));
        ++transaction;
    }
    EXPECT_EQ(line.Read(40, 2), before);
    master.Send(Mbap(transaction, {0x01, 0x03, 0x00, 0x28, 0x00, 0x01}));
    EXPECT_EQ(master.ReadUntilQuiet(300), Mbap(transaction, {0x01, 0x03, 0x02, uint8_t(before[0] >> 8), uint8_t(before[0])}))
        << "still served";
}

// The faults that delay or leave out a reply apply over TCP too.
TEST_F(SimTcp, SilentLeavesOutTheReply) {
    Start({kFaultSilent.name});
    Socket socket(PortOf(sim->TcpAddress()));
    socket.Send(Mbap(1, {0x01, 0x06, 0x00, 0x28, 0x04, 0xE2}));
    EXPECT_TRUE(socket.ReadUntilQuiet(300).empty());
}

// The listener: a free port when asked for none; a port another listener holds is refused with the
// step and the system's reason; a simulator restarted at once takes back a port it closed with a
// connection still winding down.
TEST(SimListener, TakesAFreePortRefusesOneInUseAndTakesItsOwnBack) {
    const sim::Socket first = sim::ListenOnLoopback(0, 4);
    const uint16_t port = sim::BoundPort(first);
    ASSERT_NE(port, 0);
    try {
        sim::CloseSocket(sim::ListenOnLoopback(port, 4));
        ADD_FAILURE() << "a second listener on " << port;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot listen on 127.0.0.1:" + std::to_string(port) + " (bind): " + std::strerror(EADDRINUSE));
    }
    {
        Socket master(port);
        ASSERT_TRUE(master.Connected());
        pollfd waiting{first, POLLIN, 0};
        ASSERT_EQ(::poll(&waiting, 1, 5000), 1);
        const sim::Socket served = sim::AcceptWaiting(first);
        ASSERT_NE(served, sim::kNoSocket);
        sim::CloseSocket(served);  // the simulator's side closes first: its end waits out the connection
    }
    sim::CloseSocket(first);
    const sim::Socket again = sim::ListenOnLoopback(port, 4);
    EXPECT_EQ(sim::BoundPort(again), port);
    sim::CloseSocket(again);
}

// A master that asks and asks and never reads its replies is cut off once its queue is full;
// meanwhile the pseudo-terminal and the other TCP masters are served, and SIGTERM ends it all.
TEST_F(SimTcp, AMasterThatNeverReadsHoldsUpNoOne) {
    Start();
    const uint16_t port = PortOf(sim->TcpAddress());
    Socket hog(port, 4096);
    ASSERT_TRUE(hog.Connected());
    const Bytes readAll = Mbap(7, {0x01, 0x03, 0x00, 0x00, 0x00, 90});
    // Until it hangs up on us or takes no more: far more replies than the kernel's buffers hold,
    // where a simulator that waited in its send would stop.
    hog.SendRepeatedly(readAll, 2000000);
    Master line(sim->Path(), 1, 500);
    EXPECT_EQ(line.Read(0, 1), (std::vector<uint16_t>{9})) << modbus_strerror(line.LastError());
    modbus_t* other = TcpMaster();
    modbus_set_slave(other, 1);
    uint16_t word = 0;
    EXPECT_EQ(modbus_read_registers(other, 0, 1, &word), 1) << modbus_strerror(errno);
    modbus_close(other);
    modbus_free(other);
    const int status = sim->Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A master that sends its request a byte at a time, and one that stops inside a header, hold up
// neither the line nor the other masters; each is answered once its request is whole.
TEST_F(SimTcp, SlowAndPartialRequestsHoldUpNoOne) {
    Start();
    const uint16_t port = PortOf(sim->TcpAddress());
    Socket partial(port), trickle(port);
    ASSERT_TRUE(partial.Connected() && trickle.Connected());
    const Bytes request = Mbap(0x0102, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    partial.Send(Bytes(request.begin(), request.begin() + 3));
    Master line(sim->Path(), 1, 300);
    modbus_t* other = TcpMaster();
    modbus_set_slave(other, 1);
    modbus_set_response_timeout(other, 0, 300000);
    for (const uint8_t byte : request) {
        trickle.Send({byte});
        EXPECT_EQ(line.Read(0, 1).size(), 1u) << "after byte " << int(byte) << ": " << modbus_strerror(line.LastError());
        uint16_t word = 0;
        EXPECT_EQ(modbus_read_registers(other, 0, 1, &word), 1) << modbus_strerror(errno);
    }
    const Bytes reply = Mbap(0x0102, {0x01, 0x03, 0x02, 0x00, 0x09});
    EXPECT_EQ(trickle.ReadUntilQuiet(300), reply);
    partial.Send(Bytes(request.begin() + 3, request.end()));
    EXPECT_EQ(partial.ReadUntilQuiet(300), reply);
    modbus_close(other);
    modbus_free(other);
}

// Masters that connect and then say nothing do not keep the slots from a master that asks.
TEST_F(SimTcp, IdleMastersGiveWayToOneThatAsks) {
    Start();
    const uint16_t port = PortOf(sim->TcpAddress());
    std::vector<std::unique_ptr<Socket>> idle;
    for (int i = 0; i < ModbusTcpServer::kConnectionsAtMost; ++i) {
        idle.push_back(std::make_unique<Socket>(port));
        ASSERT_TRUE(idle.back()->Connected());
    }
    const Bytes request = Mbap(5, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    Bytes reply;
    // The idle ones give way once they have been idle a moment: ask again until then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reply.empty() && std::chrono::steady_clock::now() < deadline) {
        Socket asking(port);
        if (!asking.Connected() || asking.SendRepeatedly(request, 1) != 1) continue;
        reply = asking.ReadUntilQuiet(300);
    }
    EXPECT_EQ(reply, Mbap(5, {0x01, 0x03, 0x02, 0x00, 0x09}));
}

TEST_F(SimTcp, Ser2netPassesTheRtuFramesThrough) {
    Start();
    Ser2netProcess gateway(sim->Path(), dir.string());
    ASSERT_TRUE(gateway.Running()) << gateway.Error();
    Socket socket(gateway.Port());
    socket.Send(WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x03}));
    EXPECT_EQ(socket.ReadUntilQuiet(300), WithCrc({0x01, 0x03, 0x06, 0x00, 0x09, 0x01, 0x02, 0x0B, 0xB8}));
}

}  // namespace
}  // namespace veltro9::sim::test
