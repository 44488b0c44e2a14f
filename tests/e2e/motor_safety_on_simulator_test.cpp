// A motor is never left turning by accident, the window against veltro9-sim: the stop that always
// goes out, the stop key, the question on closing, the driver's link-loss stop before the first
// start and kept alive after it, and the change journal a window that went leaves behind.

#include <QAction>
#include <QFile>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_process.h"
#include "exit_codes.h"
#include "close_on_signal.h"
#include "windows/curve_form.h"
#include "messages.h"
#include "paraset.h"
#include "safety/change_journal.h"
#include "sim_truth.h"
#include "windows/traffic_log_window.h"
#include "windows/tuning_assistant.h"
#include "util/ini_file.h"
#include "window_on_simulator.h"

namespace veltro9::e2e {
namespace {

using cli::test::kDiffers;
using cli::test::RunCli;
namespace fs = std::filesystem;

constexpr char kNormalStop[] = "request: 01 06 00 20 00 00 88 00";
constexpr char kStartRequest[] = "request: 01 10 00 21 00 02";
constexpr char kGuardSet[] = "request: 01 06 00 50 00 01";
constexpr char kGuardPutBack[] = "request: 01 06 00 50 00 00";
enum GuardAnswer { kSetGuard, kNotNow, kNeverAsk };
enum CloseAnswer { kStop, kLeaveRunning, kCancel };

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

class MotorSafety : public WindowOnSimulator {
protected:
    void StartVerbose(Args more = {}) {
        more.push_back(Opt(veltro9::sim::kOptVerbose));
        ASSERT_NO_FATAL_FAILURE(StartSimulator(more));
        ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    }
    size_t Seen(const char* request) const { return Count(sim->Stderr(), request); }
    bool SimGets(const char* request, size_t times = 1) {
        return WaitUntil([&] { return Seen(request) >= times; });
    }
    // "启  动" with a target; the question about the link-loss stop, when it comes, answered as given.
    void StartMotor(GuardAnswer answer = kNotNow, bool asked = true) {
        ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
        if (asked) dialogs.AnswerChoice(answer);
        form->findChild<QLineEdit*>("Edit3")->setText("500");
        const size_t before = Seen(kStartRequest);
        Click(form->findChild<QPushButton*>("Button1"));
        ASSERT_TRUE(SimGets(kStartRequest, before + 1)) << sim->Stderr();
        ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
    }
    std::string JournalPath() const { return JournalBeside(ParasetReadPath(objects.context.paraset)); }
};

// ---- the stop that always goes out ---------------------------------------------------------------

struct OccupiedRow {
    const char* name;
    Args sim;
    std::function<void(MotorSafety&, Tmainform&)> occupy;
};
void PrintTo(const OccupiedRow& row, std::ostream* out) { *out << row.name; }

class StopWhileOccupied : public MotorSafety, public ::testing::WithParamInterface<OccupiedRow> {};

// Before the mend the stop was dropped without a word; now it waits and goes out.
TEST_P(StopWhileOccupied, GoesOutOnceTheMasterIsFree) {
    ASSERT_NO_FATAL_FAILURE(StartVerbose(GetParam().sim));
    ASSERT_NO_FATAL_FAILURE(StartMotor());
    GetParam().occupy(*this, *form);
    ASSERT_FALSE(MasterFree());
    const size_t before = Seen(kNormalStop);
    Click(form->findChild<QPushButton*>("Button4"));
    EXPECT_TRUE(SimGets(kNormalStop, before + 1)) << sim->Stderr();
    EXPECT_TRUE(WaitUntil([&] { return MasterFree(); }));
    EXPECT_EQ(Seen(kNormalStop), before + 1);
}

const OccupiedRow kOccupied[] = {
    {"OutstandingRead",
     {Opt(veltro9::sim::kFaultDelay), "400"},
     [](MotorSafety&, Tmainform& f) { Click(f.findChild<QPushButton*>("Button9")); }},
    {"WritesWindow",
     {},
     [](MotorSafety&, Tmainform& f) {
         f.findChild<QLineEdit*>("Edit29")->setText("1");
         f.findChild<QLineEdit*>("Edit30")->setText("0.1");
         f.findChild<QLineEdit*>("Edit21")->setText("0");
         Click(f.findChild<QPushButton*>("Button14"));
     }},
};
INSTANTIATE_TEST_SUITE_P(Cases, StopWhileOccupied, ::testing::ValuesIn(kOccupied),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorSafety, StopKeySendsTheStopFromEveryWindow) {
    ASSERT_NO_FATAL_FAILURE(StartVerbose());
    EXPECT_EQ(form->findChild<QAction*>("StopMotor1")->shortcut(), QKeySequence(Qt::Key_F12));
    form->LiveCurves1Click();
    form->TrafficLogItemClick();
    form->TuningAssistant1Click();
    QWidget* const windows[] = {form.get(), form->Curves(), form->TrafficWindow(), form->Tuning()};
    for (QWidget* window : windows) {
        SCOPED_TRACE(window->objectName().toStdString());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
        window->activateWindow();
        const size_t before = Seen(kNormalStop);
        QTest::keyClick(window, Qt::Key_F12);
        EXPECT_TRUE(SimGets(kNormalStop, before + 1)) << sim->Stderr();
    }
}

TEST_F(MotorSafety, ClosingWithTheMotorTurningAsksAndStops) {
    ASSERT_NO_FATAL_FAILURE(StartVerbose());
    ASSERT_NO_FATAL_FAILURE(StartMotor());
    dialogs.TakenChoices();
    dialogs.AnswerChoice(kCancel);
    form->close();
    EXPECT_TRUE(form->isVisible()) << "cancelled";
    EXPECT_EQ(Seen(kNormalStop), 0u);
    dialogs.AnswerChoice(kStop);
    form->close();
    // The acknowledgement was awaited before the window went: the driver has the stop now.
    EXPECT_EQ(Seen(kNormalStop), 1u) << sim->Stderr();
    const auto choices = dialogs.TakenChoices();
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].text, "电机正在运行。关闭前停止电机？");
    EXPECT_EQ(choices[0].buttons, (QStringList{"停止", "保持运行", "取消"}));
}

