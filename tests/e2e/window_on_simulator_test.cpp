// The main window against veltro9-sim: the port, the automatic status read, manual reads and
// what the driver makes of them, the write acknowledgement, the adapter pulled out.

#include <QEventLoop>
#include <QTimer>
#include <signal.h>

#include <algorithm>

#include "window_on_simulator.h"

namespace {

using namespace veltro9::e2e;
using veltro9::COMMUNICATION;

// R22 lies inside the status block of 16 registers from R8 (R8 to R23), so both the automatic
// status read and the read by Button8 deliver it.
constexpr uint16_t kSupplyRegister = 22;
// Must stay the number in kSupplyVolts, which StartSimulator hands to the simulator; change the
// two together.
constexpr uint16_t kSupplyValue = 36;
// R0 is the first of the three registers that Button7 asks for. The tests that reject a reply
// expect it still to be 0, so a stored 9 would give a wrongly accepted reply away.
constexpr uint16_t kDeviceIdRegister = 0;
constexpr uint16_t kSimDeviceId = 9;  // the simulator's default R0

// R40 to R57. The same numbers stand as 00 28 and 00 12 in kMotorRead and kMotorWriteAckStart, so
// a change here must be made there too.
constexpr uint16_t kMotorBlockStart = 40, kMotorBlockCount = 18;

// Frames are written as the window shows them: two hex digits and a blank per byte, the last byte
// included. The trailing blank matters wherever the whole text is compared. The last two bytes are
// the Modbus CRC.
constexpr char kMotorRead[] = "01 03 00 28 00 12 45 CF ";
// Start 00 08 and count 00 10: 16 registers from R8.
constexpr char kStatusRead[] = "01 03 00 08 00 10 C5 C4 ";
// Address 0 is the Modbus broadcast, which no slave answers; the rest asks for three registers
// from R0.
constexpr char kBroadcastInfoRead[] = "00 03 00 00 00 03 04 1A ";
// The third byte counts data bytes: 18 registers of 2 bytes make 36, hex 24.
constexpr char kMotorReplyStart[] = "01 03 24 ";  // 18 registers
constexpr char kStatusReplyStart[] = "01 03 20 ";  // 16 registers
// 3 bytes of head, 32 of data and 2 of CRC make 37, hence 111 characters.
constexpr int kStatusReplyChars = 37 * 3;          // two digits and a blank per byte
// 83 is function 03 with the top bit set, which marks an exception, and 02 is its code; both
// follow from the "3:2" given to the simulator.
constexpr char kInfoExceptionReply[] = "01 83 02 C0 F1 ";
constexpr char kInfoReply[] = "01 03 06 00 09 01 02 0B B8 5A 0A ";  // device 9, V1.02, 30.00 A
// The answer to function 10 repeats only the start and the count, so it carries no register
// values; the CRC is left off because this is compared as a beginning.
constexpr char kMotorWriteAckStart[] = "01 10 00 28 00 12 ";

// ---- the port as the operator opens and closes it

TEST_F(WindowOnSimulator, OpensClosesAndReopensThePort) {
    // An ASSERT inside a helper leaves only that helper. The wrapper carries the failure up and
    // ends the test, so that later steps do not run on a port or a process that is not there.
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), "") << "the motor control page has nothing to read";
    // The same button opens and closes; its caption tells which of the two the next click does.
    Click(form->findChild<QPushButton*>("Button5"));
    EXPECT_EQ(form->findChild<QPushButton*>("Button5")->text(), "打开串口");
    EXPECT_EQ(objects.usart.PortOpen.load(), 0);

    // The simulator has kept running, so this opens the same device name a second time.
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    EXPECT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }))
        << "no reply after reopening";
    // Read straight after the echo appears, so the test relies on the registers being stored by
    // the time Edit2 shows the reply.
    EXPECT_EQ(objects.registerImage.Get(kDeviceIdRegister), kSimDeviceId);
    EXPECT_TRUE(dialogs.Taken().empty());
}

