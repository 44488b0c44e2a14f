// veltro9-cli and a motor that must not be left changed or turning: the change journal a killed
// run leaves and `recover`, against veltro9-sim on a pseudo-terminal.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "cli_process.h"
#include "exit_codes.h"
#include "json_schema.h"
#include "safety/change_journal.h"
#include "sim_process.h"

namespace fs = std::filesystem;
using veltro9::cli::test::CliRun;
using veltro9::cli::test::Describe;
using veltro9::cli::test::RunCli;
using veltro9::sim::test::Master;
using veltro9::sim::test::SimProcess;

namespace {

using Args = std::vector<std::string>;

using veltro9::cli::test::kBadReply;
using veltro9::cli::test::kDiffers;
using veltro9::cli::test::kUsage;

QJsonObject JsonOf(const CliRun& run) { return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object(); }

// Each test has its own state folder, so that no journal of the user's is read or left.
class CliSafety : public ::testing::Test {
protected:
    CliSafety() : dir(fs::temp_directory_path() / ("veltro9_cli_safety_" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        ::setenv("LANG", "C.UTF-8", 1);
        ::unsetenv("LC_ALL");
    }
    ~CliSafety() override {
        sim.reset();
        ::unsetenv("XDG_STATE_HOME");
        fs::remove_all(dir);
    }

    void Start(Args args = {}) {
        sim = std::make_unique<SimProcess>(args, dir.string());
        ASSERT_FALSE(sim->Path().empty()) << sim->Stderr();
    }
    CliRun Cli(Args args, bool withPort = true) {
        if (withPort) args.insert(args.end(), {"--port", sim->Path()});
        args.insert(args.end(), {"--timeout", "400"});
        return RunCli(args);
    }
    std::string File(const char* name) const { return (dir / name).string(); }
    std::string JournalPath() const { return veltro9::StateFolderJournal(); }

    fs::path dir;
    std::unique_ptr<SimProcess> sim;
};

// A run that changed the gains and R80 and was killed before it put them back: its journal tells
// the next run, `recover` puts the words back, and the driver is as its backup from before.
TEST_F(CliSafety, RecoverPutsBackWhatAKilledRunLeftChanged) {
    Start();
    const std::string before = File("before.ini");
    ASSERT_EQ(Cli({"backup", before}).status, 0);
    {
        Master master(sim->Path());
        veltro9::ChangeJournal killed(JournalPath());
        const std::vector<uint16_t> gains = master.Read(74, 4);
        const std::vector<uint16_t> guard = master.Read(80, 1);
        ASSERT_EQ(killed.Begin({sim->Path(), 1, "tuning", veltro9::JournalTimeStampNow(), {{74, gains}, {80, guard}}}), "");
        ASSERT_TRUE(master.Write(80, 1));
        ASSERT_TRUE(master.Write(74, std::vector<uint16_t>{0, 0x2000, 0, 0x0100}));
    }  // killed: no End()
    ASSERT_EQ(Cli({"diff", before}).status, kDiffers);

    const CliRun info = Cli({"info"});
    EXPECT_EQ(info.status, 0) << Describe(info);
    EXPECT_NE(info.err.find("a change was left unfinished: tuning on " + sim->Path() + ", address 1"), std::string::npos)
        << info.err;
    EXPECT_NE(info.err.find("R74\u2013R77, R80. 'veltro9-cli recover'"), std::string::npos) << info.err;

    const CliRun dry = Cli({"recover", "--dry-run"}, false);
    EXPECT_EQ(dry.status, 0) << Describe(dry);
    EXPECT_EQ(Cli({"diff", before}).status, kDiffers) << "a dry run sends nothing";

    const CliRun recover = Cli({"recover", "--json"}, false);  // the journal names the port
    EXPECT_EQ(recover.status, 0) << Describe(recover);
    const QJsonObject json = JsonOf(recover);
    const veltro9::cli::test::JsonSchema schema(VELTRO9_CLI_SCHEMA);
    EXPECT_EQ(schema.Check(json), std::vector<std::string>{}) << recover.out;
    EXPECT_TRUE(json["pending"].toBool());
    EXPECT_TRUE(json["read_back"].toBool());
    EXPECT_TRUE(json["removed"].toBool());
    EXPECT_EQ(json["operation"].toString(), "tuning");
    EXPECT_FALSE(fs::exists(JournalPath()));

    const CliRun diff = Cli({"diff", before, "--with-link"});
    EXPECT_EQ(diff.status, 0) << Describe(diff);
    const CliRun again = Cli({"recover", "--json"}, false);
    EXPECT_EQ(again.status, 0) << Describe(again);
    EXPECT_FALSE(JsonOf(again)["pending"].toBool());
    EXPECT_EQ(schema.Check(JsonOf(again)), std::vector<std::string>{}) << again.out;
    EXPECT_EQ(Cli({"info"}).err.find("left unfinished"), std::string::npos);
}

// `restore` killed after its first block: the journal it left names the driver and holds the
// blocks as they were; `recover` puts them back, and a diff against the backup from before finds
// nothing.
TEST_F(CliSafety, RestoreKilledHalfWayIsRecovered) {
    Start({"--verbose", "--wire-time"});  // slow enough to be killed between two blocks
    const std::string before = File("before.ini"), changed = File("changed.ini");
    ASSERT_EQ(Cli({"backup", before}).status, 0);
    {
        Master master(sim->Path());
        ASSERT_TRUE(master.Write(40, 1250));
        ASSERT_TRUE(master.Write(74, std::vector<uint16_t>{0, 0x2000, 0, 0x0100}));
    }
    ASSERT_EQ(Cli({"backup", changed}).status, 0);
    ASSERT_EQ(Cli({"restore", before}).status, 0);
    ASSERT_EQ(Cli({"diff", before}).status, 0);

    const auto motorBlockWrites = [&] {
        const std::string log = sim->Stderr();
        size_t count = 0;
        for (size_t at = log.find("request: 01 10 00 28"); at != std::string::npos; at = log.find("request: 01 10 00 28", at + 1))
            ++count;
        return count;
    };
    const size_t earlier = motorBlockWrites();
    const CliRun killed = veltro9::cli::test::RunCliAndAct(
        {"restore", changed, "--port", sim->Path(), "--timeout", "400"}, [&] { return motorBlockWrites() > earlier; },
        [](pid_t pid) { ::kill(pid, SIGKILL); });
    EXPECT_EQ(killed.status, -1) << Describe(killed);
    // What the killed run had sent is answered to nobody first: the next run must not take it.
    for (size_t heard = 0; heard != sim->Stderr().size();) {
        heard = sim->Stderr().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_EQ(veltro9::JournalsBeside(JournalPath()).size(), 1u);
    EXPECT_EQ(Cli({"diff", before}).status, kDiffers) << "the first block was written";

    const CliRun recover = Cli({"recover"}, false);
    EXPECT_EQ(recover.status, 0) << Describe(recover);
    EXPECT_NE(recover.out.find("left by restore"), std::string::npos) << recover.out;
    EXPECT_TRUE(veltro9::JournalsBeside(JournalPath()).empty());
    const CliRun diff = Cli({"diff", before, "--with-link"});
    EXPECT_EQ(diff.status, 0) << Describe(diff);
}

// A restore of the link keys killed after it moved the driver: its journal names the address and
// line the driver had, the driver answers at its new ones. recover is told where it answers now,
// puts the words back, follows the driver back to its own link for the read-back, and removes the
// journal.
TEST_F(CliSafety, RecoverReachesADriverThatAKilledRestoreMovedAndFollowsItBack) {
    const struct {
        const char* name;
        std::vector<uint16_t> movedTo;  // R81, R82 as the killed restore left them
        Args where;                     // where the driver answers now
    } cases[] = {
        {"new address", {5}, {"--address", "5"}},
        {"new address and baud rate", {5, 2}, {"--address", "5", "--baud", "38400"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({"--line-check"});  // the driver answers only at its own baud rate
        veltro9::ChangeJournal killed(veltro9::JournalForDriver(JournalPath(), sim->Path(), 1));
        const std::vector<uint16_t> factoryLink{0, 1, 0, 0};  // R80-R83: no link-loss stop, address 1, 9600 8N1
        ASSERT_EQ(killed.Begin({sim->Path(), 1, "restore", veltro9::JournalTimeStampNow(), {{80, factoryLink}}}), "");
        ASSERT_EQ(Cli({"set", "device_add=" + std::to_string(c.movedTo[0])}).status, 0);
        if (c.movedTo.size() > 1) {
            ASSERT_EQ(Cli({"set", "usart_baudrate=" + std::to_string(c.movedTo[1]), "--address", "5"}).status, 0);
        }
        Args args{"recover", "--json"};
        args.insert(args.end(), c.where.begin(), c.where.end());
        const CliRun recover = Cli(args, false);
        EXPECT_EQ(recover.status, 0) << Describe(recover);
        EXPECT_TRUE(JsonOf(recover)["read_back"].toBool()) << recover.out;
        EXPECT_TRUE(JsonOf(recover)["removed"].toBool()) << recover.out;
        EXPECT_TRUE(veltro9::JournalsBeside(JournalPath()).empty());
        const CliRun back = Cli({"get", "81..82"});  // address 1 at 9600 baud
        EXPECT_EQ(back.status, 0) << Describe(back);
        sim.reset();
    }
}

// A step or a tuning on a driver whose journal of a killed run is still pending would run with no
// journal of its own (its fast ramps, killed, held by none): it is refused before anything is
// written, and the pending journal stays as it was.
TEST_F(CliSafety, AStepOrATuningWaitsForAPendingJournalToBeRecovered) {
    for (const char* command : {"step", "tune"}) {
        SCOPED_TRACE(command);
        Start({"--verbose"});
        veltro9::ChangeJournal left(veltro9::JournalForDriver(JournalPath(), sim->Path(), 1));
        ASSERT_EQ(left.Begin({sim->Path(), 1, "step", "2027-01-02T18:30:00Z", {{80, {0}}}}), "");
        const CliRun run = Cli({command, "--to", "1000", "--yes", "-b", "115200"});
        EXPECT_EQ(run.status, kUsage) << Describe(run);
        EXPECT_NE(run.err.find("a change journal is pending"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
        for (const char* write : {"request: 01 06", "request: 01 10"})
            EXPECT_EQ(sim->Stderr().find(write), std::string::npos) << sim->Stderr();
        const veltro9::PendingJournal pending = left.Pending();
        ASSERT_TRUE(pending.entry) << pending.error;
        EXPECT_EQ(pending.entry->operation, "step");
        EXPECT_EQ(veltro9::DescribeRuns(pending.entry->runs), "R80");
        sim.reset();
        fs::remove_all(dir / "state");
    }
}

// A journal whose words do not go back stays, and says why; a damaged one sends nothing.
TEST_F(CliSafety, RecoverKeepsAJournalItCouldNotPutBack) {
    Start();
    veltro9::ChangeJournal refused(JournalPath());
    ASSERT_EQ(refused.Begin({sim->Path(), 1, "restore", "2027-01-02T18:30:00Z", {{45, {0}}}}), "");  // 0 pole pairs
    const CliRun recover = Cli({"recover"}, false);
    EXPECT_EQ(recover.status, kBadReply) << Describe(recover);
    EXPECT_TRUE(fs::exists(JournalPath()));

    std::ofstream(JournalPath()) << "[journal]\nport=" << sim->Path() << "\nslave=1\nruns=1\nrun1=80:x\n";
    const CliRun damaged = Cli({"recover", "--json"}, false);
    EXPECT_EQ(damaged.status, kUsage) << Describe(damaged);
    EXPECT_NE(damaged.err.find("is damaged"), std::string::npos) << damaged.err;
    EXPECT_NE(damaged.err.find("nothing was sent"), std::string::npos) << damaged.err;
    EXPECT_TRUE(fs::exists(JournalPath()));
}

// A write that starts the motor says when the driver's link-loss stop is off; it sets nothing,
// since the command ends as soon as the motor is told to turn.
TEST_F(CliSafety, SetThatStartsTheMotorSaysWhenTheLinkLossStopIsOff) {
    Start();
    const std::string warning = "link-loss stop (R80 comm_stop_time) is 0";
    const CliRun parameter = Cli({"set", "polse=4"});
    EXPECT_EQ(parameter.status, 0) << Describe(parameter);
    EXPECT_EQ(parameter.err.find(warning), std::string::npos) << parameter.err;
    const CliRun start = Cli({"set", "33=0", "34=500"});
    EXPECT_EQ(start.status, 0) << Describe(start);
    EXPECT_NE(start.err.find(warning), std::string::npos) << start.err;
    ASSERT_EQ(Cli({"set", "32=0", "comm_stop_time=1"}).status, 0);
    const CliRun guarded = Cli({"set", "35=1"});  // phase learning turns it too
    EXPECT_EQ(guarded.status, 0) << Describe(guarded);
    EXPECT_EQ(guarded.err.find(warning), std::string::npos) << guarded.err;
    EXPECT_EQ(Master(sim->Path()).Read(80, 1), std::vector<uint16_t>{1}) << "left as the operator set it";
}

}  // namespace