// A stop signal ends the program the way the close button does, stopping a turning motor first
// without asking.
TEST_F(MotorSafety, StopSignalStopsATurningMotorWithoutAsking) {
    ASSERT_NO_FATAL_FAILURE(StartVerbose());
    ASSERT_NO_FATAL_FAILURE(StartMotor());
    dialogs.TakenChoices();
    {
        const CloseOnSignals closeOnSignals(form.get(), [this] { form->StopMotorBeforeExit(); });
        ::raise(SIGTERM);
        EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    }
    EXPECT_EQ(Seen(kNormalStop), 1u) << sim->Stderr();
    EXPECT_TRUE(dialogs.TakenChoices().empty());
}

TEST_F(MotorSafety, ClosingWithTheMotorAtRestAsksNothing) {
    ASSERT_NO_FATAL_FAILURE(StartVerbose());
    ASSERT_NO_FATAL_FAILURE(StartMotor());
    Click(form->findChild<QPushButton*>("Button4"));
    ASSERT_TRUE(SimGets(kNormalStop));
    ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
    dialogs.TakenChoices();
    form->close();
    EXPECT_TRUE(dialogs.TakenChoices().empty());
}

// ---- the driver's link-loss stop -----------------------------------------------------------------

TEST_F(MotorSafety, QuestionBeforeTheFirstStartWhenTheLinkLossStopIsOff) {
    ASSERT_NO_FATAL_FAILURE(StartVerbose());
    ASSERT_NO_FATAL_FAILURE(StartMotor(kSetGuard));
    const auto choices = dialogs.TakenChoices();
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].text, MessageText(Msg::LinkGuardOff));
    EXPECT_EQ(Seen(kGuardSet), 1u) << sim->Stderr();
    EXPECT_LT(sim->Stderr().find(kGuardSet), sim->Stderr().rfind(kStartRequest)) << "set before the start";
    EXPECT_TRUE(fs::exists(JournalPath())) << "the driver's own value is kept until it is put back";

    ASSERT_NO_FATAL_FAILURE(StartMotor(kNotNow, false));
    EXPECT_TRUE(dialogs.TakenChoices().empty()) << "once per connection";
    Click(form->findChild<QPushButton*>("Button5"));  // closed normally: the driver's own value goes back
    EXPECT_EQ(Seen(kGuardPutBack), 1u) << sim->Stderr();
    EXPECT_FALSE(fs::exists(JournalPath()));

    // A new connection asks again; "don't ask again" is kept across runs.
    Click(form->findChild<QPushButton*>("Button5"));
    ASSERT_NO_FATAL_FAILURE(StartMotor(kNeverAsk));
    EXPECT_EQ(dialogs.TakenChoices().size(), 1u);
    EXPECT_EQ(Seen(kGuardSet), 1u);
    Click(form->findChild<QPushButton*>("Button4"));
    ASSERT_TRUE(SimGets(kNormalStop));
    CloseWindow();
    EXPECT_EQ(veltro9::ReadParaset(objects.context.paraset).linkGuardNeverAsk, 1);
}