// An adapter that gives back each request before its reply: the copy is skipped, the reply read.
TEST_F(WindowOnSimulator, AnAdapterThatEchoesTheRequestStillGetsTheReplies) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kFaultEcho)}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    // Two reads, because one could not show that the notice is given once while the skipping goes
    // on for each request.
    for (int read = 0; read < 2; ++read) {
        // The wait below only looks for some text, so the first reply left standing would satisfy
        // the second round at once.
        form->findChild<QLineEdit*>("Edit2")->clear();
        ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
        EXPECT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }))
            << "read " << read;
    }
    EXPECT_EQ(objects.registerImage.Get(kDeviceIdRegister), kSimDeviceId);
    // One copy skipped per read, against a single box and a single log line below.
    EXPECT_EQ(objects.communication.EchoesSkipped.load(), 2u);
    EXPECT_EQ(Lines(dialogs.Taken()),
              std::vector<std::string>{"box 提示：串口适配器把发出的请求也送回接收端（半双工 RS-485 适配器的接收未关闭）；"
                                       "回显已跳过，通讯照常进行。"})
        << "said once in the window";
    form->Traffic().TakeRecorded();
    size_t said = 0;
    for (const TrafficLine& line : form->Traffic().Lines())
        if (line.Meaning() == "适配器回显所发的请求，回显已跳过") ++said;
    EXPECT_EQ(said, 1u) << "the traffic log says once that the adapter echoes";
}

// Both line settings are changed on an open port, and one read afterwards shows that requests
// still leave and replies still arrive.
TEST_F(WindowOnSimulator, LineChangedWhileOpenKeepsTheLinkWorking) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    // The operator picks the next baud rate and then a parity with the keyboard.
    form->findChild<DropDownComboBox*>("ComboBox2")->setFocus();
    QTest::keyClick(form->findChild<DropDownComboBox*>("ComboBox2"), Qt::Key_Down);
    form->findChild<DropDownComboBox*>("ComboBox5")->setFocus();
    QTest::keyClick(form->findChild<DropDownComboBox*>("ComboBox5"), Qt::Key_Down);
    // The captions are pinned before the codes, so that a changed list order fails here and not as
    // a puzzling wrong code below.
    ASSERT_EQ(form->findChild<DropDownComboBox*>("ComboBox2")->currentText(), "19200");
    ASSERT_EQ(form->findChild<DropDownComboBox*>("ComboBox5")->currentText(), "偶+1停止位");
    EXPECT_EQ(objects.usart.BaudCode, 13);
    EXPECT_EQ(objects.usart.LineMode(), 11u);

    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    EXPECT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }))
        << "no reply after the change";
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

// No simulator is started here, so sim stays null and TearDown skips its look at the simulator's
// stderr.
TEST_F(WindowOnSimulator, OpeningAMissingDeviceSaysSoOnce) {
    // The directory was made for this test alone, so nothing of that name can exist in it.
    TypePortName(work.path().toStdString() + "/no-such-tty");
    Click(form->findChild<QPushButton*>("Button5"));
    // A fixed wait, because a second message would need time to turn up before the list is
    // compared.
    Settle(200);
    // The first word of a recorded line tells how the text was shown: "message" here, "box" in the
    // time-out and acknowledgement tests.
    EXPECT_EQ(Lines(dialogs.Taken()),
              std::vector<std::string>{"message 串口打开失败，请检查串口是否存在或已经被占用！"});
    EXPECT_EQ(objects.usart.PortOpen.load(), 0);
    EXPECT_EQ(form->findChild<QPushButton*>("Button5")->text(), "打开串口");
}

TEST_F(WindowOnSimulator, OpeningOnTheMotorPageReadsItsBlock) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    // The page is changed while the port is still closed, so the read seen afterwards comes from
    // opening the port and not from entering the page.
    form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>("TabSheet2"));
    ASSERT_TRUE(form->findChild<QCheckBox*>("CheckBox3")->isChecked());
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    // Checked without a wait: the request must already have been sent when the click on the open
    // button returns.
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), kMotorRead);
    EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text().startsWith(kMotorReplyStart); }))
        << form->findChild<QLineEdit*>("Edit2")->text().toStdString();
}

// ---- the automatic status read

