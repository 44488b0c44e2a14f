// veltro9-cli run as a script runs it, against veltro9-sim on a pseudo-terminal: the commands'
// results, the simulator's faults and bad input. Nothing here measures time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "exit_codes.h"
#include "json_schema.h"
#include "safety/change_journal.h"
#include "fault_options.h"
#include "sim_process.h"
#include "sim_truth.h"
#include "tuning/step_figures.h"
#include "wait_for.h"

namespace fs = std::filesystem;
using veltro9::cli::test::As;
using veltro9::cli::test::CliRun;
using veltro9::cli::test::Describe;
using veltro9::cli::test::RunCli;
using veltro9::cli::test::RunCliWithOutputTo;
using veltro9::sim::test::Master;
using veltro9::sim::test::RawLine;
using veltro9::sim::test::SimProcess;
namespace sim = veltro9::sim;

namespace {

using Args = std::vector<std::string>;

using veltro9::cli::test::kBadReply;
using veltro9::cli::test::kDiffers;
using veltro9::cli::test::kDriverFault;
using veltro9::cli::test::kFileError;
using veltro9::cli::test::kNoAnswer;
using veltro9::cli::test::kNoData;
using veltro9::cli::test::kPortError;
using veltro9::cli::test::kUsage;
constexpr char kTimeoutMs[] = "400";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

QJsonObject JsonOf(const CliRun& run) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
}

std::vector<std::string> Strings(const QJsonValue& value) {
    std::vector<std::string> texts;
    for (const QJsonValue& item : value.toArray()) texts.push_back(item.toString().toStdString());
    return texts;
}