// Kept alive by the automatic update, then by the window's own quiet reads, the driver's
// link-loss stop fires only once the window has gone silent; the journal it left puts R80 back.
TEST_F(MotorSafety, TheLinkLossStopFiresOnlyWhenTheWindowIsGoneAndRecoverPutsItsValueBack) {
    const std::string truth = (work.path() + "/truth.csv").toStdString();
    ASSERT_NO_FATAL_FAILURE(StartVerbose({Opt(veltro9::sim::kOptTruth), truth}));
    const std::string before = (work.path() + "/before.ini").toStdString();
    Click(form->findChild<QPushButton*>("Button5"));  // the CLI takes the line for its backup
    ASSERT_EQ(RunCli({"backup", before, "--port", sim->Path()}).status, 0);
    Click(form->findChild<QPushButton*>("Button5"));
    ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    ASSERT_NO_FATAL_FAILURE(StartMotor(kSetGuard));
    const auto turning = [&] {
        const auto rows = veltro9::sim::test::ReadTruth(truth);
        return !rows.empty() && rows.back().target == 500;
    };
    Settle(kQuietMs);
    EXPECT_TRUE(turning()) << "kept alive by the automatic update";
    Click(form->findChild<QCheckBox*>("CheckBox1"));
    ASSERT_FALSE(form->findChild<QCheckBox*>("CheckBox1")->isChecked());
    Settle(kQuietMs);
    EXPECT_TRUE(turning()) << "kept alive by the window's quiet reads";

    library.Close(objects.usart.Port);  // the window falls silent without closing its port
    EXPECT_TRUE(WaitUntil([&] { return !turning(); })) << "the driver braked on its own";
    form.reset();
    ASSERT_TRUE(fs::exists(JournalPath()));
    const auto recover = RunCli({"recover", JournalPath(), "--port", sim->Path()});
    EXPECT_EQ(recover.status, 0) << recover.out << recover.err;
    const auto diff = RunCli({"diff", before, "--with-link", "--port", sim->Path()});
    EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
    veltro9::sim::test::Master master(sim->Path());
    EXPECT_EQ(master.Read(11, 1), std::vector<uint16_t>{10}) << "the link-loss fault";
}

// A window that went while it had the driver changed leaves its journal; the next one offers to
// put the words back, does, reads them back and removes the journal.
TEST_F(MotorSafety, TheNextWindowPutsBackWhatAJournalHolds) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    CloseWindow();
    const std::string before = (work.path() + "/before.ini").toStdString();
    ASSERT_EQ(RunCli({"backup", before, "--port", sim->Path()}).status, 0);
    {
        veltro9::sim::test::Master master(sim->Path());
        ChangeJournal killed(JournalPath());
        ASSERT_EQ(killed.Begin({sim->Path(), 1, "tuning", JournalTimeStampNow(), {{74, master.Read(74, 4)}, {80, {0}}}}),
                  "");
        ASSERT_TRUE(master.Write(80, 1));
        ASSERT_TRUE(master.Write(74, std::vector<uint16_t>{0, 0x2000, 0, 0x0100}));
    }
    ASSERT_EQ(RunCli({"diff", before, "--with-link", "--port", sim->Path()}).status, kDiffers);

    form = std::make_unique<Tmainform>(objects.context, dialogs);
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(JournalPath()); })) << ::testing::PrintToString(Lines(dialogs.Taken()));
    const auto choices = dialogs.TakenChoices();
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_TRUE(choices[0].text.contains(QString::fromStdString("tuning on " + sim->Path() + ", address 1")))
        << choices[0].text.toStdString();
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 提示：原值已写回并回读一致。"});
    Click(form->findChild<QPushButton*>("Button5"));  // the CLI takes the line
    const auto diff = RunCli({"diff", before, "--with-link", "--port", sim->Path()});
    EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
}

// A write-all puts the driver's own words into the journal before it writes anything, without
// showing them on the pages, and removes the journal at its end.
TEST_F(MotorSafety, WriteAllKeepsTheDriversOwnWordsInTheJournalWhileItRuns) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kFaultDelay), "40"}));
    const std::string before = (work.path() + "/before.ini").toStdString();
    const std::string other = (work.path() + "/other.ini").toStdString();
    ASSERT_EQ(RunCli({"backup", before, "--port", sim->Path()}).status, 0);
    std::vector<uint16_t> ownPid;
    {
        veltro9::sim::test::Master master(sim->Path());
        ownPid = master.Read(74, 6);
    }
    ASSERT_EQ(ownPid.size(), 6u);
    IniFile file(before);
    file.WriteInteger("PID_PARA", "speed_pi_i_l", 1000);
    file.SaveAs(other);
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    SettleAtRest();
    ASSERT_EQ(form->LoadBackupFile(QString::fromStdString(other)), 0);
    const QString shownKi = form->findChild<QLineEdit*>("Edit30")->text();
    dialogs.Taken();
    form->findChild<QAction*>("N7")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(JournalPath()); })) << ::testing::PrintToString(Lines(dialogs.Taken()));
    const PendingJournal pending = ChangeJournal(JournalPath()).Pending();
    ASSERT_TRUE(pending.entry) << pending.error;
    EXPECT_EQ(pending.entry->operation, "写入全部参数");
    EXPECT_EQ(pending.entry->slave, 1);
    const auto pid = std::find_if(pending.entry->runs.begin(), pending.entry->runs.end(),
                                  [](const RegisterRun& run) { return run.first == 74; });
    ASSERT_NE(pid, pending.entry->runs.end());
    EXPECT_EQ(pid->words, ownPid) << "the driver's own gains, not the file's";
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit30")->text(), shownKi) << "the page keeps what is to be written";

    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; }));
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 提示：全部参数写入成功，回读一致！"});
    EXPECT_FALSE(fs::exists(JournalPath()));
    Click(form->findChild<QPushButton*>("Button5"));  // the CLI takes the line
    EXPECT_EQ(RunCli({"diff", other, "--port", sim->Path()}).status, 0);
}

}  // namespace
}  // namespace veltro9::e2e