TEST_F(WindowOnSimulator, AutomaticStatusReadKeepsTheRegistersComing) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    // More than one round, since a single reply would not show that the reads repeat.
    for (int reply = 0; reply < 3; ++reply) {
        // Cleared each time so that every echo shows a fresh reply.
        form->findChild<QLineEdit*>("Edit2")->clear();
        ASSERT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }))
            << "reply " << reply;
        EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), kStatusRead);
        // A full-length echo means the whole frame was shown; a beginning that matches would also
        // fit a frame cut short.
        EXPECT_EQ(form->findChild<QLineEdit*>("Edit2")->text().size(), kStatusReplyChars)
            << form->findChild<QLineEdit*>("Edit2")->text().toStdString();
        EXPECT_TRUE(form->findChild<QLineEdit*>("Edit2")->text().startsWith(kStatusReplyStart));
    }
    // R22 is the 15th register of the block: (22 - 8) * 2 = 28 data bytes precede it, so its value
    // stands 31 bytes into the frame. An offset wrong by one register would miss the 36.
    EXPECT_EQ(objects.registerImage.Get(kSupplyRegister), kSupplyValue);
    EXPECT_TRUE(dialogs.Taken().empty());
}

TEST_F(WindowOnSimulator, SilentDriverInterruptsTheStatusQuietlyAndReadsGoOn) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kFaultSilent)}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    for (int interruption = 0; interruption < 2; ++interruption) {
        // Label and request are cleared in each round, so that the second pass needs a new read
        // and a new interruption and cannot pass on what the first left behind.
        form->findChild<QLabel*>("Label47")->clear();
        form->findChild<QLineEdit*>("Edit1")->clear();
        ASSERT_TRUE(WaitUntil([&] { return form->findChild<QLabel*>("Label47")->text() == "通信中断"; }))
            << "interruption " << interruption;
        EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), kStatusRead) << "no automatic read went out";
    }
    // An automatic read that gets no answer shows only in the label; a manual one brings up a box,
    // as the next test expects.
    EXPECT_TRUE(dialogs.Taken().empty());
}

// ---- manual reads and what the driver makes of them

TEST_F(WindowOnSimulator, ManualReadWithoutReplyTimesOutExactlyOnce) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kFaultSilent)}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; }));
    // The wait above ends at the first box. Staying until the window is at rest gives a second one
    // the time to appear, which is what "exactly once" depends on.
    SettleAtRest();
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 警告：通信超时！"});
    EXPECT_TRUE(MasterFree());
}

TEST_F(WindowOnSimulator, BroadcastsFreeTheMasterWithoutTimeOutOrAnnouncement) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    form->findChild<QLineEdit*>("Edit52")->setFocus();
    // Selecting the old address makes the typed 0 replace it instead of being added to it.
    form->findChild<QLineEdit*>("Edit52")->selectAll();
    QTest::keyClicks(form->findChild<QLineEdit*>("Edit52"), "0");
    form->findChild<QPushButton*>("Button7")->setFocus();  // leaving the field takes the address
    ASSERT_EQ(objects.communication.DeviceAddress.load(), 0);

    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), kBroadcastInfoRead);
    // No reply will come, so Busy can only fall because the master releases a broadcast by itself.
    EXPECT_TRUE(WaitUntil([&] { return objects.communication.Busy.load() == 0; }));

    // A broadcast parameter write: no acknowledgement comes, its window closes with the release.
    ASSERT_EQ(objects.communication.BeginParameterWrite(), COMMUNICATION::Gate::Free);
    // The write follows BeginParameterWrite, the order a write handler uses; without that call no
    // announcement window would be open to be closed.
    ASSERT_FALSE(objects.communication.SendWriteRegisters(kMotorBlockStart, kMotorBlockCount).empty());
    // A free master needs more than the end of the request: the write window must have closed as
    // well.
    EXPECT_TRUE(WaitUntil([&] { return MasterFree(); }));
    SettleAtRest();
    EXPECT_TRUE(dialogs.Taken().empty());
    EXPECT_TRUE(MasterFree());
}

TEST_F(WindowOnSimulator, ReplyInPiecesIsCutOnce) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kFaultSplit), "5"}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    int echoes = 0;
    // Counts changes of the text, not replies: showing the first piece and then the whole would
    // count twice. The same text set again does not emit textChanged, so this guards against
    // partial echoes only.
    QObject::connect(form->findChild<QLineEdit*>("Edit2"), &QLineEdit::textChanged, [&] { ++echoes; });
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button8")));
    ASSERT_TRUE(WaitUntil([&] { return echoes > 0; }));
    SettleAtRest();
    EXPECT_EQ(echoes, 1);
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit2")->text().size(), kStatusReplyChars);
    // The value comes from near the end of the frame, so it also shows that the later pieces were
    // joined in the right place.
    EXPECT_EQ(objects.registerImage.Get(kSupplyRegister), kSupplyValue);
    EXPECT_TRUE(dialogs.Taken().empty());
}