std::vector<std::string> DifferingKeys(const CliRun& run) {
    std::vector<std::string> keys;
    for (const QJsonValue& item : JsonOf(run)["differences"].toArray())
        keys.push_back(item.toObject()["key"].toString().toStdString());
    return keys;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class CliOnSimulator : public ::testing::Test {
protected:
    CliOnSimulator() {
        // The program speaks the locale's language; these tests read its Chinese texts.
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "zh_CN.UTF-8", 1);
        dir = fs::temp_directory_path() / ("veltro9_cli_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A change journal of a step or a tuning stays with the test, not in the user's state folder.
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    ~CliOnSimulator() override {
        sim.reset();
        fs::remove_all(dir);
    }

    // Every request that ran into the frame before it on the line is said by the simulator.
    void TearDown() override {
        if (sim) {
            EXPECT_EQ(sim->Stderr().find("too soon:"), std::string::npos) << sim->Stderr();
        }
    }

    void Start(Args args = {}) {
        if (sim) {
            EXPECT_EQ(sim->Stderr().find("too soon:"), std::string::npos) << sim->Stderr();
        }
        args.push_back(sim::kOptGapCheck.name);
        sim = std::make_unique<SimProcess>(args, dir.string());
        ASSERT_FALSE(sim->Path().empty()) << sim->Stderr();
    }

    // The command with the simulator's port added, and a time-out generous enough for a loaded
    // machine and a sanitizer build unless the test sets one.
    CliRun Cli(Args args, As user = As::CurrentUser) {
        args.insert(args.end(), {"--port", sim->Path()});
        if (std::find(args.begin(), args.end(), "--timeout") == args.end())
            args.insert(args.end(), {"--timeout", kTimeoutMs});
        return RunCli(args, user);
    }

    std::string File(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    std::unique_ptr<SimProcess> sim;
};

// ---- Backup, diff, restore -----------------------------------------------------------------------

TEST_F(CliOnSimulator, DiffShowsExactlyTheChangedKeysAndRestoreTakesThemBack) {
    Start();
    const std::string backup = File("driver.ini");
    ASSERT_EQ(Cli({"backup", backup}).status, 0);
    {
        Master master(sim->Path());
        ASSERT_TRUE(master.Write(40, 1250));                                  // rate_current
        ASSERT_TRUE(master.Write(46, std::vector<uint16_t>{0x0102, 0x0403}));  // phase_1_2 only changes
        ASSERT_TRUE(master.Write(76, std::vector<uint16_t>{0, 0x1000}));      // speed_pi_i_l
        ASSERT_TRUE(master.Write(86, 3));                                     // can_baudrate
    }
    const CliRun changed = Cli({"diff", backup, "--json"});
    EXPECT_EQ(changed.status, kDiffers) << Describe(changed);
    EXPECT_EQ(DifferingKeys(changed),
              (std::vector<std::string>{"rate_current", "phase_1_2", "speed_pi_i_l", "can_baudrate"}));

    const CliRun text = Cli({"diff", backup});
    EXPECT_NE(text.out.find("MOTOR_PARA/rate_current  额定电流  file: 10.00 A (1000)  driver: 12.50 A (1250)"),
              std::string::npos)
        << text.out;

    const CliRun restore = Cli({"restore", backup});
    EXPECT_EQ(restore.status, 0) << Describe(restore);
    const CliRun after = Cli({"diff", backup, "--json"});
    EXPECT_EQ(after.status, 0) << Describe(after);
    EXPECT_TRUE(DifferingKeys(after).empty());
    Master master(sim->Path());
    EXPECT_EQ(master.Read(46, 2), (std::vector<uint16_t>{0x0201, 0x0403}));
}

// Output that never reached its reader is a failure: a script must not take a lost result for one.
TEST_F(CliOnSimulator, OutputThatCannotBeWrittenEndsWithTheFileStatus) {
    Start();
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* stdoutTo;  // nullptr: taken by the test
    } cases[] = {
        {"info to a full disk", {"info", "--port", sim->Path()}, "/dev/full"},
        {"JSON to a full disk", {"get", "40", "--json", "--port", sim->Path()}, "/dev/full"},
        {"monitor's CSV file on a full disk", {"monitor", "--port", sim->Path(), "--csv", "/dev/full", "--count", "2"},
         nullptr},
        {"monitor's CSV to a full standard output",
         {"monitor", "--port", sim->Path(), "--csv", "-", "--count", "2"}, "/dev/full"},
        {"JSON to a closed pipe", {"get", "40", "--json", "--port", sim->Path()}, veltro9::cli::test::kClosedPipe},
        {"monitor's JSON lines to a closed pipe", {"monitor", "--json", "--port", sim->Path(), "--count", "2"},
         veltro9::cli::test::kClosedPipe},
    };
    for (const auto& c : cases) {
        const CliRun run = c.stdoutTo ? RunCliWithOutputTo(c.args, c.stdoutTo) : RunCli(c.args);
        EXPECT_EQ(run.status, kFileError) << c.name << "\n" << Describe(run);
        EXPECT_NE(run.err.find("cannot write"), std::string::npos) << c.name << "\n" << run.err;
    }
}

TEST_F(CliOnSimulator, DryRunShowsWhatWouldBeWrittenAndSendsNothing) {
    Start({sim::kOptVerbose.name});
    const std::string backup = File("driver.ini");
    ASSERT_EQ(Cli({"backup", backup}).status, 0);
    const std::string before = sim->Stderr();
    const CliRun dry = RunCli({"restore", backup, "--dry-run"});
    EXPECT_EQ(dry.status, 0) << Describe(dry);
    EXPECT_NE(dry.out.find("phase  电机相序数据: 1,2,3,4,5,6"), std::string::npos) << dry.out;
    // Even with the port given, set --dry-run only says what it would write.
    const CliRun set = Cli({"set", "polse=9", "--dry-run"});
    EXPECT_EQ(set.status, 0) << Describe(set);
    EXPECT_NE(set.out.find("R45 = 9 would be written"), std::string::npos) << set.out;
    EXPECT_EQ(sim->Stderr(), before);
}

// What became of each block when the driver stops taking them: refused (exception), or sent and
// never acknowledged (it may hold them); the blocks after it are not sent.
TEST_F(CliOnSimulator, RestoreStoppedHalfWaySaysWhatBecameOfEachBlock) {
    const struct {
        const char* name;
        Args sim;
        int status;
        const char* firstState;
    } cases[] = {
        {"refused", {sim::kFaultException.name, "16:4"}, kBadReply, "refused"},
        {"never acknowledged", {sim::kFaultSilent.name}, kNoAnswer, "unconfirmed"},
    };
    const std::string backup = File("driver.ini");
    Start();
    ASSERT_EQ(Cli({"backup", backup}).status, 0);
    sim.reset();
    for (const auto& c : cases) {
        Start(c.sim);
        // With the link keys, nothing is read before the first write, which a silent driver would stop.
        const CliRun restore = Cli({"restore", backup, "--json", "--with-link"});
        EXPECT_EQ(restore.status, c.status) << c.name << "\n" << Describe(restore);
        const QJsonObject json = JsonOf(restore);
        const QJsonArray blocks = json["blocks"].toArray();
        ASSERT_EQ(blocks.size(), 5) << c.name << "\n" << restore.out;
        EXPECT_EQ(blocks[0].toObject()["state"].toString(), c.firstState) << c.name;
        for (int i = 1; i < 5; ++i) EXPECT_EQ(blocks[i].toObject()["state"].toString(), "not_sent") << c.name;
        EXPECT_EQ(Strings(json[c.firstState]).front(), "MOTOR_PARA/rate_current") << c.name;
        EXPECT_EQ(Strings(json["not_sent"]).size(), 25u) << c.name;
        EXPECT_FALSE(json["error"].toString().isEmpty()) << restore.out;
        sim.reset();
    }
}

// A stop signal during a restore: the block in flight is finished, the rest not sent, and all of
// it is said, with the signal in the exit status.
TEST_F(CliOnSimulator, RestoreInterruptedFinishesTheBlockInFlightAndReports) {
    const std::string backup = File("driver.ini");
    Start();
    ASSERT_EQ(Cli({"backup", backup}).status, 0);
    sim.reset();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        Start({sim::kOptVerbose.name, sim::kFaultDelay.name, "300"});
        const CliRun restore = veltro9::cli::test::RunCliAndAct(
            {"restore", backup, "--json", "--port", sim->Path(), "--timeout", "2000"},
            [&] { return sim->Stderr().find("request: 01 10") != std::string::npos; },
            [&](pid_t cli) { ::kill(cli, signal); });
        EXPECT_EQ(restore.status, 128 + signal) << Describe(restore);
        const QJsonArray blocks = JsonOf(restore)["blocks"].toArray();
        ASSERT_EQ(blocks.size(), 5) << Describe(restore);
        EXPECT_EQ(blocks[0].toObject()["state"].toString(), "written");
        EXPECT_EQ(blocks[4].toObject()["state"].toString(), "not_sent");
        EXPECT_NE(JsonOf(restore)["error"].toString().indexOf("interrupted by SIG"), -1) << restore.out;
        sim.reset();
    }
}

// A stop signal over a list of drivers: the driver in hand is finished, the rest not begun, and
// the summary and the JSON say how far it went.
TEST_F(CliOnSimulator, StopSignalOverManyDriversEndsBetweenDrivers) {
    const std::string folder = File("drivers");
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {{"info", {"info"}}, {"backup", {"backup", folder}}};
    for (const Case& c : cases) {
        Start({sim::kOptAddress.name, "1,2,3", sim::kOptVerbose.name, sim::kFaultDelay.name, "200"});
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--address", "1-3", "--json", "--port", sim->Path(), "--timeout", "2000"});
        const CliRun run = veltro9::cli::test::RunCliAndAct(
            args, [&] { return sim->Stderr().find("request: 02 03") != std::string::npos; },
            [](pid_t cli) { ::kill(cli, SIGINT); });
        EXPECT_EQ(run.status, 128 + SIGINT) << c.name << Describe(run);
        const QJsonObject json = JsonOf(run);
        const QJsonArray drivers = json["drivers"].toArray();
        ASSERT_EQ(drivers.size(), 2) << c.name << run.out;
        EXPECT_EQ(drivers[1].toObject()["status"].toInt(), 0) << c.name << run.out;
        EXPECT_EQ(json["error"].toString(), "interrupted by SIGINT (Ctrl+C) before address 3") << c.name << run.out;
        sim.reset();
    }
    EXPECT_TRUE(fs::exists(fs::path(folder) / "address_2_id_9.ini"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "address_3_id_9.ini"));
}

// A golden file from another driver: by default its address and line stay the driver's own, and
// both restore and diff say so; --with-link moves the driver and follows it for the read-back.
TEST_F(CliOnSimulator, LinkKeysStayUnlessAskedForAndAreFollowed) {
    Start();
    const std::string golden = File("golden.ini");
    ASSERT_EQ(Cli({"backup", golden}).status, 0);
    std::string text = ReadFile(golden);
    text.replace(text.find("device_add=1"), 12, "device_add=7");
    text.replace(text.find("rate_current=1000"), 17, "rate_current=1500");
    std::ofstream(golden) << text;

    const CliRun diff = Cli({"diff", golden, "--json"});
    EXPECT_EQ(DifferingKeys(diff), std::vector<std::string>{"rate_current"}) << diff.out;
    const CliRun restore = Cli({"restore", golden});
    EXPECT_EQ(restore.status, 0) << Describe(restore);
    EXPECT_NE(restore.out.find("link keys kept as the driver has them: device_add, usart_baudrate, usart_check, "
                               "can_id (--with-link includes them)"),
              std::string::npos)
        << restore.out;
    EXPECT_EQ(restore.out.rfind("39 keys from ", 0), 0u) << "the four link keys were kept, not written\n" << restore.out;
    EXPECT_EQ(Master(sim->Path(), 1).Read(81, 1), std::vector<uint16_t>{1});
    const QJsonObject report = JsonOf(Cli({"restore", golden, "--json"}));
    EXPECT_EQ(Strings(report["kept"]), (std::vector<std::string>{"COMMU_PARA/device_add", "COMMU_PARA/usart_baudrate",
                                                                 "COMMU_PARA/usart_check", "COMMU_PARA/can_id"}));
    const std::vector<std::string> written = Strings(report["written"]);
    EXPECT_EQ(written.size(), 39u);
    EXPECT_EQ(std::find(written.begin(), written.end(), "COMMU_PARA/device_add"), written.end());

    EXPECT_EQ(DifferingKeys(Cli({"diff", golden, "--json", "--with-link"})), std::vector<std::string>{"device_add"});
    const CliRun moved = Cli({"restore", golden, "--with-link", "--json"});
    EXPECT_EQ(moved.status, 0) << Describe(moved);
    EXPECT_EQ(JsonOf(moved)["now_at"].toObject()["address"].toInt(), 7) << moved.out;
    EXPECT_EQ(JsonOf(moved)["not_taken"].toArray().size(), 0) << moved.out;
    EXPECT_EQ(Master(sim->Path(), 7).Read(40, 1), std::vector<uint16_t>{1500});
}

// --with-link follows the driver to the file's line: each parity item's line mode, by its index.
TEST_F(CliOnSimulator, RestoreWithLinkFollowsTheFilesLine) {
    const struct {
        const char* baudItem;
        const char* checkItem;
        const char* line;
    } cases[] = {
        {"0", "1", "9600 8E1"},
        {"2", "2", "38400 8O1"},
        {"4", "3", "115200 8N2"},
    };
    for (const auto& c : cases) {
        Start();
        const std::string golden = File("golden.ini");
        ASSERT_EQ(Cli({"backup", golden}).status, 0);
        std::string text = ReadFile(golden);
        text.replace(text.find("usart_baudrate=0"), 16, std::string("usart_baudrate=") + c.baudItem);
        text.replace(text.find("usart_check=0"), 13, std::string("usart_check=") + c.checkItem);
        std::ofstream(golden) << text;
        const CliRun moved = Cli({"restore", golden, "--with-link", "--json"});
        EXPECT_EQ(moved.status, 0) << c.line << "\n" << Describe(moved);
        EXPECT_EQ(JsonOf(moved)["now_at"].toObject()["line"].toString().toStdString(), c.line) << moved.out;
        EXPECT_EQ(Master(sim->Path(), 1).Read(83, 1), std::vector<uint16_t>{uint16_t(std::stoi(c.checkItem))}) << c.line;
        sim.reset();
    }
}

// The file's address is given to no driver where another already answers, a spoiled reply
// counted, nor to every driver of a list; nothing is written then.
TEST_F(CliOnSimulator, RestoreWithLinkGivesNoAddressTwice) {
    const struct {
        const char* name;
        Args sim;
        int fileFrom;        // the driver whose backup is restored
        const char* target;  // --address of the restore
        const char* message;
    } cases[] = {
        {"over a list", {sim::kOptAddress.name, "1,2,3"}, 2, "1-3", "would give every one of them the address 2"},
        {"onto a taken address", {sim::kOptAddress.name, "1,7"}, 7, "1", "device_add 7 is taken"},
        {"onto an address that answers spoiled",
         {sim::kOptAddress.name, "1,7", sim::kFaultCorruptCrc.name, "50"}, 7, "1", "device_add 7 is taken"},
    };
    for (const auto& c : cases) {
        Args args = c.sim;
        args.push_back(sim::kOptVerbose.name);
        Start(args);
        const std::string backup = File("driver.ini");
        ASSERT_EQ(Cli({"backup", backup, "--address", std::to_string(c.fileFrom)}).status, 0) << c.name;
        const CliRun run = Cli({"restore", backup, "--with-link", "--address", c.target});
        EXPECT_EQ(run.status, kUsage) << c.name << "\n" << Describe(run);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
        for (const char* address : {"01", "02", "03", "07"})
            EXPECT_EQ(sim->Stderr().find(std::string("request: ") + address + " 10"), std::string::npos)
                << c.name << "\n" << sim->Stderr();
        sim.reset();
    }
}

// A port lost in the middle of a restore: the report still says which blocks were acknowledged.
TEST_F(CliOnSimulator, RestoreOnALostPortSaysWhichBlocksWereAcknowledged) {
    const std::string backup = File("driver.ini");
    Start();
    ASSERT_EQ(Cli({"backup", backup}).status, 0);
    sim.reset();
    Start({sim::kOptVerbose.name, sim::kFaultDelay.name, "300"});
    const auto secondWrite = [&] {
        const std::string log = sim->Stderr();
        const size_t first = log.find("request: 01 10");
        return first != std::string::npos && log.find("request: 01 10", first + 1) != std::string::npos;
    };
    const CliRun restore = veltro9::cli::test::RunCliAndAct(
        {"restore", backup, "--json", "--port", sim->Path(), "--timeout", "2000"}, secondWrite,
        [&](pid_t) { ::kill(sim->Pid(), SIGKILL); });
    EXPECT_EQ(restore.status, kPortError) << Describe(restore);
    const QJsonObject json = JsonOf(restore);
    const QJsonArray blocks = json["blocks"].toArray();
    ASSERT_EQ(blocks.size(), 5) << Describe(restore);
    EXPECT_EQ(blocks[0].toObject()["state"].toString(), "written");
    EXPECT_EQ(blocks[1].toObject()["state"].toString(), "unconfirmed");
    for (int i = 2; i < 5; ++i) EXPECT_EQ(blocks[i].toObject()["state"].toString(), "not_sent");
    EXPECT_NE(json["error"].toString().indexOf("lost"), -1) << restore.out;
    EXPECT_EQ(veltro9::cli::test::JsonSchema(VELTRO9_CLI_SCHEMA).Check(json), std::vector<std::string>{}) << restore.out;
}

// ---- Other commands -------------------------------------------------------------------------------

TEST_F(CliOnSimulator, ScanFindsTheDriverAtItsAddressAndBaudRate) {
    Start({sim::kOptAddress.name, "17", sim::kOptLineCheck.name});
    // The driver's own link moves to 38400 baud (list item 2) once this write is carried out.
    ASSERT_EQ(Cli({"set", "usart_baudrate=2", "--address", "17"}).status, 0);
    const CliRun scan = Cli({"scan", "--baud", "all", "--address", "16-18", "--json"});
    ASSERT_EQ(scan.status, 0) << Describe(scan);
    EXPECT_EQ(scan.err, "") << "no progress bar when not on a terminal";
    const QJsonArray found = JsonOf(scan)["found"].toArray();
    ASSERT_EQ(found.size(), 1) << scan.out;
    EXPECT_EQ(found[0].toObject()["line"].toString(), "38400 8N1");
    EXPECT_EQ(found[0].toObject()["address"].toInt(), 17);
    EXPECT_EQ(found[0].toObject()["device_id"].toInt(), 9);
    EXPECT_EQ(found[0].toObject()["max_current"].toString(), "30.00 A");
}

// A scan that ends early, by Ctrl+C or by a port lost under it, still reports the drivers it had
// found: the technician who pulled the cable keeps the line's list.
TEST_F(CliOnSimulator, AScanEndedEarlyKeepsTheDriversItFound) {
    struct Case {
        const char* name;
        bool killSimulator;  // else the CLI gets SIGINT
        int status;
        const char* error;
    };
    const Case cases[] = {{"Ctrl+C", false, 128 + SIGINT, "interrupted by SIGINT"}, {"lost port", true, kPortError, "was lost"}};
    for (const Case& c : cases) {
        Start({sim::kOptVerbose.name});
        const CliRun scan = veltro9::cli::test::RunCliAndAct(
            {"scan", "--json", "--port", sim->Path()},
            [&] { return Occurrences(sim->Stderr(), "ignored:") >= 3; },  // asked beyond the driver at 1
            [&](pid_t cli) { c.killSimulator ? ::kill(sim->Pid(), SIGKILL) : ::kill(cli, SIGINT); });
        EXPECT_EQ(scan.status, c.status) << c.name << Describe(scan);
        const QJsonObject json = JsonOf(scan);
        EXPECT_NE(json["error"].toString().indexOf(c.error), -1) << c.name << scan.out;
        const QJsonArray found = json["found"].toArray();
        ASSERT_EQ(found.size(), 1) << c.name << Describe(scan);
        EXPECT_EQ(found[0].toObject()["address"].toInt(), 1) << c.name << scan.out;
        EXPECT_EQ(veltro9::cli::test::JsonSchema(VELTRO9_CLI_SCHEMA).Check(json), std::vector<std::string>{}) << scan.out;
        sim.reset();
    }
}

TEST_F(CliOnSimulator, InfoDecodesWithTheWindowsTexts) {
    Start({sim::kOptSupplyVoltage.name, "36"});
    const CliRun info = Cli({"info"});
    ASSERT_EQ(info.status, 0) << Describe(info);
    for (const char* line : {"firmware_version          固件版本: V1.02", "voltage                   电压: 36 V",
                             "abnormal_state            异常状态: 无"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
}

TEST_F(CliOnSimulator, GetAndSetRawRegisters) {
    Start();
    ASSERT_EQ(Cli({"set", "0x2D=6", "voltage_detect=0"}).status, 0);
    const CliRun get = Cli({"get", "polse..phase_5_6", "--json"});
    ASSERT_EQ(get.status, 0) << Describe(get);
    const QJsonArray registers = JsonOf(get)["registers"].toArray();
    ASSERT_EQ(registers.size(), 4);
    EXPECT_EQ(registers[0].toObject()["value"].toInt(), 6);
    EXPECT_EQ(registers[0].toObject()["decoded"].toString(), "6");
    EXPECT_EQ(registers[3].toObject()["decoded"].toString(), "1,2,3,4,5,6");
    // A field read in part is not decoded.
    const CliRun half = Cli({"get", "max_speed_l", "--json"});
    EXPECT_EQ(JsonOf(half)["registers"].toArray()[0].toObject()["decoded"].toString(), "");
    Master master(sim->Path());
    EXPECT_EQ(master.Read(72, 1), std::vector<uint16_t>{0});
}

// Several registers and ranges in one get, a list of drivers for get and set, and a set that says
// what each driver holds afterwards.
TEST_F(CliOnSimulator, GetAndSetTakeListsAndSetReadsBack) {
    Start({sim::kOptAddress.name, "1,2"});
    std::vector<int> read;
    for (const QJsonValue& each : JsonOf(Cli({"get", "45..46", "72", "0", "--json"}))["registers"].toArray())
        read.push_back(each.toObject()["register"].toInt());
    EXPECT_EQ(read, (std::vector<int>{45, 46, 72, 0}));

    const CliRun set = Cli({"set", "polse=6", "32=0", "--address", "1,2", "--json"});
    ASSERT_EQ(set.status, 0) << Describe(set);
    const QJsonArray drivers = JsonOf(set)["drivers"].toArray();
    ASSERT_EQ(drivers.size(), 2) << set.out;
    for (const QJsonValue& driver : drivers) {
        const QJsonArray written = driver.toObject()["written"].toArray();
        ASSERT_EQ(written.size(), 2) << set.out;
        EXPECT_EQ(written[0].toObject()["read_back"].toArray(), QJsonArray{6}) << set.out;
        EXPECT_TRUE(written[1].toObject()["read_back"].isNull()) << "a command register is not read back\n" << set.out;
    }
    const CliRun text = Cli({"set", "polse=5", "--address", "1-2"});
    EXPECT_NE(text.out.find("R45 = 5 written and read back"), std::string::npos) << text.out;
    const CliRun get = Cli({"get", "polse", "--address", "1-2", "--json"});
    for (const QJsonValue& driver : JsonOf(get)["drivers"].toArray())
        EXPECT_EQ(driver.toObject()["registers"].toArray()[0].toObject()["value"].toInt(), 5) << get.out;
    for (const int address : {1, 2}) EXPECT_EQ(Master(sim->Path(), address).Read(45, 1), std::vector<uint16_t>{5});
}

// A set that fails at its second write still says what the first left in the driver, and what
// became of the second: refused (not written), or sent on a port lost before its acknowledgement.
TEST_F(CliOnSimulator, ASetStoppedHalfWaySaysWhatTheDriverHolds) {
    const struct {
        const char* name;
        Args simArgs;
        Args writes;
        bool loseThePort;  // once the second write is sent
        int status;
        const char* second;
    } cases[] = {
        {"refused", {}, {"polse=6", "3=5"}, false, kBadReply, "R3 = 5 refused by the driver (not written)"},
        {"lost port", {sim::kOptVerbose.name, sim::kFaultDelay.name, "150"}, {"polse=6", "rate_current=900"}, true,
         kPortError, "R40 = 900 sent without an acknowledgement: the driver may hold it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.simArgs);
        Args args{"set"};
        args.insert(args.end(), c.writes.begin(), c.writes.end());
        args.insert(args.end(), {"--json", "--port", sim->Path(), "--timeout", "2000"});
        const CliRun set = veltro9::cli::test::RunCliAndAct(
            args, [&] { return !c.loseThePort || sim->Stderr().find("request: 01 06 00 28") != std::string::npos; },
            [&](pid_t) {
                if (c.loseThePort) ::kill(sim->Pid(), SIGKILL);
            });
        EXPECT_EQ(set.status, c.status) << Describe(set);
        EXPECT_NE(set.err.find("R45 = 6 written and read back"), std::string::npos) << set.err;
        EXPECT_NE(set.err.find(c.second), std::string::npos) << set.err;
        const QJsonObject json = JsonOf(set);
        const QJsonArray written = json["written"].toArray();
        ASSERT_EQ(written.size(), 1) << set.out;
        EXPECT_EQ(written[0].toObject()["read_back"].toArray(), QJsonArray{6}) << set.out;
        EXPECT_EQ(veltro9::cli::test::JsonSchema(VELTRO9_CLI_SCHEMA).Check(json), std::vector<std::string>{}) << set.out;
        sim.reset();
    }
}

// monitor over an address list reads each driver in every round, one row each, a silent one a
// failed row of its own that does not stop the others.
TEST_F(CliOnSimulator, MonitorReadsEachDriverOfAListEveryRound) {
    Start({sim::kOptAddress.name, "1,2"});
    const CliRun json = Cli({"monitor", "--address", "1,2,5", "--count", "2", "--interval", "200", "--retries", "0",
                             "--json"});
    std::vector<std::pair<int, std::string>> rows;
    std::istringstream lines(json.out);
    for (std::string line; std::getline(lines, line);) {
        const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        rows.emplace_back(row["address"].toInt(), row["status"].toString().toStdString());
    }
    const std::vector<std::pair<int, std::string>> expected = {{1, "ok"}, {2, "ok"}, {5, "failed"},
                                                               {1, "ok"}, {2, "ok"}, {5, "failed"}};
    EXPECT_EQ(rows, expected) << json.out;
    const CliRun csv = Cli({"monitor", "--address", "1-2", "--count", "1", "--csv", "-"});
    EXPECT_EQ(csv.status, 0) << Describe(csv);
    EXPECT_EQ(csv.out.rfind("time,address,current_A,", 0), 0u) << csv.out;
    EXPECT_NE(csv.out.find("Z,2,"), std::string::npos) << csv.out;
}

// --log keeps a line's record: every write, acknowledged or not, as one JSON line, appended run
// after run; a log that cannot be written is found before anything is sent.
TEST_F(CliOnSimulator, TheLogRecordsEveryWrite) {
    Start({sim::kOptVerbose.name});
    const std::string log = File("writes.log");
    ASSERT_EQ(Cli({"set", "polse=6", "phase=3,1,2,6,5,4", "--log", log}).status, 0);
    EXPECT_EQ(Cli({"set", "polse=5", "--address", "9", "--retries", "0", "--log", log}).status, kNoAnswer);
    struct Expected {
        int address;
        int function;
        std::vector<int> registers;
        std::vector<int> values;
        bool acknowledged;
    };
    const Expected expected[] = {{1, 6, {45}, {6}, true},
                                 {1, 16, {46, 47, 48}, {0x0103, 0x0602, 0x0405}, true},
                                 {9, 6, {45}, {5}, false}};
    std::istringstream lines(ReadFile(log));
    std::string line;
    for (const Expected& e : expected) {
        ASSERT_TRUE(std::getline(lines, line)) << ReadFile(log);
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        std::vector<int> registers, values;
        for (const QJsonValue& each : json["registers"].toArray()) registers.push_back(each.toInt());
        for (const QJsonValue& each : json["values"].toArray()) values.push_back(each.toInt());
        EXPECT_EQ(json["address"].toInt(), e.address) << line;
        EXPECT_EQ(json["function"].toInt(), e.function) << line;
        EXPECT_EQ(registers, e.registers) << line;
        EXPECT_EQ(values, e.values) << line;
        EXPECT_EQ(json["acknowledged"].toBool(), e.acknowledged) << line;
        EXPECT_EQ(json["port"].toString().toStdString(), sim->Path()) << line;
        EXPECT_EQ(json["command"].toString(), "set") << line;
        EXPECT_TRUE(QDateTime::fromString(json["time"].toString(), Qt::ISODateWithMs).isValid()) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << line;
    const std::string before = sim->Stderr();
    const CliRun unwritable = Cli({"set", "polse=4", "--log", File("no/such/folder.log")});
    EXPECT_EQ(unwritable.status, kFileError) << Describe(unwritable);
    EXPECT_EQ(sim->Stderr().substr(before.size()).find("request:"), std::string::npos) << sim->Stderr();
}

// The gains by the PID page's names, in its unit: the page's three decimals in the text, the exact
// value in the JSON, which set takes back to the same registers.
TEST_F(CliOnSimulator, GetTakesTheGainsByThePagesNames) {
    Start();
    ASSERT_EQ(Cli({"set", "kp=2.5", "ki=0.125", "kd=0.001"}).status, 0);  // kd is 32 × 2^-15 on the driver
    const struct {
        Args names;
        std::vector<std::pair<const char*, double>> gains;
        const char* line;  // one line of the text
    } cases[] = {
        {{"kp"}, {{"kp", 2.5}}, "kp  2.500  R74..R75 = 0x0001 0x4000"},
        {{"ki", "kd"}, {{"ki", 0.125}, {"kd", 32 / 32768.0}}, "kd  0.001  (0.0009765625)  R78..R79 = 0x0000 0x0020"},
        {{"KD", "kp", "ki"}, {{"kd", 32 / 32768.0}, {"kp", 2.5}, {"ki", 0.125}}, "ki  0.125  R76..R77"},
    };
    for (const auto& c : cases) {
        Args args{"get"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        const CliRun text = Cli(args);
        ASSERT_EQ(text.status, 0) << Describe(text);
        EXPECT_NE(text.out.find(c.line), std::string::npos) << text.out;
        EXPECT_EQ(text.out.find("R74 "), std::string::npos) << "the gains alone, not the registers' lines\n" << text.out;
        args.push_back("--json");
        const QJsonObject gains = JsonOf(Cli(args))["gains"].toObject();
        ASSERT_EQ(gains.size(), qsizetype(c.gains.size())) << Describe(Cli(args));
        for (const auto& [name, value] : c.gains) EXPECT_EQ(gains[name].toDouble(), value) << name;
    }
    // What get says, set takes back to the same registers.
    Master master(sim->Path());
    const std::vector<uint16_t> before = master.Read(74, 6);
    const QJsonObject gains = JsonOf(Cli({"get", "kp", "ki", "kd", "--json"}))["gains"].toObject();
    Args set{"set"};
    for (const char* name : {"kp", "ki", "kd"}) set.push_back(std::string(name) + "=" + QString::number(gains[name].toDouble(), 'g', 17).toStdString());
    ASSERT_EQ(Cli(set).status, 0);
    EXPECT_EQ(master.Read(74, 6), before);
}

// A phase key's value copied from a backup file writes the same sequence as the file would, and
// get shows the value the file holds.
TEST_F(CliOnSimulator, PhaseKeysMeanWhatTheBackupFileMeans) {
    Start();
    const std::string backup = File("driver.ini");
    ASSERT_EQ(Cli({"set", "phase=3,1,2,6,5,4"}).status, 0);
    ASSERT_EQ(Cli({"backup", backup}).status, 0);
    EXPECT_NE(ReadFile(backup).find("phase_1_2=769"), std::string::npos) << ReadFile(backup);  // 0x0301
    const CliRun get = Cli({"get", "phase", "--json"});
    const QJsonArray registers = JsonOf(get)["registers"].toArray();
    ASSERT_EQ(registers.size(), 3) << Describe(get);
    EXPECT_EQ(registers[0].toObject()["value"].toInt(), 769);
    EXPECT_EQ(registers[0].toObject()["raw"].toInt(), 0x0103);
    EXPECT_EQ(registers[2].toObject()["decoded"].toString(), "3,1,2,6,5,4");

    // In the file, 513 (0x0201) is the pair 2,1.
    ASSERT_EQ(Cli({"set", "phase=1,2,3,4,5,6"}).status, 0);
    const CliRun set = Cli({"set", "phase_1_2=513"});
    ASSERT_EQ(set.status, 0) << Describe(set);
    EXPECT_EQ(JsonOf(Cli({"get", "phase", "--json"}))["registers"].toArray()[2].toObject()["decoded"].toString(),
              "2,1,3,4,5,6");
}

TEST_F(CliOnSimulator, MonitorRowsFollowTheMotor) {
    Start();
    {
        // A ramp of 100 RPM/s to 1500 RPM lasts 15 s: the rows are taken while it climbs.
        Master master(sim->Path());
        ASSERT_TRUE(master.Write(51, 100));
        ASSERT_TRUE(master.Write(33, std::vector<uint16_t>{0, 1500}));
    }
    const std::string csv = File("live.csv");
    const CliRun monitor = Cli({"monitor", "--csv", csv, "--interval", "200", "--count", "6"});
    ASSERT_EQ(monitor.status, 0) << Describe(monitor);
    std::istringstream rows(ReadFile(csv));
    std::string header;
    std::getline(rows, header);
    EXPECT_EQ(header.rfind("time,current_A,speed_RPM,abnormal_state,", 0), 0u) << header;
    std::vector<int> speeds;
    for (std::string row; std::getline(rows, row);) {
        const size_t first = row.find(',');
        const size_t second = row.find(',', first + 1);
        const size_t third = row.find(',', second + 1);
        speeds.push_back(std::stoi(row.substr(second + 1, third - second - 1)));
    }
    ASSERT_EQ(speeds.size(), 6u);
    EXPECT_TRUE(std::is_sorted(speeds.begin(), speeds.end())) << ReadFile(csv);
    EXPECT_GT(speeds.back(), speeds.front()) << ReadFile(csv);
    EXPECT_LT(speeds.back(), 1500) << ReadFile(csv);
}

// A reading that fails is a row with its reason; the run goes on, and ends only after
// --max-failures failures in a row.
TEST_F(CliOnSimulator, MonitorGoesOnAfterAFailedReading) {
    Start({sim::kFaultDrop.name, "50"});
    const std::string csv = File("live.csv");
    const CliRun monitor = Cli({"monitor", "--csv", csv, "--interval", "100", "--count", "6", "--retries", "0"});
    EXPECT_EQ(monitor.status, 0) << Describe(monitor);
    const std::string text = ReadFile(csv);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << text;
    EXPECT_NE(text.find(",ok\n"), std::string::npos) << text;
    EXPECT_NE(text.find(",,\"no answer from the driver"), std::string::npos) << text;
    sim.reset();

    Start({sim::kFaultSilent.name});
    const CliRun silent = Cli({"monitor", "--json", "--interval", "100", "--max-failures", "3", "--retries", "0"});
    EXPECT_EQ(silent.status, kNoAnswer) << Describe(silent);
    std::istringstream lines(silent.out);
    int rows = 0;
    for (std::string line; std::getline(lines, line); ++rows) {
        const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        EXPECT_EQ(row["status"].toString(), "failed") << line;
        EXPECT_TRUE(row["speed"].isNull()) << line;
    }
    EXPECT_EQ(rows, 3) << silent.out;
    EXPECT_NE(silent.err.find("3 readings in a row failed"), std::string::npos) << silent.err;
}

bool HasRows(const std::string& csv) {
    const std::string text = ReadFile(csv);
    return std::count(text.begin(), text.end(), '\n') >= 3;
}

TEST_F(CliOnSimulator, CtrlCEndsTheMonitorCleanly) {
    Start();
    const std::string csv = File("live.csv");
    const CliRun monitor = veltro9::cli::test::RunCliAndAct(
        {"monitor", "--port", sim->Path(), "--csv", csv, "--interval", "50"}, [&] { return HasRows(csv); },
        [](pid_t cli) { ::kill(cli, SIGINT); });
    EXPECT_EQ(monitor.status, 0) << Describe(monitor);
    const std::string text = ReadFile(csv);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the last row was cut";
}

// Polls `condition` until it holds, for 20 s at most.
bool Eventually(const std::function<bool()>& condition) {
    for (int wait = 0; wait < 2000; ++wait) {
        if (condition()) return true;
        ::usleep(10000);
    }
    return false;
}

// The simulator ends, its pseudo-terminal going away under the program as an unplugged adapter,
// and starts again behind the same fixed link: each reading meanwhile is a failed row, and the
// monitor reads again once the port is back.
TEST_F(CliOnSimulator, ALostPortIsOpenedAgainAndTheMonitorGoesOn) {
    const std::string link = File("ttyVELTRO");
    Start({sim::kOptLink.name, link});
    const std::string csv = File("live.csv");
    const auto ok = [&] { return Occurrences(ReadFile(csv), ",ok\n"); };
    const auto failed = [&] { return Occurrences(ReadFile(csv), "\n") - 1 - ok(); };
    bool back = false;
    const CliRun monitor = veltro9::cli::test::RunCliAndAct(
        {"monitor", "--port", link, "--csv", csv, "--interval", "50", "--retries", "0", "--timeout", "200"},
        [&] { return ok() >= 2; },
        [&](pid_t cli) {
            sim->Stop();
            if (Eventually([&] { return failed() >= 5; })) {
                Start({sim::kOptLink.name, link});
                const size_t before = ok();
                back = Eventually([&] { return ok() >= before + 2; });
            }
            ::kill(cli, SIGINT);
        });
    EXPECT_TRUE(back) << ReadFile(csv) << Describe(monitor);
    EXPECT_EQ(monitor.status, 0) << Describe(monitor);
    EXPECT_NE(ReadFile(csv).find("was lost"), std::string::npos) << ReadFile(csv);
}

// ---- The JSON schema -------------------------------------------------------------------------------

std::string Problems(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems) text += problem + "\n";
    return text;
}

// Every command's --json output, successes and failures, holds to the documented schema.
TEST_F(CliOnSimulator, EveryJsonResultHoldsToTheSchema) {
    Start();
    const veltro9::cli::test::JsonSchema schema(VELTRO9_CLI_SCHEMA);
    const std::string backup = File("driver.ini");
    const Args commands[] = {
        {"backup", backup}, {"info"}, {"get", "40..57"}, {"get", "kp", "kd"}, {"set", "polse=4", "32=0"}, {"diff", backup},
        {"restore", backup}, {"restore", backup, "--dry-run"}, {"scan", "--address", "1-2"},
        {"get", "0..2", "--address", "9"},  // no answer: the failure's object
        {"step", "--to", "500", "--yes", "--seconds", "0.5", "-b", "115200"},
        {"tune", "--to", "500", "--yes", "--seconds", "0.8", "-b", "115200"},
        // Failures, each with its error, and an address list with drivers that do not answer.
        {"info", "--address", "1-3", "--retries", "0"}, {"restore", File("none.ini")},
        {"step", "--to", "99999", "--yes"}, {"scan", "--address", "5-6", "--retries", "0"},
        {"readdress", "--from", "3", "--to", "4", "--retries", "0"},
        {"restore", backup, "--address", "1,3", "--retries", "0"},
        {"get", "45..46", "72", "--address", "1,9", "--retries", "0"},
        {"set", "polse=4", "--address", "1,9", "--retries", "0"}, {"diff", dir.string(), "--retries", "0"},
    };
    QJsonObject tune;
    for (Args args : commands) {
        args.push_back("--json");
        const CliRun run = Cli(args);
        const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
        ASSERT_TRUE(json.isObject()) << args[0] << "\n" << Describe(run);
        EXPECT_EQ(json.object()["status"].toInt(), run.status) << args[0];
        EXPECT_EQ(schema.Check(json.object()), std::vector<std::string>{}) << args[0] << "\n" << run.out;
        if (args[0] == "tune") tune = json.object();
    }
    const CliRun monitor = Cli({"monitor", "--json", "--count", "2", "--interval", "100", "--lang", "en"});
    std::istringstream lines(monitor.out);
    for (std::string line; std::getline(lines, line);) {
        const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        EXPECT_EQ(schema.Check(row, "monitor_line"), std::vector<std::string>{}) << line;
        // Codes come with their wording.
        EXPECT_EQ(row["abnormal_state"].toInt(), 0) << line;
        EXPECT_EQ(row["abnormal_state_text"].toString(), "None") << line;
        EXPECT_FALSE(row["control_mode_text"].toString().isEmpty()) << line;
    }
    // monitor's failures are lines too: failed readings, and a command that cannot start.
    for (const Args& args : {Args{"monitor", "--json", "--count", "2", "--interval", "100", "--address", "9",
                                  "--retries", "0"},
                             Args{"monitor", "--json", "--interval", "0"}}) {
        const CliRun failed = Cli(args);
        EXPECT_NE(failed.status, 0) << Describe(failed);
        std::istringstream rows(failed.out);
        int count = 0;
        for (std::string line; std::getline(rows, line); ++count) {
            const QJsonDocument row = QJsonDocument::fromJson(QByteArray::fromStdString(line));
            ASSERT_TRUE(row.isObject()) << line;
            const bool reading = row.object().contains("time");
            EXPECT_EQ(schema.Check(row.object(), reading ? "monitor_line" : ""), std::vector<std::string>{}) << line;
            EXPECT_FALSE(row.object()["error"].toString().isEmpty()) << line;
        }
        EXPECT_GT(count, 0) << Describe(failed);
    }
    // A command line that cannot be read answers in JSON too, and only when asked to.
    const Args unreadable[] = {{"info", "--json", "--bogus"}, {"info", "--json", "--dry-run"}, {"frob", "--json"},
                               {"tune", "--json", "--bogus"}, {"step", "--json"}};
    for (const Args& args : unreadable) {
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, kUsage) << args[0];
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
        EXPECT_EQ(schema.Check(json), std::vector<std::string>{}) << args[0] << "\n" << run.out;
        EXPECT_FALSE(json["error"].toString().isEmpty()) << run.out;
        EXPECT_EQ(json.contains("command"), args[0] != "frob") << run.out;
    }
    EXPECT_EQ(Cli({"info", "--bogus"}).out, "");
    // The check itself catches a broken result.
    QJsonObject broken = JsonOf(Cli({"info", "--json"}));
    broken["device_id"] = "9";
    broken.remove("live");
    EXPECT_EQ(schema.Check(broken).size(), 2u) << Problems(schema.Check(broken));
    // A tuning's steps and its link guard are held too.
    ASSERT_FALSE(tune["runs"].toArray().isEmpty()) << QJsonDocument(tune).toJson().toStdString();
    QJsonArray runs = tune["runs"].toArray();
    QJsonObject first = runs[0].toObject();
    first.remove("met");
    runs[0] = first;
    tune["runs"] = runs;
    tune["link_guard"] = "on";
    EXPECT_EQ(schema.Check(tune).size(), 2u) << Problems(schema.Check(tune));
}

// Numbers are numbers, lists and fixed wordings carry their code, and --lang en gives the
// window's English.
TEST_F(CliOnSimulator, InfoInJsonWithNumbersCodesAndEnglish) {
    Start({sim::kOptSupplyVoltage.name, "36"});
    const QJsonObject json = JsonOf(Cli({"info", "--json", "--lang", "en"}));
    EXPECT_EQ(json["device_id"].toInt(), 9);
    EXPECT_EQ(json["firmware"].toString(), "V1.02");
    EXPECT_EQ(json["address"].toInt(), 1);
    EXPECT_EQ(json["baud"].toInt(), 9600);
    std::map<std::string, QJsonObject> fields;
    for (const char* block : {"device", "live"})
        for (const QJsonValue& field : json[block].toArray())
            fields[field.toObject()["key"].toString().toStdString()] = field.toObject();
    EXPECT_EQ(fields["max_current"]["value"].toDouble(), 30.0);
    EXPECT_EQ(fields["max_current"]["raw"].toInt(), 3000);
    EXPECT_EQ(fields["max_current"]["caption"].toString(), "Max current");
    EXPECT_EQ(fields["voltage"]["value"].toDouble(), 36.0);
    EXPECT_EQ(fields["abnormal_state"]["code"].toInt(), 0);
    EXPECT_FALSE(fields["abnormal_state"]["code_text"].toString().contains(QChar(0x65E0)))  // "无"
        << fields["abnormal_state"]["code_text"].toString().toStdString();
    const CliRun diff = Cli({"restore", File("none.ini"), "--dry-run"});
    EXPECT_EQ(diff.status, kUsage);
}

// ---- Many drivers on one line ---------------------------------------------------------------------

std::vector<int> StatusesOf(const QJsonObject& json) {
    std::vector<int> statuses;
    for (const QJsonValue& driver : json["drivers"].toArray()) statuses.push_back(driver.toObject()["status"].toInt());
    return statuses;
}

// The production line's round: five drivers on one bus backed up into a folder, two of them
// changed, found by diff, put back by restore, every JSON result held to the schema.
TEST_F(CliOnSimulator, FiveDriversOnOneBusBackedUpDiffedAndRestored) {
    Start({sim::kOptAddress.name, "1,2,3,4,5"});
    const veltro9::cli::test::JsonSchema schema(VELTRO9_CLI_SCHEMA);
    const auto run = [&](Args args) {
        args.insert(args.end(), {"--address", "1-5", "--json"});
        const CliRun result = Cli(args);
        const QJsonObject json = JsonOf(result);
        EXPECT_EQ(schema.Check(json), std::vector<std::string>{}) << args[0] << "\n" << result.out;
        EXPECT_EQ(json["status"].toInt(), result.status) << args[0];
        return std::pair{result.status, json};
    };
    const std::string folder = File("line7");
    const auto [backupStatus, backup] = run({"backup", folder});
    ASSERT_EQ(backupStatus, 0) << QJsonDocument(backup).toJson().toStdString();
    ASSERT_EQ(backup["drivers"].toArray().size(), 5);
    for (int address = 1; address <= 5; ++address)
        EXPECT_TRUE(fs::exists(fs::path(folder) / ("address_" + std::to_string(address) + "_id_9.ini"))) << address;

    const std::string golden = (fs::path(folder) / "address_1_id_9.ini").string();
    ASSERT_TRUE(Master(sim->Path(), 2).Write(40, 1250));
    ASSERT_TRUE(Master(sim->Path(), 4).Write(86, 3));
    const auto [diffStatus, diff] = run({"diff", golden});
    EXPECT_EQ(diffStatus, 1);
    EXPECT_EQ(StatusesOf(diff), (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_EQ(diff["drivers"].toArray()[3].toObject()["differences"].toArray()[0].toObject()["key"].toString(),
              "can_baudrate");

    const auto [restoreStatus, restore] = run({"restore", golden});
    EXPECT_EQ(restoreStatus, 0);
    const auto [afterStatus, after] = run({"diff", golden});
    EXPECT_EQ(afterStatus, 0) << QJsonDocument(after).toJson().toStdString();
    // Each kept its own address: the golden file's is 1.
    for (int address = 2; address <= 5; ++address)
        EXPECT_EQ(Master(sim->Path(), address).Read(81, 1), std::vector<uint16_t>{uint16_t(address)});
}

// The folder a backup of the line wrote is what diff and restore take back: each driver its own file.
TEST_F(CliOnSimulator, DiffAndRestoreTakeTheFolderOfABackup) {
    Start({sim::kOptAddress.name, "1,2,3"});
    const std::string folder = File("line");
    ASSERT_EQ(Cli({"backup", folder, "--address", "1-3"}).status, 0);
    const std::vector<uint16_t> before = Master(sim->Path(), 2).Read(40, 1);
    ASSERT_TRUE(Master(sim->Path(), 2).Write(40, 1250));
    const CliRun diff = Cli({"diff", folder, "--address", "1-3", "--json"});
    EXPECT_EQ(diff.status, kDiffers) << Describe(diff);
    EXPECT_EQ(StatusesOf(JsonOf(diff)), (std::vector<int>{0, 1, 0})) << diff.out;
    EXPECT_TRUE(JsonOf(diff)["drivers"].toArray()[1].toObject()["file"].toString().endsWith("address_2_id_9.ini"))
        << diff.out;
    const CliRun restore = Cli({"restore", folder, "--address", "2"});
    EXPECT_EQ(restore.status, 0) << Describe(restore);
    EXPECT_EQ(Master(sim->Path(), 2).Read(40, 1), before);
    // A driver the folder holds no backup of is refused by name, the others are still taken.
    const CliRun missing = Cli({"diff", folder, "--address", "2,4", "--retries", "0"});
    EXPECT_EQ(missing.status, kUsage) << Describe(missing);
    EXPECT_NE(missing.err.find("holds no backup of address 4 (address_4_id_ID.ini)"), std::string::npos) << missing.err;
}

// A backup says which driver it came from, when and by what; two files compare offline, key by key,
// and a file without that record (the window's, or an older one) compares all the same.
TEST_F(CliOnSimulator, BackupsSayWhereTheyCameFromAndCompareOffline) {
    Start({sim::kOptAddress.name, "1,2"});
    const std::string first = File("first.ini"), second = File("second.ini");
    ASSERT_EQ(Cli({"backup", first}).status, 0);
    ASSERT_TRUE(Master(sim->Path(), 2).Write(40, 1250));
    ASSERT_EQ(Cli({"backup", second, "--address", "2"}).status, 0);
    const std::string text = ReadFile(second);
    EXPECT_NE(text.find("[BACKUP_SOURCE]\ndevice_id=9\nfirmware=V1.02\naddress=2\nport=" + sim->Path() +
                        "\nline=9600 8N1\ntime=20"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nprogram=veltro9-cli "), std::string::npos) << text;

    const CliRun diff = RunCli({"diff", first, second, "--json"});
    EXPECT_EQ(diff.status, kDiffers) << Describe(diff);
    const QJsonObject json = JsonOf(diff);
    ASSERT_EQ(json["differences"].toArray().size(), 1) << diff.out;
    const QJsonObject difference = json["differences"].toArray()[0].toObject();
    EXPECT_EQ(difference["key"].toString(), "rate_current");
    EXPECT_EQ(difference["first"].toInt(), 1000);
    EXPECT_EQ(difference["second"].toInt(), 1250);
    EXPECT_EQ(difference["unit"].toString(), "A");
    EXPECT_EQ(json["sources"].toArray()[1].toObject()["address"].toString(), "2") << diff.out;
    EXPECT_EQ(veltro9::cli::test::JsonSchema(VELTRO9_CLI_SCHEMA).Check(json), std::vector<std::string>{}) << diff.out;
    const CliRun withLink = RunCli({"diff", first, second, "--with-link", "--lang", "en"});
    EXPECT_NE(withLink.out.find("COMMU_PARA/device_add"), std::string::npos) << withLink.out;
    EXPECT_NE(withLink.out.find("MOTOR_PARA/rate_current  Rated current  first: 10.00 A (1000)  second: 12.50 A (1250)"),
              std::string::npos)
        << withLink.out;

    std::string plain = ReadFile(first);
    plain.erase(plain.find("[BACKUP_SOURCE]"));
    std::ofstream(File("plain.ini")) << plain;
    const CliRun same = RunCli({"diff", first, File("plain.ini")});
    EXPECT_EQ(same.status, 0) << Describe(same);
    EXPECT_NE(same.out.find("(no record of where it came from)"), std::string::npos) << same.out;
    EXPECT_EQ(RunCli({"diff", first, second, "--port", sim->Path()}).status, kUsage);
}

// A driver that does not answer is its own line in the summary; the status is the worst.
TEST_F(CliOnSimulator, ManyDriversSummaryAndWorstStatus) {
    Start({sim::kOptAddress.name, "1,2,9,9"});
    const CliRun info = Cli({"info", "--address", "1,2,3", "--retries", "0"});
    EXPECT_EQ(info.status, kNoAnswer) << Describe(info);
    EXPECT_NE(info.err.find("summary: 3 drivers: 2 ok, 1 failed\n  address 1: ok"), std::string::npos) << info.err;
    EXPECT_NE(info.err.find("  address 3: status 3  no answer"), std::string::npos) << info.err;
    // Two drivers at 9 answer over each other: the scan says so, once, beside the drivers found.
    const CliRun scan = Cli({"scan", "--address", "1-10", "--parity", "8N1,8E1", "--json", "--timeout", "150"});
    EXPECT_EQ(scan.status, 0) << Describe(scan);
    const QJsonObject json = JsonOf(scan);
    ASSERT_EQ(json["found"].toArray().size(), 2) << scan.out;
    ASSERT_EQ(json["broken"].toArray().size(), 1) << scan.out;
    EXPECT_EQ(json["broken"].toArray()[0].toObject()["address"].toInt(), 9);
}

// Two drivers at one address, the second answering after the first: the first reply is good, yet
// the scan must not take it for one driver.
TEST_F(CliOnSimulator, ScanReportsASecondReplyThatFollowsAGoodOne) {
    Start({sim::kOptAddress.name, "1,4,4", sim::kOptInTurn.name});
    const CliRun scan = Cli({"scan", "--address", "1-5", "--parity", "8N1,8E1", "--json", "--timeout", "150"});
    EXPECT_EQ(scan.status, 0) << Describe(scan);
    const QJsonObject json = JsonOf(scan);
    const QJsonArray found = json["found"].toArray();
    ASSERT_EQ(found.size(), 1) << scan.out;
    EXPECT_EQ(found[0].toObject()["address"].toInt(), 1);
    const QJsonArray broken = json["broken"].toArray();
    ASSERT_EQ(broken.size(), 1) << scan.out;
    EXPECT_EQ(broken[0].toObject()["address"].toInt(), 4);
    EXPECT_TRUE(broken[0].toObject()["reply"].toString().startsWith("a good reply, then ")) << scan.out;
}

// The scan as it runs without --timeout: a driver 15 ms slow is found where it is at a fast and a
// slow line, and the address after it is not blamed for its reply.
TEST_F(CliOnSimulator, ScanFindsASlowDriverAndBlamesNoOtherAddress) {
    for (const char* baud : {"115200", "9600"}) {
        Start({sim::kOptAddress.name, "3", sim::kFaultDelay.name, "15"});
        const CliRun scan = RunCli({"scan", "--port", sim->Path(), "--baud", baud, "--address", "1-5", "--json"});
        EXPECT_EQ(scan.status, 0) << baud << "\n" << Describe(scan);
        const QJsonArray found = JsonOf(scan)["found"].toArray();
        ASSERT_EQ(found.size(), 1) << baud << "\n" << scan.out;
        EXPECT_EQ(found[0].toObject()["address"].toInt(), 3) << baud;
        EXPECT_EQ(JsonOf(scan)["broken"].toArray().size(), 0) << baud << "\n" << scan.out;
    }
}

// --retries asks each address again; broken replies alone are no driver found.
TEST_F(CliOnSimulator, ScanHonoursRetriesAndFindsNothingInBrokenReplies) {
    Start({sim::kOptAddress.name, "3", sim::kFaultDrop.name, "50"});  // every second reply left out
    const auto scan = [&](const char* retries) {
        return RunCli({"scan", "--port", sim->Path(), "--address", "2-4", "--retries", retries, "--json"});
    };
    const struct {
        const char* retries;
        int status;
    } scans[] = {{"0", 0}, {"0", kNoAnswer}, {"0", 0}, {"1", 0}};  // the last: its first try left out
    for (const auto& each : scans) {
        const CliRun run = scan(each.retries);
        EXPECT_EQ(run.status, each.status) << "--retries " << each.retries << "\n" << Describe(run);
    }

    Start({sim::kOptAddress.name, "3", sim::kFaultCorruptCrc.name, "100"});
    const CliRun broken = RunCli({"scan", "--port", sim->Path(), "--address", "2-4", "--json"});
    EXPECT_EQ(broken.status, kNoAnswer) << Describe(broken);
    EXPECT_EQ(JsonOf(broken)["broken"].toArray().size(), 1) << broken.out;
    EXPECT_EQ(JsonOf(broken)["found"].toArray().size(), 0) << broken.out;
}

// With the line check each driver of a bus answers at its own baud rate, not at the first one's.
TEST_F(CliOnSimulator, ScanFindsEachDriverOfABusAtItsOwnBaudRate) {
    Start({sim::kOptAddress.name, "1,2", sim::kOptLineCheck.name});
    ASSERT_EQ(Cli({"set", "usart_baudrate=1", "--address", "2"}).status, 0);  // 19200 from now on
    const CliRun scan = Cli({"scan", "--baud", "9600,19200", "--address", "1-2", "--json"});
    EXPECT_EQ(scan.status, 0) << Describe(scan);
    std::vector<std::pair<int, std::string>> found;
    for (const QJsonValue& each : JsonOf(scan)["found"].toArray())
        found.emplace_back(each.toObject()["address"].toInt(), each.toObject()["line"].toString().toStdString());
    EXPECT_EQ(found, (std::vector<std::pair<int, std::string>>{{1, "9600 8N1"}, {2, "19200 8N1"}})) << scan.out;
}

// The driver moves to its new address, is checked there and at the old one; an address another
// driver holds is refused before anything is written.
TEST_F(CliOnSimulator, ReaddressMovesTheDriverAndChecksBothAddresses) {
    Start({sim::kOptAddress.name, "1,2", sim::kOptVerbose.name});
    const CliRun taken = Cli({"readdress", "--from", "1", "--to", "2"});
    EXPECT_EQ(taken.status, kUsage) << Describe(taken);
    EXPECT_NE(taken.err.find("address 2 is taken"), std::string::npos) << taken.err;
    EXPECT_EQ(sim->Stderr().find("request: 01 06"), std::string::npos) << sim->Stderr();

    const CliRun moved = Cli({"readdress", "--from", "1", "--to", "7", "--json"});
    EXPECT_EQ(moved.status, 0) << Describe(moved);
    const QJsonObject json = JsonOf(moved);
    EXPECT_TRUE(json["answers_at_new"].toBool());
    EXPECT_FALSE(json["answers_at_old"].toBool());
    EXPECT_EQ(json["address"].toInt(), 7);
    EXPECT_EQ(veltro9::cli::test::JsonSchema(VELTRO9_CLI_SCHEMA).Check(json), std::vector<std::string>{}) << moved.out;
    EXPECT_EQ(Master(sim->Path(), 7).Read(81, 1), std::vector<uint16_t>{7});

    const CliRun nobody = Cli({"readdress", "--from", "5", "--to", "9", "--retries", "0"});
    EXPECT_EQ(nobody.status, kNoAnswer) << Describe(nobody);
}

// Nothing is written when anything answers at the new address, a spoiled reply included, or when
// two drivers answer at the old one (a write there would move both).
TEST_F(CliOnSimulator, ReaddressRefusesATakenAddressAndASharedOne) {
    const struct {
        const char* name;
        Args sim;
        const char* message;
    } cases[] = {
        // Every second reply spoiled: the first probe at 7 gets a spoiled one.
        {"spoiled reply at the new address", {sim::kOptAddress.name, "1,7", sim::kFaultCorruptCrc.name, "50"},
         "address 7 is taken"},
        {"two at the old address at once", {sim::kOptAddress.name, "1,1"}, "two drivers answering at once at address 1"},
        {"two at the old address in turn", {sim::kOptAddress.name, "1,1", sim::kOptInTurn.name},
         "two drivers answer at address 1"},
    };
    for (const auto& c : cases) {
        Args args = c.sim;
        args.push_back(sim::kOptVerbose.name);
        Start(args);
        Master(sim->Path(), 1).Read(0, 1);  // the first reply, good in every case
        const CliRun run = Cli({"readdress", "--from", "1", "--to", "7"});
        EXPECT_EQ(run.status, kUsage) << c.name << "\n" << Describe(run);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_EQ(sim->Stderr().find("request: 01 06"), std::string::npos) << c.name << "\n" << sim->Stderr();
        sim.reset();
    }
}

// A count's noun agrees with it.
TEST_F(CliOnSimulator, CountsTakeTheirNounsNumber) {
    Start();
    const std::string backup = File("driver.ini");
    ASSERT_EQ(Cli({"backup", backup}).status, 0);
    ASSERT_TRUE(Master(sim->Path()).Write(40, 1250));
    EXPECT_NE(Cli({"diff", backup}).out.find("1 key differs between"), std::string::npos);
    ASSERT_TRUE(Master(sim->Path()).Write(45, 5));
    EXPECT_NE(Cli({"diff", backup}).out.find("2 keys differ between"), std::string::npos);
}

// What the command line says, in the language asked for and in the words of what happened.
TEST_F(CliOnSimulator, MessagesSayWhatHappened) {
    Start();
    const struct {
        const char* name;
        Args args;
        bool toStdout;
        const char* says;
        const char* never;
    } cases[] = {
        {"no driver at --from", {"readdress", "--from", "3", "--to", "4", "--retries", "0", "--port", sim->Path()},
         false, "no driver answers at address 3 (", "does not answer at 4"},
        {"a time-out sized from the line", {"get", "40", "--address", "9", "--retries", "0", "--port", sim->Path()},
         false, "; a slower driver needs --timeout MS)", "reading 1 registers"},
        {"the simulator's port in English", {"ports", "--lang", "en"}, true, "VELTRO-9 simulated driver",
         "模拟驱动器"},
        {"a check box in Chinese", {"get", "voltage_detect", "--lang", "zh", "--port", sim->Path()}, true,
         "1 (开启)", "(on)"},
        {"milliseconds", {"get", "canopen_heart_beat", "--lang", "en", "--port", sim->Path()}, true,
         "Heartbeat time: 1000 ms", "mS"},
        {"a list's summary", {"info", "--address", "1,5", "--retries", "0", "--port", sim->Path()}, false,
         "summary: 2 drivers: 1 ok, 1 failed", "taken"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunCli(c.args);
        const std::string& said = c.toStdout ? run.out : run.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.name << "\n" << Describe(run);
        EXPECT_EQ(said.find(c.never), std::string::npos) << c.name << "\n" << Describe(run);
    }
    // A time-out the operator chose is not second-guessed.
    const CliRun chosen = Cli({"get", "40", "--address", "9", "--retries", "0"});
    EXPECT_EQ(chosen.err.find("--timeout"), std::string::npos) << chosen.err;
}

// ---- Faults of the driver and the line ------------------------------------------------------------

TEST_F(CliOnSimulator, RetriesRecoverFromLostAndBrokenReplies) {
    for (const sim::OptionInfo* fault : {&sim::kFaultDrop, &sim::kFaultCorruptCrc}) {
        Start({fault->name, "50"});
        const CliRun backup = Cli({"backup", File("driver.ini"), "--trace"});
        EXPECT_EQ(backup.status, 0) << fault->name << "\n" << Describe(backup);
        EXPECT_NE(backup.err.find(fault == &sim::kFaultDrop ? "no answer within" : "CRC error"), std::string::npos)
            << backup.err;
        const CliRun once = Cli({"info", "--retries", "0"});
        const int expected = fault == &sim::kFaultDrop ? kNoAnswer : kBadReply;
        EXPECT_EQ(once.status, expected) << fault->name << "\n" << Describe(once);
    }
}

// What came in place of a reply is named, not taken for silence, and the trace shows its bytes.
TEST_F(CliOnSimulator, WhatCameInPlaceOfAReplyIsNamed) {
    const struct {
        Args sim;
        const char* message;
        const char* traced;  // the received bytes' line of the trace starts so
    } cases[] = {
        {{sim::kFaultWrongAddress.name, "5"}, "last: reply from address 5, expected 1)", "<- 05 03 06"},
        {{sim::kFaultCorruptCrc.name, "100"}, "last: CRC error", "<- 01 03 06"},
    };
    for (const auto& c : cases) {
        Start(c.sim);
        const CliRun run = Cli({"info", "--trace", "--retries", "1"});
        EXPECT_EQ(run.status, kBadReply) << c.sim[0] << "\n" << Describe(run);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.sim[0] << "\n" << run.err;
        EXPECT_NE(run.err.find(c.traced), std::string::npos) << c.sim[0] << "\n" << run.err;
        EXPECT_EQ(run.err.find("no answer within"), std::string::npos) << c.sim[0] << "\n" << run.err;
        sim.reset();
    }
}

TEST_F(CliOnSimulator, SilentDriverNamesTheLineAndLeavesNoBackup) {
    Start({sim::kFaultSilent.name});
    const std::string backup = File("driver.ini");
    std::ofstream(backup) << "[MOTOR_PARA]\nrate_current=777\n";
    const CliRun run = Cli({"backup", backup, "--baud", "19200", "--parity", "even", "--address", "3"});
    EXPECT_EQ(run.status, kNoAnswer) << Describe(run);
    EXPECT_NE(run.err.find("no answer from the driver to reading 18 registers from R40 (port " + sim->Path() +
                           ", 19200 8E1, address 3, 3 tries of 400 ms)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(backup), "[MOTOR_PARA]\nrate_current=777\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3)  // + announce, sim log
        << "a temporary file was left";
}

TEST_F(CliOnSimulator, ExceptionReplyIsReportedNotRetried) {
    Start({sim::kFaultException.name, "3:4", sim::kOptVerbose.name});
    const CliRun run = Cli({"info", "--json"});
    EXPECT_EQ(run.status, kBadReply) << Describe(run);
    EXPECT_NE(JsonOf(run)["error"].toString().indexOf("exception 04 slave device failure"), -1) << run.out;
    const std::string log = sim->Stderr();
    size_t requests = 0;
    for (size_t at = log.find("request:"); at != std::string::npos; at = log.find("request:", at + 1)) ++requests;
    EXPECT_EQ(requests, 1u) << log;
}

// ---- The wire's rules -----------------------------------------------------------------------------

// Every request the simulator took has had its reply written (the last one may come after the
// command gave up on it).
bool EveryReplyWritten(const SimProcess& sim) {
    for (int wait = 0; wait < 200; ++wait) {
        const std::string log = sim.Stderr();
        if (Occurrences(log, "reply: ") >= Occurrences(log, "request: ")) return true;
        ::usleep(10000);
    }
    return false;
}

// A reply that comes after its request's time-out is taken neither for the retry's reply in that
// run nor, left on the line, for the first reply of the next run, whose registers it would fill
// with its own (the gains with the CAN registers).
TEST_F(CliOnSimulator, AReplyThatCameLateIsNeverTakenForAnotherRequestsReply) {
    Start({sim::kFaultDelay.name, "60", sim::kOptVerbose.name});
    const CliRun late = Cli({"get", "84..89", "--trace", "--timeout", "40"});
    EXPECT_EQ(late.status, kNoAnswer) << Describe(late);
    EXPECT_NE(late.err.find("17 bytes discarded: they came after the time-out"), std::string::npos) << late.err;
    ASSERT_TRUE(EveryReplyWritten(*sim)) << sim->Stderr();
    const CliRun gains = Cli({"get", "kp", "ki", "kd", "--trace"});
    EXPECT_EQ(gains.status, 0) << Describe(gains);
    EXPECT_NE(gains.out.find("kp  1.000"), std::string::npos) << gains.out;
    EXPECT_NE(gains.err.find("17 bytes waiting in the port at open, discarded"), std::string::npos) << gains.err;
}

// An adapter whose receiver hears its own transmitter gives back every request before the reply.
TEST_F(CliOnSimulator, AnAdapterThatEchoesIsSaidOnceAndItsEchoSkipped) {
    Start({sim::kFaultEcho.name});
    const CliRun get = Cli({"get", "0..2", "--trace"});
    EXPECT_EQ(get.status, 0) << Describe(get);
    EXPECT_NE(get.out.find("R0   device_id                     9"), std::string::npos) << get.out;
    EXPECT_EQ(Occurrences(get.err, "gives back what it sends (an echo); the echo is skipped"), 1u) << get.err;
    const CliRun backup = Cli({"backup", File("driver.ini"), "--trace"});
    EXPECT_EQ(backup.status, 0) << Describe(backup);
    EXPECT_EQ(backup.err.find("CRC error"), std::string::npos) << backup.err;
    // A one-register write first: its echo is a copy of its acknowledgement.
    const CliRun stop = Cli({"set", "32=0", "--trace"});
    EXPECT_EQ(stop.status, 0) << Describe(stop);
    EXPECT_EQ(Occurrences(stop.err, "gives back what it sends (an echo)"), 1u) << stop.err;
    EXPECT_EQ(stop.err.find("came late"), std::string::npos) << stop.err;
}

// A USB adapter that hands replies on in batches sets the pace of the readings, not the line: the
// monitor says so once, with the figures; on a port that hands bytes on at once it says nothing.
TEST_F(CliOnSimulator, ReadingsLimitedByTheAdapterAreSaidOnce) {
    const struct {
        Args sim;
        size_t notes;
    } cases[] = {{{}, 0}, {{sim::kFaultUsbLatency.name, "16"}, 1}};
    for (const auto& c : cases) {
        Start(c.sim);
        // Enough readings for the median of the round trips kept to settle where the batches put it.
        const CliRun monitor =
            Cli({"monitor", "--csv", File("live.csv"), "--interval", "20", "--count", "40", "-b", "115200"});
        EXPECT_EQ(monitor.status, 0) << Describe(monitor);
        EXPECT_EQ(Occurrences(monitor.err, "readings are limited by the adapter, not the line"), c.notes)
            << monitor.err;
        // A step test says it too: with the adapter's batches its readings are too few for figures.
        const CliRun step = Cli({"step", "--to", "1000", "--yes", "-b", "115200"});
        EXPECT_EQ(step.status, c.notes ? 8 : 0) << Describe(step);
        EXPECT_EQ(Occurrences(step.out + step.err, "readings are limited by the adapter, not the line"), c.notes)
            << Describe(step);
    }
}

// ---- Bad input ------------------------------------------------------------------------------------

struct BadInput {
    const char* name;
    Args args;
    const char* message;
};

TEST_F(CliOnSimulator, BadInputIsRefusedBeforeAnythingIsSent) {
    Start({sim::kOptVerbose.name});
    const std::string notBackup = File("notes.ini");
    std::ofstream(notBackup) << "[GENERAL]\nx=1\n";
    const std::string halfBackup = File("half.ini");
    std::ofstream(halfBackup) << "[MOTOR_PARA]\nrate_current=1000\npolse=four\n";
    // Whole backups of this driver with one value each it would not take.
    const std::string driverBackup = File("driver.ini");
    const CliRun backup = Cli({"backup", driverBackup});
    ASSERT_EQ(backup.status, 0) << Describe(backup) << sim->Stderr();
    const auto changed = [&](const char* name, std::vector<std::pair<std::string, std::string>> edits) {
        std::string text = ReadFile(driverBackup);
        for (const auto& [from, to] : edits) text.replace(text.find(from), from.size(), to);
        std::ofstream(File(name)) << text;
        return File(name);
    };
    const std::string signedBackup = changed("signed.ini", {{"rate_current=1000", "rate_current=-1"}});
    const std::string beyondList = changed(
        "beyond.ini", {{"can_baudrate=6", "can_baudrate=20"}, {"phase_1_2=258", "phase_1_2=257"}, {"device_add=1", "device_add=0"}});
    const std::string log = sim->Stderr();
    const BadInput cases[] = {
        {"unknown option", {"info", "--speed"}, "Unknown option 'speed'"},
        {"unknown command", {"flash"}, "unknown command 'flash'"},
        {"address 0", {"info", "--address", "0"}, "--address: '0' is not an address from 1 to 247"},
        {"address 248", {"get", "40", "--address", "248"}, "--address: '248' is not an address from 1 to 247"},
        {"address list with a hole", {"info", "--address", "1,,3"}, "--address: '1,,3' has an empty item"},
        {"baud not in the list", {"info", "--baud", "4800"}, "--baud: '4800' is not one of"},
        {"register beyond the image", {"get", "300"}, "register '300' is out of range 0-255"},
        {"unknown key", {"get", "rated_current"}, "neither a number nor a key"},
        {"range too long", {"get", "0..200"}, "more than 125 registers"},
        {"unknown gain name", {"get", "kp", "kq"}, "'kq' is not a gain of the PID page (kp, ki, kd)"},
        {"registers and gains mixed", {"get", "40", "kp"}, "'40' is not a gain of the PID page"},
        {"gain named twice", {"get", "kp", "ki", "KP"}, "KP is named twice"},
        {"value beyond 16 bits", {"set", "40=70000"}, "value '70000' is not a 16-bit number"},
        {"not REG=VALUE", {"set", "40"}, "'40' is not REG=VALUE"},
        {"no file", {"diff"}, "usage: veltro9-cli diff FILE"},
        {"not a backup file", {"restore", notBackup}, "is not a backup file"},
        {"missing backup file", {"diff", File("none.ini")}, "is not a backup file"},
        {"key missing or not a number", {"restore", halfBackup}, "MOTOR_PARA/polse: 'four' is not a 16-bit number"},
        {"value with a sign", {"restore", signedBackup}, "MOTOR_PARA/rate_current: '-1' has a sign"},
        {"item beyond its list", {"restore", beyondList}, "COMMU_PARA/can_baudrate: 20 is not from 0 to 13"},
        {"phase digits repeated", {"restore", beyondList}, "'1,1,3,4,5,6' is not an order of the digits 1 to 6"},
        {"driver address 0 with the link", {"restore", beyondList, "--with-link"}, "device_add: 0 is not from 1 to 247"},
    };
    for (const BadInput& c : cases) {
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.status, kUsage) << c.name << "\n" << Describe(run);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
    }
    EXPECT_EQ(sim->Stderr().substr(log.size()).find("request:"), std::string::npos) << sim->Stderr();
}

TEST_F(CliOnSimulator, PortProblemsAreNamed) {
    Start();
    const CliRun missing = RunCli({"info", "--port", "/dev/ttyVELTRO-none"});
    EXPECT_EQ(missing.status, kPortError);
    EXPECT_NE(missing.err.find("port /dev/ttyVELTRO-none does not exist"), std::string::npos) << missing.err;

    const struct {
        const char* port;
        const char* message;
    } notSerial[] = {
        {"/dev/null", "/dev/null is not a serial device: a character device (1:3) that takes no line settings"},
        {"/tmp", "/tmp is not a serial device (a folder)"},
    };
    for (const auto& c : notSerial) {
        const CliRun run = RunCli({"info", "--port", c.port});
        EXPECT_EQ(run.status, kPortError) << Describe(run);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }

    ::chmod(sim->Path().c_str(), 0600);  // the device's owner only, as a serial port for root and dialout
    const CliRun denied = Cli({"info"}, As::Unprivileged);
    EXPECT_EQ(denied.status, kPortError) << Describe(denied);
    EXPECT_NE(denied.err.find("'dialout' group"), std::string::npos) << denied.err;
}

}  // namespace

// ---- Step and tune ----------------------------------------------------------------------------------

namespace {

using veltro9::sim::test::ReadTruth;
using veltro9::sim::test::TruthOfStep;

double Number(const QJsonObject& json, const char* name) { return json[name].toDouble(); }

}  // namespace

// The exact speed at `seconds` into the step, the nearest millisecond's.
double TruthAt(const std::vector<veltro9::tuning::SpeedSample>& truth, double seconds) {
    const auto after = std::lower_bound(truth.begin(), truth.end(), seconds,
                                        [](const veltro9::tuning::SpeedSample& row, double t) { return row.seconds < t; });
    return after == truth.end() ? truth.back().rpm : after->rpm;
}

// The figures the command measures lie within their uncertainty of those of the exact speed, and
// each sample is the speed at its time, a reading that needed a second try included.
TEST_F(CliOnSimulator, StepFiguresAgreeWithTheSimulatorsTruth) {
    struct Case {
        const char* name;
        Args simArgs;
        double sampleSlackRpm;  // the driver's speed estimate behind the exact speed, and its noise
        const char* timeoutMs;  // short where replies are left out, so that the capture goes on
    };
    const Case cases[] = {
        {"factory gains", {}, 10, kTimeoutMs},
        {"noisy speed, heavier load", {sim::kOptSpeedNoise.name, "2", sim::kOptLoad.name, "0.3"}, 20, kTimeoutMs},
        {"replies left out", {sim::kFaultDrop.name, "5"}, 10, "60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Args args = c.simArgs;
        args.insert(args.end(), {sim::kOptTruth.name, File("truth.csv")});
        Start(args);
        const CliRun step = Cli({"step", "--to", "1000", "--yes", "--json", "--csv", File("step.csv"), "-b", "115200",
                                 "--timeout", c.timeoutMs});
        ASSERT_EQ(step.status, 0) << Describe(step);
        const QJsonObject json = JsonOf(step);
        sim.reset();  // the truth file is complete once the simulator has ended
        const auto exact = TruthOfStep(ReadTruth(File("truth.csv")), 1000, 3.0);
        const auto truth = veltro9::tuning::MeasureStep(exact, Number(json, "from_rpm"), 1000);
        ASSERT_TRUE(truth.riseTime && truth.settlingTime);
        const double tick = 0.001;  // the truth's own resolution
        EXPECT_NEAR(Number(json, "rise_time_s"), truth.riseTime->value, Number(json, "rise_time_uncertainty_s") + tick);
        EXPECT_NEAR(Number(json, "settling_time_s"), truth.settlingTime->value,
                    Number(json, "settling_time_uncertainty_s") + tick);
        EXPECT_NEAR(Number(json, "overshoot_pct"), truth.overshootPct.value,
                    std::max(1.0, Number(json, "overshoot_uncertainty_pct")));
        EXPECT_NEAR(Number(json, "steady_state_error_rpm"), truth.steadyStateErrorRpm.value,
                    Number(json, "steady_state_error_uncertainty_rpm") + 1.0);
        EXPECT_EQ(json["kp"].toDouble(), 1.0);
        EXPECT_NEAR(json["ki"].toDouble(), 0.1, 1e-4);
        const std::string csv = ReadFile(File("step.csv"));
        EXPECT_EQ(csv.rfind("run,kp,ki,kd,time_s,target_rpm,speed_rpm\n1,1.000,0.100,0.000,", 0), 0u) << csv.substr(0, 80);
        EXPECT_EQ(size_t(std::count(csv.begin(), csv.end(), '\n')), size_t(json["samples"].toInt()) + 1);
        std::istringstream rows(csv.substr(csv.find('\n') + 1));
        double worst = 0, worstAt = 0;
        for (std::string row; std::getline(rows, row);) {
            double seconds = 0, target = 0, rpm = 0;
            ASSERT_EQ(std::sscanf(row.c_str(), "%*d,%*f,%*f,%*f,%lf,%lf,%lf", &seconds, &target, &rpm), 3) << row;
            const double off = std::abs(rpm - TruthAt(exact, seconds));
            if (off > worst) std::tie(worst, worstAt) = std::tie(off, seconds);
        }
        EXPECT_LE(worst, c.sampleSlackRpm) << "the sample at " << worstAt << " s";
        sim.reset();
    }
}

TEST_F(CliOnSimulator, StepIsRefusedBeforeTheMotorTurns) {
    Start({sim::kOptTruth.name, File("truth.csv")});
    const struct {
        Args args;
        const char* says;
    } refusals[] = {
        {{"step", "--to", "5000", "--yes"}, "outside the driver's speed range 100 to 3000 RPM"},
        {{"step", "--to", "50", "--yes"}, "outside the driver's speed range"},
        {{"step", "--to", "1000", "--from", "4000", "--yes"}, "--from 4000 RPM is outside"},
        {{"step", "--to", "1000", "-b", "115200"}, "without a confirmation; add --yes"},
        {{"step", "--to", "1000", "--yes", "--seconds", "0"}, "--seconds"},
        {{"step", "--yes"}, "step needs --to RPM"},
        {{"tune", "--style", "quick", "--yes"}, "--style: 'quick'"},
    };
    for (const auto& refusal : refusals) {
        const CliRun run = Cli(refusal.args);
        EXPECT_EQ(run.status, kUsage) << Describe(run);
        EXPECT_NE(run.err.find(refusal.says), std::string::npos) << Describe(run);
    }
    sim.reset();
    EXPECT_TRUE(ReadTruth(File("truth.csv")).empty()) << "the motor never turned";
}

// A fault while the motor runs ends the step with the stop command, and says so.
// The current read during the capture: a large step with fast ramps holds it at the loop's limit
// (1.5 × the rated 10 A) and says the figures are the limit's; a small one stays below it.
TEST_F(CliOnSimulator, StepSaysWhenTheCurrentLimitSetTheResponse) {
    Start();
    ASSERT_EQ(Cli({"set", "default_inc_acc=65535", "default_dec_acc=65535"}).status, 0);
    const struct {
        const char* from;
        bool limited;
    } cases[] = {{"500", true}, {"985", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const CliRun text = Cli({"step", "--from", c.from, "--to", "1000", "--seconds", "0.5", "--yes", "-b", "115200"});
        ASSERT_EQ(text.status, 0) << Describe(text);
        EXPECT_NE(text.out.find("limit 15.00 A (1.5 × R40, or R2 where less)"), std::string::npos) << text.out;
        EXPECT_EQ(text.out.find("these figures describe the current limit, not the gains") != std::string::npos, c.limited)
            << text.out;
        const QJsonObject json =
            JsonOf(Cli({"step", "--from", c.from, "--to", "1000", "--seconds", "0.5", "--yes", "-b", "115200", "--json"}));
        EXPECT_EQ(json["current_limited"].toBool(), c.limited) << QJsonDocument(json).toJson().toStdString();
        EXPECT_EQ(json["current_limit_a"].toDouble(), 15.0);
        EXPECT_EQ(json["peak_current_a"].toDouble() >= 15.0 * 0.97, c.limited);
    }
}

TEST_F(CliOnSimulator, StepStopsOnAFault) {
    Start({sim::kOptBlockedRotor.name});
    { ASSERT_TRUE(Master(sim->Path()).Write(64, 300)); }  // stall after 300 ms
    const CliRun step = Cli({"step", "--to", "1000", "--yes", "-b", "115200"});
    EXPECT_EQ(step.status, kDriverFault) << Describe(step);
    EXPECT_NE(step.err.find("the driver reports fault 1"), std::string::npos) << Describe(step);
    EXPECT_NE(step.err.find("the stop command was sent"), std::string::npos) << Describe(step);
}

TEST_F(CliOnSimulator, CtrlCStopsTheMotor) {
    Start({sim::kOptTruth.name, File("truth.csv")});
    const CliRun step = veltro9::cli::test::RunCliAndAct(
        {"step", "--to", "2000", "--yes", "-b", "115200", "--port", sim->Path(), "--timeout", kTimeoutMs},
        [&] { return ReadFile(File("truth.csv")).find(",2000,") != std::string::npos; },
        [](pid_t cli) { ::kill(cli, SIGINT); });
    EXPECT_EQ(step.status, 128 + SIGINT) << Describe(step);
    EXPECT_NE(step.err.find("stopped by SIGINT (Ctrl+C); the stop command was sent"), std::string::npos)
        << Describe(step);
    // The normal stop's ramp from below 2000 RPM at 1000 RPM/s: at rest well within the deadline.
    Master master(sim->Path());
    std::vector<uint16_t> speed;
    veltro9::test::WaitFor([&] { return (speed = master.Read(9, 2)) == std::vector<uint16_t>{0, 0}; });
    EXPECT_EQ(speed, (std::vector<uint16_t>{0, 0}));
}

TEST_F(CliOnSimulator, SetTakesTheGainsInThePagesUnit) {
    Start();
    const CliRun set = Cli({"set", "kp=2.5", "Ki=0.25", "kd=0.0001"});
    ASSERT_EQ(set.status, 0) << Describe(set);
    Master master(sim->Path());
    EXPECT_EQ(master.Read(74, 6), (std::vector<uint16_t>{1, 0x4000, 0, 0x2000, 0, 3}))
        << "x 32768, truncated, as the page writes";
    for (const char* bad : {"kp=-1", "kp=abc", "ki=70000", "kd="}) {
        const CliRun run = Cli({"set", bad});
        EXPECT_EQ(run.status, kUsage) << bad << Describe(run);
        EXPECT_NE(run.err.find("is not a gain from 0 to 65535.999"), std::string::npos) << Describe(run);
    }
}

// From gains ten times too high: the first step oscillates, the gains from before go back at
// once, the fitted model's suggestion calms the loop, --apply keeps it when its step met the style
// (a step the current limit set meets nothing: then the gains from before stay).
TEST_F(CliOnSimulator, TuneCalmsAnOscillatingLoopAndKeepsTheGainsWithApply) {
    Start();
    ASSERT_EQ(Cli({"set", "kp=10", "ki=1"}).status, 0);
    const CliRun tune = Cli({"tune", "--to", "1000", "--apply", "--yes", "--json", "-b", "115200"});
    const QJsonObject json = JsonOf(tune);
    const bool met = json["met"].toBool();
    EXPECT_EQ(tune.status, met ? 0 : 1) << Describe(tune);
    EXPECT_GE(json["steps"].toInt(), 2);
    EXPECT_FALSE(json["oscillating"].toBool());
    EXPECT_TRUE(json["runs"].toArray()[0].toObject()["oscillating"].toBool()) << tune.out;
    EXPECT_EQ(json["gains_before"].toObject()["kp"].toDouble(), 10.0);
    EXPECT_LT(json["kp"].toDouble(), 10.0) << "the last step ran calm with lower gains";
    const double kp = json["gains_after"].toObject()["kp"].toDouble();
    EXPECT_EQ(json["applied"].toBool(), met);
    EXPECT_EQ(kp, met ? json["kp"].toDouble() : 10.0) << "the kept gains, or those from before";
    Master master(sim->Path());
    const auto pid = master.Read(74, 2);
    ASSERT_EQ(pid.size(), 2u);
    EXPECT_NEAR((pid[0] << 16 | pid[1]) / 32768.0, kp, 1e-3);
}

// Without --apply the driver ends as it began: diff against a backup from before finds nothing.
TEST_F(CliOnSimulator, TuneWithoutApplyLeavesTheDriverAsItWas) {
    Start();
    ASSERT_EQ(Cli({"set", "kp=10", "ki=1"}).status, 0);
    const std::string backup = File("before.ini");
    ASSERT_EQ(Cli({"backup", backup}).status, 0);
    const CliRun tune = Cli({"tune", "--to", "1000", "--yes", "-b", "115200"});
    EXPECT_NE(tune.out.find("oscillation: Kp 10.000  Ki 1.000  Kd 0.000 written back"), std::string::npos)
        << Describe(tune);
    EXPECT_NE(tune.out.find("(written back; --apply keeps the tuned gains)"), std::string::npos) << Describe(tune);
    const CliRun diff = Cli({"diff", backup});
    EXPECT_EQ(diff.status, 0) << Describe(diff);
}

// A line too slow for a step's figures is refused before the motor turns, naming its limit; a
// driver that answers late still gives samples, each at the time the driver took it.
TEST_F(CliOnSimulator, StepWithoutEnoughReadingsFailsAndNamesTheLinesLimit) {
    const struct {
        const char* name;
        Args simArgs;
        int simBaudCode;  // R82 of the simulated driver
        const char* baud;
        int status;
        const char* says;
    } cases[] = {
        {"the factory line", {sim::kFaultWireTime.name}, 1, "9600", kNoData,
         "at 9600 baud the line carries about 37 speed readings a second; use 115200 for a step test; nothing was sent"},
        {"19200 baud", {sim::kFaultWireTime.name}, 2, "19200", kNoData,
         "at 19200 baud the line carries about 74 speed readings a second; use 115200 for a step test; nothing was sent"},
        {"a driver 2 ms late at 115200", {sim::kFaultWireTime.name, sim::kFaultDelay.name, "2"}, 4, "115200", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.simArgs);
        { ASSERT_TRUE(Master(sim->Path()).Write(82, uint16_t(c.simBaudCode))); }
        const CliRun step = Cli({"step", "--to", "500", "--seconds", "1", "--yes", "--json", "-b", c.baud});
        EXPECT_EQ(step.status, c.status) << Describe(step);
        EXPECT_NE(step.err.find(c.says), std::string::npos) << Describe(step);
        if (c.status == 0) {
            EXPECT_GE(JsonOf(step)["samples"].toInt(), 100) << Describe(step);
        }
        Master master(sim->Path());
        EXPECT_EQ(master.Read(9, 2), (std::vector<uint16_t>{0, 0})) << "the motor is at rest";
        sim.reset();
    }
}

// tune puts back the very words it read (Ki 0x0CCD, which the page's three decimals would make
// 0x0CCC) and the link guard's R80; with --apply only gains whose own step met the style stay.
TEST_F(CliOnSimulator, TuneLeavesTheWordsItReadUnlessTunedGainsMetTheStyle) {
    const struct {
        const char* name;
        Args simArgs;
        Args tuneArgs;
        int status;  // -1: as the verdict says (0 met, 1 not met)
        const char* says;
    } cases[] = {
        // Whether factory gains meet the style on the nominal motor's small step is the suggestion's
        // business; what is left behind and said is this test's.
        {"without --apply", {}, {}, -1, "(written back; --apply keeps the tuned gains)"},
        {"--apply on a noisy plant where no step meets the style",
         {sim::kOptSpeedNoise.name, "40"}, {"--apply", "--seconds", "0.8"}, kDiffers,
         "no step met the style: the gains from before were put back, not the tuned ones"},
        {"--no-link-guard", {}, {"--no-link-guard"}, -1, "link guard off (--no-link-guard)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.simArgs);
        ASSERT_TRUE(Master(sim->Path()).Write(80, 7));  // the driver's own link-loss stop, 7 s
        const std::string backup = File("before.ini");
        ASSERT_EQ(Cli({"backup", backup}).status, 0);
        Args args{"tune", "--to", "1000", "--yes", "--trace", "-b", "115200"};
        args.insert(args.end(), c.tuneArgs.begin(), c.tuneArgs.end());
        const CliRun tune = Cli(args);
        const bool met = tune.out.find("  the response meets the style\n") != std::string::npos;
        EXPECT_EQ(tune.status, c.status >= 0 ? c.status : met ? 0 : 1) << tune.out;
        EXPECT_NE(tune.out.find(c.says), std::string::npos) << tune.out;
        const bool guarded = std::find(args.begin(), args.end(), "--no-link-guard") == args.end();
        EXPECT_EQ(tune.out.find("comm_stop_time (R80) 1 s during the test; the driver's own 7 s put back and read back") !=
                      std::string::npos,
                  guarded)
            << tune.out;
        EXPECT_EQ(tune.err.find("-> 01 06 00 50 00 01") != std::string::npos, guarded) << "R80 at 1 s for the test";
        const CliRun diff = Cli({"diff", backup});
        EXPECT_EQ(diff.status, 0) << Describe(diff);
        sim.reset();
    }
}

// The port lost while the motor turns for a step: the report says that the stop could not be
// sent and that the change journal keeps the words from before, and tune still lists its steps.
TEST_F(CliOnSimulator, APortLostDuringAStepSaysTheStopDidNotGoOutAndNamesTheJournal) {
    const Args commands[] = {{"step", "--to", "1000"}, {"tune", "--to", "1000", "--seconds", "0.8"}};
    for (const Args& command : commands) {
        SCOPED_TRACE(command[0]);
        Start({sim::kOptTruth.name, File("truth.csv")});
        const auto inTheStep = [&] {
            for (const auto& row : ReadTruth(File("truth.csv")))
                if (row.target == 1000) return true;
            return false;
        };
        Args args = command;
        args.insert(args.end(), {"--yes", "--json", "-b", "115200", "--port", sim->Path(), "--timeout", kTimeoutMs});
        const CliRun run =
            veltro9::cli::test::RunCliAndAct(args, inTheStep, [&](pid_t) { ::kill(sim->Pid(), SIGKILL); });
        EXPECT_EQ(run.status, kPortError) << Describe(run);
        const QJsonObject json = JsonOf(run);
        EXPECT_NE(json["error"].toString().indexOf("the stop command could not be sent"), -1) << run.out;
        EXPECT_NE(run.err.find("the change journal "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(" keeps the words: veltro9-cli recover puts them back"), std::string::npos) << run.err;
        if (command[0] == "tune") {
            EXPECT_TRUE(json["runs"].isArray()) << run.out;
        }
        EXPECT_EQ(veltro9::cli::test::JsonSchema(VELTRO9_CLI_SCHEMA).Check(json), std::vector<std::string>{}) << run.out;
        sim.reset();
        fs::remove_all(dir / "state");
    }
}

// tune killed with SIGKILL while its step runs: the link guard stops the motor by itself (the
// driver shows its link-loss fault), and the change journal left behind holds the words from
// before; written back, a diff against a backup from before finds nothing. (Its first step: with
// this much noise the first step may already be the last.)
TEST_F(CliOnSimulator, TuneKilledMidwayLeavesAStoppedMotorAndAJournalOfTheWordsFromBefore) {
    // A current limit of 90 A (1.5 × R40 at 60 A, R2 100 A, the shutdown R65 at 95 A) that no step
    // reaches, so the step runs as the gains make it.
    Start({sim::kOptTruth.name, File("truth.csv"), sim::kOptSpeedNoise.name, "40", sim::kOptMaxCurrent.name, "100"});
    ASSERT_TRUE(Master(sim->Path()).Write(40, 6000));
    ASSERT_TRUE(Master(sim->Path()).Write(65, 9500));
    ASSERT_TRUE(Master(sim->Path()).Write(80, 30));  // the driver's own link-loss stop: far too late
    const std::string backup = File("before.ini");
    ASSERT_EQ(Cli({"backup", backup}).status, 0);
    // The step under way: the target is the step's own, not the start speed's.
    const auto inTheStep = [&] {
        for (const auto& row : ReadTruth(File("truth.csv")))
            if (row.target == 1000) return true;
        return false;
    };
    const CliRun tune = veltro9::cli::test::RunCliAndAct(
        {"tune", "--to", "1000", "--seconds", "0.8", "--yes", "-b", "115200", "--port", sim->Path(), "--timeout", kTimeoutMs},
        inTheStep, [](pid_t cli) { ::kill(cli, SIGKILL); });
    EXPECT_EQ(tune.status, -1) << Describe(tune);

    // Watched through the truth, not the bus: a request would keep the link alive.
    const auto atRest = [&] {
        const auto rows = ReadTruth(File("truth.csv"));
        return !rows.empty() && rows.back().speed == 0.0;
    };
    for (int poll = 0; poll < 1000 && !atRest(); ++poll) ::usleep(10000);
    Master master(sim->Path());
    // The killed run's last replies may still wait in the port.
    RawLine(sim->Path()).ReadUntilQuiet(300);
    const std::vector<uint16_t> status = master.Read(9, 3);
    constexpr uint16_t kLinkLostFault = 10;
    EXPECT_EQ(status, (std::vector<uint16_t>{0, 0, kLinkLostFault})) << "stopped by the link guard";

    veltro9::ChangeJournal journal(veltro9::JournalForDriver(veltro9::StateFolderJournal(), sim->Path(), 1));
    const veltro9::PendingJournal left = journal.Pending();
    ASSERT_TRUE(left.entry) << left.error;
    EXPECT_EQ(left.entry->operation, "tuning");
    EXPECT_EQ(veltro9::DescribeRuns(left.entry->runs), "R74–R79, R51–R52, R80");
    EXPECT_TRUE(master.Write(32, 0));  // the stop command clears the link-loss fault
    // The next run is told, and recover puts the words back, reads them back and removes the journal.
    const CliRun recover = Cli({"recover"});
    EXPECT_EQ(recover.status, 0) << Describe(recover);
    EXPECT_FALSE(journal.Pending().entry) << "the journal is gone";
    const CliRun diff = Cli({"diff", backup});
    EXPECT_EQ(diff.status, 0) << Describe(diff);
}