TEST_F(WindowOnSimulator, CorruptedReplyIsReportedAndNotShown) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kFaultCorruptCrc), "100"}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    // A marker instead of an empty field: it reveals a rejected reply that was shown as well as
    // one that merely cleared the field.
    form->findChild<QLineEdit*>("Edit2")->setText("before");
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; }));
    SettleAtRest();
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 警告：通信数据检测错误！"});
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit2")->text(), "before");
    // Still the untouched 0; the simulator's own value would be 9.
    EXPECT_EQ(objects.registerImage.Get(kDeviceIdRegister), 0);
}

TEST_F(WindowOnSimulator, ExceptionReplyIsReportedThenEchoed) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kFaultException), "3:2"}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    // This start value keeps "no box came up" apart from "the box came up and the echo was empty".
    QString echoWhileBoxUp = "not shown";
    // The hook runs while the box is up, so it records what the operator would see behind it at
    // that moment.
    dialogs.whileBoxIsUp = [&] { echoWhileBoxUp = form->findChild<QLineEdit*>("Edit2")->text(); };
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    ASSERT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }));
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 警告：设备回复错误！"});
    EXPECT_EQ(echoWhileBoxUp, "") << "the echo must come after the message";
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit2")->text(), kInfoExceptionReply);
    EXPECT_EQ(objects.registerImage.Get(kDeviceIdRegister), 0);
}

// Nests a second exchange inside the handling of the first: the hook sends a write from within the
// error box and waits there for its answer. Afterwards the first reply must be echoed whole, with
// its error reported once.
TEST_F(WindowOnSimulator, ReplyArrivingWhileAnotherIsReportedLeavesThatOneAlone) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kFaultException), "3:2"}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    bool secondReplyCame = false;
    // The flag lives in the lambda, so a later box, such as the one announcing the write, does not
    // start yet another write from within itself.
    dialogs.whileBoxIsUp = [&, first = true]() mutable {
        if (!first) return;
        first = false;
        // The box has no owner: the operator can start a write while it is up, and its answer
        // arrives while the first reply is still being processed.
        ASSERT_EQ(objects.communication.BeginParameterWrite(), COMMUNICATION::Gate::Free);
        // A failed ASSERT here leaves only the lambda; secondReplyCame then stays false and the
        // check after the read ends the test.
        ASSERT_FALSE(objects.communication.SendWriteRegisters(kMotorBlockStart, kMotorBlockCount).empty());
        // The wait keeps the event loop turning inside the box, so the second answer can be
        // received and handled before the first call goes on.
        secondReplyCame = WaitUntil([&] { return objects.communication.Busy.load() == 0; });
    };
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    ASSERT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }));
    SettleAtRest();
    ASSERT_TRUE(secondReplyCame);
    // The exception frame, not the write's acknowledgement: the bytes of the first reply must not
    // have been replaced while its box was up.
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit2")->text(), kInfoExceptionReply);
    const auto lines = Lines(dialogs.Taken());
    // Only the error line is counted, because the write may add an announcement of its own to the
    // list.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "box 警告：设备回复错误！"), 1)
        << ::testing::PrintToString(lines);
}

// The gap of 1500 ms is longer than the 1 s time-out, so the time-out is reported between the two
// pieces and the frame becomes complete only after it.
TEST_F(WindowOnSimulator, ReplyCompletedAfterItsTimeOutIsStillProcessed) {
    // The first piece comes at once, the rest well after the time-out: the held bytes survive it.
    ASSERT_NO_FATAL_FAILURE(StartSimulator(
        {Opt(veltro9::sim::kFaultSplit), "5", Opt(veltro9::sim::kFaultSplitGap), "1500"}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    ASSERT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }));
    // One box in all: the late reply is taken in without a further message, and it does not take
    // back the time-out already shown.
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 警告：通信超时！"});
    EXPECT_EQ(objects.registerImage.Get(kDeviceIdRegister), kSimDeviceId);
    EXPECT_TRUE(MasterFree());
}

// A reply that never completes costs its own request only: the next request's reply is processed.
struct UnfinishedReplyRow {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the other rows.
    const char* name;
    Args args;  // every second reply is spoiled
};

// GoogleTest finds this by the type of its argument and prints the row's name instead of its raw
// bytes.
void PrintTo(const UnfinishedReplyRow& row, std::ostream* out) { *out << row.name; }

class UnfinishedReply : public WindowOnSimulator, public ::testing::WithParamInterface<UnfinishedReplyRow> {};

// Three reads against a simulator that spoils every second reply: good, spoiled, good. The third
// succeeds only if what was held from the second no longer stands in front of it.
TEST_P(UnfinishedReply, CostsOnlyItsOwnRequest) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator(GetParam().args));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    // The complete frame is awaited, so the first reply is known to be finished before the read
    // that will be spoiled.
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text() == kInfoReply; }));
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));  // answered by the spoiled frame
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; }));
    // The first good reply still stands here and is identical to the one expected next; left in
    // place, it would end the wait at once.
    form->findChild<QLineEdit*>("Edit2")->clear();
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text() == kInfoReply; }))
        << "the reply after the spoiled one was lost";
    SettleAtRest();
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 警告：通信超时！"});
    EXPECT_TRUE(MasterFree());
}

// Both rows leave the master waiting for bytes that never come, so each ends in one time-out.
const UnfinishedReplyRow kUnfinishedReplies[] = {
    {"ByteCountTooLarge", {Opt(veltro9::sim::kFaultWrongByteCount), "50"}},
    {"HalfAFrameThenSilence", {Opt(veltro9::sim::kFaultHalfFrame), "50"}},
};
INSTANTIATE_TEST_SUITE_P(Line, UnfinishedReply, ::testing::ValuesIn(kUnfinishedReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// While random bytes pour in the window keeps working, and once they stop the next read works.
TEST_F(WindowOnSimulator, AfterAFloodTheNextReadWorks) {
    // The verbose option is given because the test follows the flood through the simulator's
    // stderr.
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kFaultFlood), "3", Opt(veltro9::sim::kOptVerbose)}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));  // answered by the flood
    // Three times the usual patience, 45 s, as the flood has to run its course first.
    ASSERT_TRUE(WaitUntil([&] { return sim->Stderr().find("flood: over") != std::string::npos; }, 3 * kPatienceMs));
    ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));
    SettleAtRest();
    // Taking the list also empties it, so the last check sees only what the final read causes. It
    // comes after the settling, or a late message from the flood would be counted against that
    // read.
    dialogs.Taken();  // whatever the random bytes amounted to
    form->findChild<QLineEdit*>("Edit2")->clear();
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    EXPECT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text() == kInfoReply; }));
    EXPECT_EQ(objects.registerImage.Get(kDeviceIdRegister), kSimDeviceId);
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
}

// Bytes that cannot start a reply end the request at once; the master stays usable.
struct StrayBytesRow {
    const char* name;
    Args args;
    // Noise and the reply behind it may come in one read (both dropped) or in two (the reply is
    // cut on its own); bytes from another slave are never processed.
    bool replyNeverProcessed;
};

void PrintTo(const StrayBytesRow& row, std::ostream* out) { *out << row.name; }

class StrayBytes : public WindowOnSimulator, public ::testing::WithParamInterface<StrayBytesRow> {};

TEST_P(StrayBytes, EndTheRequestSilently) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator(GetParam().args));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    // The second request shows that the first did not leave the master locked.
    for (int request = 0; request < 2; ++request) {
        ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
        EXPECT_TRUE(WaitUntil([&] { return objects.communication.Busy.load() == 0; }))
            << "request " << request;
        // Lets a reply that trails behind the noise be handled before the next request goes out.
        SettleAtRest();
    }
    EXPECT_TRUE(dialogs.Taken().empty());
    // For the noise row either outcome is allowed, so the echo is checked only where no reply may
    // get through.
    if (GetParam().replyNeverProcessed) {
        EXPECT_EQ(form->findChild<QLineEdit*>("Edit2")->text(), "");
    }
    EXPECT_TRUE(MasterFree());
}

const StrayBytesRow kStrayBytes[] = {
    {"NoiseBeforeTheReply", {Opt(veltro9::sim::kFaultNoise), "4"}, false},
    {"ReplyFromAnotherSlave", {Opt(veltro9::sim::kFaultWrongAddress), "2"}, true},
};
INSTANTIATE_TEST_SUITE_P(Line, StrayBytes, ::testing::ValuesIn(kStrayBytes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a parameter write's acknowledgement

TEST_F(WindowOnSimulator, WriteAcknowledgementIsAnnouncedOnceAndHoldsReadsBack) {
    // With the timer stopped, the acknowledgement and the closing of the write window can be seen
    // apart: the first must not bring about the second.
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    // Entering the motor page reads its block, which the write then sends back unchanged.
    form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>("TabSheet2"));
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text().startsWith(kMotorReplyStart); }));
    // The page's own read must be over before the timer is stopped, or the write could not begin.
    ASSERT_TRUE(WaitUntil([&] { return MasterFree(); }));

    // Ticks held back: the announcement window stays open until they run again.
    form->Timer1->stop();
    // What a write handler does: open the announcement window, then send the block.
    ASSERT_EQ(objects.communication.BeginParameterWrite(), COMMUNICATION::Gate::Free);
    ASSERT_FALSE(objects.communication.SendWriteRegisters(kMotorBlockStart, kMotorBlockCount).empty());
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Count() > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<QLineEdit*>("Edit2")->text().startsWith(kMotorWriteAckStart); }))
        << form->findChild<QLineEdit*>("Edit2")->text().toStdString();

    // Acknowledged, yet a read is refused silently while the window is open.
    form->findChild<QLineEdit*>("Edit1")->clear();
    // A plain click and not PressRead, which would wait for a free master and fail when no request
    // leaves.
    Click(form->findChild<QPushButton*>("Button7"));
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), "");
    form->Timer1->start();
    // PressRead waits for the master, so this passes only if the restarted ticks close the window.
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    SettleAtRest();
    // One announcement for the one write; neither the refused click nor the read after it adds a
    // message.
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 提示：设置成功！"});
}

// ---- a write stopped by a field that does not convert

struct StoppedWriteRow {
    // Used as the end of the test's name, under the same rules as in the other rows.
    const char* name;
    const char* page;  // the controls by their names
    const char* field;
    // Read as UTF-8 and set in the field directly, without passing through the keyboard.
    const char* text;
    const char* button;
};
void PrintTo(const StoppedWriteRow& row, std::ostream* out) { *out << row.name; }

class StoppedWrite : public WindowOnSimulator, public ::testing::WithParamInterface<StoppedWriteRow> {};

// With "自动更新" off nothing else wakes the tick: the write's window must close by itself, and
// the stop pressed after it goes out.
TEST_P(StoppedWrite, HoldsRequestsBackOnlyForItsWindowAndTheStopGoesOut) {
    const StoppedWriteRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kOptVerbose)}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_FALSE(form->findChild<QCheckBox*>("CheckBox1")->isChecked());
    form->findChild<QTabWidget*>("PageControl1")
        ->setCurrentWidget(form->findChild<QWidget*>(row.page));  // entering the page reads it
    // Two conditions, because the master may be free before the page's read has left; the echo
    // shows that it was answered.
    ASSERT_TRUE(WaitUntil([&] { return MasterFree() && !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }));
    form->findChild<QLineEdit*>(row.field)->setText(QString::fromUtf8(row.text));
    form->findChild<QLineEdit*>("Edit1")->clear();
    Click(form->findChild<QPushButton*>(row.button));
    // Only the number of messages is checked, as the wording depends on the field. Taking them
    // here also leaves the list empty for the last check.
    EXPECT_EQ(dialogs.Taken().size(), 1u) << "the field's message";
    // Back to the page that reads nothing on entry, so an entry in Edit1 could come only from the
    // write or the stop.
    form->findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form->findChild<QWidget*>("TabSheet1"));
    Click(form->findChild<QPushButton*>("Button4"));
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), "")
        << "a write holds requests back for its window, sent or not";

    ASSERT_TRUE(WaitUntil([&] { return MasterFree(); })) << "the master stayed locked";
    Click(form->findChild<QPushButton*>("Button4"));
    // Function 06 writes a single register: address 00 20, which is R32, and value 0.
    EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), "01 06 00 20 00 00 88 00 ");
    // Edit1 shows what the window meant to send; the simulator's own record shows that it arrived.
    EXPECT_TRUE(WaitUntil([&] { return sim->Stderr().find("request: 01 06 00 20 00 00 88 00") != std::string::npos; }));
    EXPECT_TRUE(dialogs.Taken().empty());
}

// One text that is present but does not convert, and one that is empty.
const StoppedWriteRow kStoppedWrites[] = {
    {"DecimalCommaInKp", "TabSheet4", "Edit29", "0,5", "Button14"},
    {"EmptyRatedCurrent", "TabSheet2", "Edit6", "", "Button10"},
};
INSTANTIATE_TEST_SUITE_P(Fields, StoppedWrite, ::testing::ValuesIn(kStoppedWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the adapter pulled out, the window closed at a bad moment

TEST_F(WindowOnSimulator, UnpluggedAdapterIsSaidOnceAndAnotherCanBeOpened) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    // The link must have worked once before it is cut, so that the loss is that of a running
    // connection.
    ASSERT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }));
    // Started while the first still runs, so that it cannot take the first one's device name.
    veltro9::sim::test::SimProcess other({Opt(veltro9::sim::kOptSupplyVoltage), kSupplyVolts},
                                         work.path().toStdString());
    ASSERT_FALSE(other.Path().empty()) << other.Stderr();

    ::kill(sim->Pid(), SIGKILL);
    sim->Stop();  // reaps it
    EXPECT_TRUE(WaitUntil([&] { return objects.usart.PortOpen.load() == 0; })) << "the loss went unnoticed";
    EXPECT_EQ(form->findChild<QPushButton*>("Button5")->text(), "打开串口");
    // With the automatic update on, the window never counts as at rest, so this lasts the full
    // kQuietMs, long enough for a repeated message to show.
    SettleAtRest();  // the automatic update stays on with nothing to talk to
    EXPECT_EQ(Lines(dialogs.Taken()),
              std::vector<std::string>{"box 提示：串口设备已断开，插回后将自动重新打开。"});

    form->findChild<QLineEdit*>("Edit2")->clear();
    TypePortName(other.Path());
    Click(form->findChild<QPushButton*>("Button5"));
    ASSERT_EQ(objects.usart.PortOpen.load(), 1) << ::testing::PrintToString(Lines(dialogs.Taken()));
    // No button is pressed: the automatic update is still ticked and must start reading again by
    // itself.
    EXPECT_TRUE(WaitUntil([&] { return !form->findChild<QLineEdit*>("Edit2")->text().isEmpty(); }))
        << "no reply from the new driver";
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{});
    // The second simulator is a local object and ends with this function, before TearDown closes
    // the window; an open port would then see another lost device.
    form->findChild<QPushButton*>("Button5")->click();  // closed before the other simulator goes
}

TEST_F(WindowOnSimulator, ClosingWhileATimeOutBoxIsUpEndsTheWorker) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kFaultSilent)}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    bool boxWasUp = false;
    dialogs.whileBoxIsUp = [&] {
        boxWasUp = true;
        // A real box runs its own event loop until the operator answers; the window closes meanwhile.
        QEventLoop box;
        // The window is the timer's context, so the call is dropped if the window has gone before
        // it fires. At 50 ms it falls well inside the 300 ms for which the box stays up.
        QTimer::singleShot(50, form.get(), [&] { form->close(); });
        QTimer::singleShot(300, &box, &QEventLoop::quit);
        box.exec();
    };
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    // Both conditions are needed: a hidden window alone would not show that it was closed with the
    // box up.
    ASSERT_TRUE(WaitUntil([&] { return boxWasUp && !form->isVisible(); }));
    // Destroyed here and not in TearDown, so that the wait and the check below cover the time
    // after the window has gone.
    form.reset();
    Settle(200);
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 警告：通信超时！"});
}

TEST_F(WindowOnSimulator, ClosingWhileAReplyIsAwaitedReportsNothingLater) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({Opt(veltro9::sim::kFaultSilent)}));
    ASSERT_NO_FATAL_FAILURE(OpenSimulatorPort());
    ASSERT_NO_FATAL_FAILURE(CheckAutoUpdate());
    // Waits until an automatic read has let go of the master, so the request outstanding at the
    // close is the manual one, whose time-out would bring up a box.
    ASSERT_NO_FATAL_FAILURE(PressRead(form->findChild<QPushButton*>("Button7")));
    CloseWindow();
    // A fixed wait, since SettleAtRest looks at the window's timer and the window no longer
    // exists. 2500 ms is well past the 1 s time-out of the abandoned read.
    Settle(kQuietMs);
    EXPECT_TRUE(dialogs.Taken().empty());
}

}  // namespace
