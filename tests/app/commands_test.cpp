// The "设    置" buttons and the motor commands: what each sends, byte for byte, and what a
// closed port, a busy master and every kind of bad field text make of a click. The window is not
// shown: no worker and no timer run, so the test drives the 10 ms tick itself.

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qstring_printer.h"
#include "util/hex_bytes.h"
#include "window_probe.h"

namespace {

using veltro9::testing::WithCrc;
using Bytes = std::vector<uint8_t>;
using Handler = Tmainform::Handler;

constexpr int kWriteWindowTicks = 50;

std::string Hex(const Bytes& bytes) { return veltro9::FormatHexBytes(bytes.data(), uint16_t(bytes.size())); }

// A 0x10 request to address 1, built here from the Modbus layout, not by the master's builder.
Bytes WriteRequest(uint16_t start, const std::vector<uint16_t>& values) {
    Bytes frame = {0x01, 0x10, uint8_t(start >> 8), uint8_t(start), 0, uint8_t(values.size()),
                   uint8_t(values.size() * 2)};
    for (const uint16_t value : values) {
        frame.push_back(uint8_t(value >> 8));
        frame.push_back(uint8_t(value));
    }
    return WithCrc(frame);
}

// A field's setting: the text of an edit, the item of a combo box (-1 none), a check mark.
struct Setting {
    const char* control;
    const char* text;
    int item = -1;
};

// Every page filled with valid texts, so that one field at a time can be spoiled.
const std::vector<Setting> kMotorPage = {
    {"Edit6", "1.5"},  {"Edit12", "3000"}, {"Edit8", "-1"},    {"Edit4", "1000"},
    {"Edit14", "70000"}, {"Edit19", "20"}, {"Edit20", "30"},   {"Edit17", "4"},
    {"Edit37", "1,2,3,4,5,6"}, {"ComboBox8", nullptr, 1}, {"ComboBox9", nullptr, 2},
    {"ComboBox3", nullptr, -1}, {"ComboBox10", nullptr, 0}, {"Edit22", "0.53"}};
const std::vector<Setting> kSystemPage = {
    {"Edit28", "2000"}, {"Edit9", "655.36"}, {"Edit5", "100"}, {"Edit7", "3300"}, {"Edit11", "200"},
    {"Edit13", "3000"}, {"CheckBox2", nullptr, 1}, {"Edit54", "12"}, {"Edit10", "60"}};
const std::vector<Setting> kPidPage = {{"Edit29", "1"}, {"Edit30", "0.1"}, {"Edit21", "0"}};
const std::vector<Setting> kRs485Group = {
    {"Edit27", "5"}, {"Edit53", "2"}, {"ComboBox11", nullptr, 4}, {"ComboBox12", nullptr, -1}};
const std::vector<Setting> kCanGroup = {{"Edit15", "3"}, {"Edit16", "127"}, {"ComboBox4", nullptr, 13},
                                        {"ComboBox6", nullptr, 1}, {"ComboBox7", nullptr, 0}, {"Edit18", "1000"}};

class Commands : public veltro9::testing::WindowWithOpenPort {
protected:
    void Apply(const std::vector<Setting>& settings) {
        for (const Setting& setting : settings) {
            QWidget* control = form.findChild<QWidget*>(setting.control);
            ASSERT_NE(control, nullptr) << setting.control;
            if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(QString::fromUtf8(setting.text));
            if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setCurrentIndex(setting.item);
            if (auto* check = qobject_cast<QCheckBox*>(control)) check->setChecked(setting.item == 1);
        }
    }
    // The driver's answer, cut and processed.
    void Answer(const Bytes& bytes) {
        Arrive(bytes);
        Process();
    }
};

// ---- each page's write, byte for byte

struct PageWriteRow {
    const char* name;
    Handler button;
    std::vector<Setting> settings;
    uint16_t start;
    std::vector<uint16_t> registers;  // as sent, in address order
};
void PrintTo(const PageWriteRow& row, std::ostream* out) { *out << row.name; }

const PageWriteRow kPageWrites[] = {
    {"Motor", &Tmainform::Button10Click, kMotorPage, 40,
     {150, 0, 3000, 65535, 65535, 4, 513, 1027, 1541, 1, 65535, 1000, 4464, 20, 30, 2, 0, 52}},
    // Each range: the left field is the lower bound, sent at the higher address.
    {"System", &Tmainform::Button12Click, kSystemPage, 64, {2000, 0, 3300, 100, 3000, 200, 60, 12, 1}},
    {"Pid", &Tmainform::Button14Click, kPidPage, 74, {0, 32768, 0, 3276, 0, 0}},
    {"Rs485", &Tmainform::Button3Click, kRs485Group, 80, {5, 2, 4, 65535}},
    {"Can", &Tmainform::Button15Click, kCanGroup, 84, {1, 127, 13, 0, 1000, 3}},
};

class PageWrite : public Commands, public ::testing::WithParamInterface<PageWriteRow> {};

TEST_P(PageWrite, SendsTheWholeBlockEncodedAndOpensTheWriteWindow) {
    ASSERT_NO_FATAL_FAILURE(Apply(GetParam().settings));
    Run(GetParam().button);
    const Bytes expected = WriteRequest(GetParam().start, GetParam().registers);
    EXPECT_EQ(library.Written(), std::vector<Bytes>{expected});
    EXPECT_EQ(form.Edit1->text().toStdString(), Hex(expected));
    for (size_t i = 0; i < GetParam().registers.size(); ++i)
        EXPECT_EQ(objects.registerImage.Get(GetParam().start + i), GetParam().registers[i]);
    EXPECT_EQ(objects.communication.WritePending.load(), 1);
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, PageWrite, ::testing::ValuesIn(kPageWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, PidExampleGoesOutAsItsBytes) {
    ASSERT_NO_FATAL_FAILURE(Apply(kPidPage));
    Run(&Tmainform::Button14Click);
    EXPECT_EQ(form.Edit1->text(), "01 10 00 4A 00 06 0C 00 00 80 00 00 00 0C CC 00 00 00 00 AA B4 ");
}

// An invalid phase text keeps what registers 46..48 held; the block still goes out.
TEST_F(Commands, InvalidPhaseDigitsKeepThePhaseRegisters) {
    for (uint16_t i = 0; i < 3; ++i) objects.registerImage.Set(46 + i, uint16_t(0x0102 + 0x0202 * i));
    ASSERT_NO_FATAL_FAILURE(Apply(kMotorPage));
    form.Edit37->setText("1,2,3,4,5,5");
    Run(&Tmainform::Button10Click);
    ASSERT_EQ(library.Written().size(), 1u);
    EXPECT_EQ(objects.registerImage.Get(46), 0x0102);
    EXPECT_EQ(objects.registerImage.Get(47), 0x0304);
    EXPECT_EQ(objects.registerImage.Get(48), 0x0506);
    EXPECT_TRUE(Messages().empty());
}

// ---- motor commands

struct MotorCommandRow {
    const char* name;
    Handler button;
    const char* target;  // Edit3
    int stopMode;        // RadioGroup2
    const char* sent;
};
void PrintTo(const MotorCommandRow& row, std::ostream* out) { *out << row.name; }

const MotorCommandRow kMotorCommands[] = {
    {"Start200", &Tmainform::Button1Click, "200", 0, "01 10 00 21 00 02 04 00 00 00 C8 31 ED "},
    {"NormalStop", &Tmainform::Button4Click, "", 0, "01 06 00 20 00 00 88 00 "},
    {"EmergencyStop", &Tmainform::Button4Click, "", 1, "01 06 00 20 00 01 49 C0 "},
    {"FreeStop", &Tmainform::Button4Click, "", 2, "01 06 00 20 00 02 09 C1 "},
    {"LearningStart", &Tmainform::Button16Click, "", 0, "01 06 00 23 00 01 B9 C0 "},
    {"LearningStop", &Tmainform::Button17Click, "", 0, "01 06 00 23 00 00 78 00 "},
};

class MotorCommand : public Commands, public ::testing::WithParamInterface<MotorCommandRow> {};

TEST_P(MotorCommand, SendsItsRequestWithoutAWriteWindowOrAnnouncement) {
    form.Edit3->setText(QString::fromUtf8(GetParam().target));
    form.SetRadioGroup2ItemIndex(GetParam().stopMode);
    Run(GetParam().button);
    ASSERT_EQ(library.Written().size(), 1u);
    const Bytes sent = library.Written()[0];
    EXPECT_EQ(Hex(sent), GetParam().sent);
    EXPECT_EQ(form.Edit1->text().toStdString(), Hex(sent));
    EXPECT_EQ(objects.communication.WritePending.load(), 0);
    // The driver echoes the command: only the hex echo follows, no "设置成功！".
    Bytes echo(sent.begin(), sent.begin() + 6);
    Answer(WithCrc(echo));
    EXPECT_EQ(form.Edit2->text().toStdString(), Hex(WithCrc(echo)));
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, MotorCommand, ::testing::ValuesIn(kMotorCommands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, RunTargetIsOneSigned32BitValueOverTwoRegisters) {
    const std::pair<const char*, std::pair<uint16_t, uint16_t>> targets[] = {
        {"200", {0, 200}}, {"-200", {65535, 65336}}, {"70000", {1, 4464}}};
    for (const auto& [text, registers] : targets) {
        form.Edit3->setText(text);
        Run(&Tmainform::Button1Click);
        EXPECT_EQ(objects.registerImage.Get(33), registers.first) << text;
        EXPECT_EQ(objects.registerImage.Get(34), registers.second) << text;
        objects.communication.Busy = 0;
    }
    EXPECT_EQ(library.Written().size(), 3u);
}

// ---- a closed port, a busy master, the write window

const Handler kAllSenders[] = {&Tmainform::Button10Click, &Tmainform::Button12Click, &Tmainform::Button14Click,
                               &Tmainform::Button3Click,  &Tmainform::Button15Click, &Tmainform::Button1Click,
                               &Tmainform::Button4Click,  &Tmainform::Button16Click, &Tmainform::Button17Click};

// The port test comes first: empty fields do not get as far as their conversion.
TEST_F(Commands, ClosedPortIsReportedBeforeAnyFieldIsLookedAt) {
    Run(&Tmainform::Button5Click);
    ASSERT_EQ(objects.usart.PortOpen.load(), 0);
    for (const Handler sender : kAllSenders) {
        Run(sender);
        EXPECT_EQ(Messages(), std::vector<std::string>{"box 警告：串口未打开！"});
    }
    EXPECT_TRUE(library.Written().empty());
    EXPECT_EQ(objects.communication.WritePending.load(), 0);
}

TEST_F(Commands, BusyMasterDropsEveryClickSilently) {
    ASSERT_NO_FATAL_FAILURE(Apply(kMotorPage));
    form.Edit3->setText("200");
    Run(&Tmainform::Button7Click);
    library.Written();
    const size_t before = library.Written().size();
    for (const Handler sender : kAllSenders) Run(sender);
    EXPECT_EQ(library.Written().size(), before);
    EXPECT_EQ(objects.communication.WritePending.load(), 0);
    EXPECT_TRUE(Messages().empty());
}

// Acknowledged at once, the write still holds every request back for 50 ticks from its send.
TEST_F(Commands, WriteWindowHoldsRequestsBackEvenAfterTheAcknowledgement) {
    ASSERT_NO_FATAL_FAILURE(Apply(kPidPage));
    Run(&Tmainform::Button14Click);
    Tick(2);
    Answer(WithCrc({0x01, 0x10, 0x00, 0x4A, 0x00, 0x06}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"box 提示：设置成功！"});
    Tick(8);  // 100 ms after the write
    Run(&Tmainform::Button7Click);
    Run(&Tmainform::Button4Click);
    EXPECT_EQ(library.Written().size(), 1u);
    Tick(kWriteWindowTicks);  // 600 ms after it
    Run(&Tmainform::Button7Click);
    EXPECT_EQ(library.Written().size(), 2u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Commands, AcknowledgementAfterTheWindowAndBroadcastsAreNotAnnounced) {
    ASSERT_NO_FATAL_FAILURE(Apply(kPidPage));
    Run(&Tmainform::Button14Click);
    Tick(60);
    Answer(WithCrc({0x01, 0x10, 0x00, 0x4A, 0x00, 0x06}));
    EXPECT_TRUE(Messages().empty());

    form.Edit52->setText("0");
    Run(&Tmainform::Edit52Exit);
    Run(&Tmainform::Button14Click);
    ASSERT_EQ(library.Written().size(), 2u);
    EXPECT_EQ(library.Written()[1][0], 0);
    Tick(30);  // a broadcast gets no answer: the master is free again after 30 ticks
    Run(&Tmainform::Button14Click);
    EXPECT_EQ(library.Written().size(), 3u);
    EXPECT_TRUE(Messages().empty());
}

// ---- texts that are not numbers

struct BadFieldRow {
    const char* control;
    Handler button;
    bool integer;  // the integer or the floating-point message
};

const BadFieldRow kFields[] = {
    {"Edit6", &Tmainform::Button10Click, false},  {"Edit12", &Tmainform::Button10Click, true},
    {"Edit8", &Tmainform::Button10Click, true},   {"Edit4", &Tmainform::Button10Click, true},
    {"Edit14", &Tmainform::Button10Click, true},  {"Edit19", &Tmainform::Button10Click, true},
    {"Edit20", &Tmainform::Button10Click, true},  {"Edit22", &Tmainform::Button10Click, false},
    {"Edit28", &Tmainform::Button12Click, true},  {"Edit9", &Tmainform::Button12Click, false},
    {"Edit5", &Tmainform::Button12Click, true},   {"Edit7", &Tmainform::Button12Click, true},
    {"Edit11", &Tmainform::Button12Click, true},  {"Edit13", &Tmainform::Button12Click, true},
    {"Edit54", &Tmainform::Button12Click, true},  {"Edit10", &Tmainform::Button12Click, true},
    {"Edit29", &Tmainform::Button14Click, false}, {"Edit30", &Tmainform::Button14Click, false},
    {"Edit21", &Tmainform::Button14Click, false}, {"Edit27", &Tmainform::Button3Click, true},
    {"Edit53", &Tmainform::Button3Click, true},   {"Edit15", &Tmainform::Button15Click, true},
    {"Edit16", &Tmainform::Button15Click, true},  {"Edit18", &Tmainform::Button15Click, true},
    {"Edit3", &Tmainform::Button1Click, true},
};

// Bad for both kinds of field, then bad for integers only.
const char* const kBadTexts[] = {"", " ", "abc", "-", "+", "1,5", "0x10", "1e4000", "1.5e", "inf", "nan", "１２"};
const char* const kBadIntegers[] = {"1.5", "1e3", "2147483648", "99999999999999999999"};

TEST_F(Commands, EveryFieldWithABadTextShowsItsMessageAndSendsNothing) {
    for (const BadFieldRow& field : kFields) {
        std::vector<const char*> texts(std::begin(kBadTexts), std::end(kBadTexts));
        if (field.integer) texts.insert(texts.end(), std::begin(kBadIntegers), std::end(kBadIntegers));
        QLineEdit* edit = form.findChild<QLineEdit*>(field.control);
        for (const char* text : texts) {
            // The range fields hold five characters: the operator cannot enter the longer texts.
            if (QString::fromUtf8(text).size() > edit->maxLength()) continue;
            for (const auto* page : {&kMotorPage, &kSystemPage, &kPidPage, &kRs485Group, &kCanGroup})
                ASSERT_NO_FATAL_FAILURE(Apply(*page));
            form.Edit3->setText("200");
            edit->setText(QString::fromUtf8(text));
            dialogs.Taken();  // Edit17's own rule is not under test here
            form.Edit1->setText("previous");
            Run(field.button);
            const std::string expected = "message '" + std::string(text) + "' is not a valid " +
                                         (field.integer ? "integer value" : "floating point value");
            EXPECT_EQ(Messages(), std::vector<std::string>{expected}) << field.control << " = " << text;
            EXPECT_EQ(form.Edit1->text(), "previous") << field.control << " = " << text;
            // The write window opened before the conversion closes with the tick as after a send.
            Tick(kWriteWindowTicks);
        }
    }
    EXPECT_TRUE(library.Written().empty());
    // The window stays usable.
    Run(&Tmainform::Button14Click);
    EXPECT_EQ(library.Written().size(), 1u);
}

// The fields before the failing one are already stored; the failing one and those after are not.
TEST_F(Commands, ConversionErrorStopsAtItsField) {
    ASSERT_NO_FATAL_FAILURE(Apply(kMotorPage));
    form.Edit4->setText("abc");
    Run(&Tmainform::Button10Click);
    EXPECT_EQ(Messages(), std::vector<std::string>{"message 'abc' is not a valid integer value"});
    EXPECT_EQ(objects.registerImage.Get(40), 150);
    EXPECT_EQ(objects.registerImage.Get(44), 65535);
    EXPECT_EQ(objects.registerImage.Get(51), 0);
    EXPECT_EQ(objects.registerImage.Get(57), 0);
    EXPECT_TRUE(library.Written().empty());
    EXPECT_EQ(objects.communication.WritePending.load(), 1);
}

TEST_F(Commands, MotorPageRightAfterStartStopsAtTheEmptyRatedCurrent) {
    Run(&Tmainform::Button10Click);
    EXPECT_EQ(Messages(), std::vector<std::string>{"message '' is not a valid floating point value"});
    EXPECT_TRUE(library.Written().empty());
}

TEST_F(Commands, PhaseTextTooShortStopsBeforeSending) {
    for (const char* text : {"1,2,3", "", "1,2,3,4,5,"}) {
        ASSERT_NO_FATAL_FAILURE(Apply(kMotorPage));
        form.Edit37->setText(text);
        Run(&Tmainform::Button10Click);
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), 1u) << text;
        EXPECT_EQ(messages[0].rfind("message '" + std::string(text) + "' is not a valid phase sequence", 0), 0u)
            << messages[0];
        EXPECT_EQ(objects.registerImage.Get(45), 4) << "the pole pairs before it are stored";
        Tick(kWriteWindowTicks);
    }
    EXPECT_TRUE(library.Written().empty());
}

// ---- a click while a read in the background holds the line

// The reads the operator did not click for: the curves' (and the automatic update's) status read,
// and a parameter page's read on entry.
struct BackgroundRead {
    const char* name;
    std::function<void(Tmainform&)> start;
};
const BackgroundRead kBackgroundReads[] = {
    {"curves", [](Tmainform& f) { f.ReadLiveStatusForCurves(); }},
    {"page entry",
     [](Tmainform& f) {
         f.CheckBox3->setChecked(true);
         f.RunHandler(&Tmainform::TabSheet3Show);
         f.CheckBox3->setChecked(false);
     }},
};

struct WaitingClickRow {
    const char* name;
    Handler button;
    Bytes sent;
};
void PrintTo(const WaitingClickRow& row, std::ostream* out) { *out << row.name; }

const WaitingClickRow kWaitingClicks[] = {
    {"MotorRead", &Tmainform::Button9Click, WithCrc({0x01, 0x03, 0x00, 0x28, 0x00, 0x12})},
    {"FreeStop", &Tmainform::Button4Click, WithCrc({0x01, 0x06, 0x00, 0x20, 0x00, 0x02})},
    {"PidWrite", &Tmainform::Button14Click, WriteRequest(74, {0, 32768, 0, 3276, 0, 0})},
};

class WaitingClick : public Commands, public ::testing::WithParamInterface<WaitingClickRow> {
protected:
    void StartBackgroundRead(const BackgroundRead& read) {
        const size_t before = library.Written().size();
        read.start(form);
        ASSERT_EQ(library.Written().size(), before + 1) << read.name << " read did not leave";
    }
    // The background read's reply, cut and processed: whatever block it asked for.
    void AnswerBackgroundRead() { Answer(veltro9::testing::ReadReply(std::vector<uint16_t>(objects.communication.LastCount.load(), 0))); }
    // The worker takes the time-out the tick raised.
    void TakeTimeout() {
        std::lock_guard<std::mutex> lock(objects.communication.TransactionLock);
        ASSERT_EQ(objects.communication.TimedOut.exchange(0), 1);
        objects.communication.Busy = 0;
    }
    // The operator's request is answered and its write window closed: the master is free again.
    void FreeTheMaster() {
        objects.communication.Busy = 0;
        Tick(kWriteWindowTicks);
        Messages();
    }
};

TEST_P(WaitingClick, GoesOutOnceTheBackgroundReadIsAnsweredOrTimedOut) {
    ASSERT_NO_FATAL_FAILURE(Apply(kPidPage));
    for (const BackgroundRead& read : kBackgroundReads) {
        for (const bool answered : {true, false}) {
            SCOPED_TRACE(std::string(read.name) + (answered ? ", answered" : ", timed out"));
            ASSERT_NO_FATAL_FAILURE(StartBackgroundRead(read));
            const size_t before = library.Written().size();
            form.SetRadioGroup2ItemIndex(2);
            Run(GetParam().button);
            form.SetRadioGroup2ItemIndex(0);  // a stop command is the one chosen at the click
            EXPECT_TRUE(form.OperatorRequestWaiting());
            Tick(5);
            EXPECT_EQ(library.Written().size(), before) << "sent while the background read was outstanding";
            if (answered) {
                AnswerBackgroundRead();
            } else {
                Tick(100 - 5);
                ASSERT_NO_FATAL_FAILURE(TakeTimeout());
            }
            Tick(1);
            ASSERT_EQ(library.Written().size(), before + 1) << "the click was lost";
            EXPECT_EQ(Hex(library.Written().back()), Hex(GetParam().sent));
            EXPECT_EQ(form.Edit1->text().toStdString(), Hex(GetParam().sent));
            EXPECT_FALSE(form.OperatorRequestWaiting());
            EXPECT_TRUE(Messages().empty());
            FreeTheMaster();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, WaitingClick, ::testing::ValuesIn(kWaitingClicks),
                         [](const auto& info) { return std::string(info.param.name); });

// One operator's request at a time: while one waits or is outstanding, and while a write's
// window is open, further clicks are dropped as before; the first click is the one that goes out.
TEST_F(WaitingClick, OnlyTheFirstClickWaitsAndOtherRequestsStillDropClicks) {
    ASSERT_NO_FATAL_FAILURE(Apply(kPidPage));
    ASSERT_NO_FATAL_FAILURE(StartBackgroundRead(kBackgroundReads[0]));
    const size_t before = library.Written().size();
    Run(&Tmainform::Button9Click);
    Run(&Tmainform::Button4Click);
    Run(&Tmainform::Button14Click);
    AnswerBackgroundRead();
    Tick(kWriteWindowTicks);
    ASSERT_EQ(library.Written().size(), before + 1);
    EXPECT_EQ(library.Written().back()[1], 0x03) << "the motor read, clicked first";

    Run(&Tmainform::Button4Click);  // the motor read is outstanding
    EXPECT_FALSE(form.OperatorRequestWaiting());
    Answer(veltro9::testing::ReadReply(std::vector<uint16_t>(18, 1)));
    Tick(5);
    EXPECT_EQ(library.Written().size(), before + 1);

    Run(&Tmainform::Button14Click);  // a write: its window drops the next click
    Answer(WithCrc({0x01, 0x10, 0x00, 0x4A, 0x00, 0x06}));
    Run(&Tmainform::Button9Click);
    EXPECT_FALSE(form.OperatorRequestWaiting());
    Tick(kWriteWindowTicks);
    EXPECT_EQ(library.Written().size(), before + 2);
    EXPECT_EQ(Messages(), std::vector<std::string>{"box 提示：设置成功！"});
}

// A waiting click goes out before the next background read, which gives it the line.
TEST_F(WaitingClick, TheNextBackgroundReadGivesWayToTheWaitingClick) {
    for (const BackgroundRead& read : kBackgroundReads) {
        SCOPED_TRACE(read.name);
        ASSERT_NO_FATAL_FAILURE(StartBackgroundRead(read));
        const size_t before = library.Written().size();
        Run(&Tmainform::Button7Click);
        Arrive(veltro9::testing::ReadReply(std::vector<uint16_t>(objects.communication.LastCount.load(), 0)));
        for (const BackgroundRead& next : kBackgroundReads) next.start(form);
        EXPECT_EQ(library.Written().size(), before);
        Process();
        Tick(1);
        ASSERT_EQ(library.Written().size(), before + 1);
        EXPECT_EQ(Hex(library.Written().back()), Hex(WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x03})));
        objects.communication.Busy = 0;
    }
}

// A command whose text does not convert is refused at the click, and a closed port takes a
// waiting request away without a word: the operator closed the link it was for.
TEST_F(WaitingClick, BadTargetIsRefusedAtTheClickAndAClosedPortForgetsTheWaitingRequest) {
    ASSERT_NO_FATAL_FAILURE(StartBackgroundRead(kBackgroundReads[0]));
    const size_t before = library.Written().size();
    form.Edit3->setText("abc");
    Run(&Tmainform::Button1Click);
    EXPECT_EQ(Messages(), std::vector<std::string>{"message 'abc' is not a valid integer value"});
    EXPECT_FALSE(form.OperatorRequestWaiting());

    Run(&Tmainform::Button9Click);
    ASSERT_TRUE(form.OperatorRequestWaiting());
    Run(&Tmainform::Button5Click);
    AnswerBackgroundRead();
    Tick(1);
    EXPECT_FALSE(form.OperatorRequestWaiting());
    EXPECT_EQ(library.Written().size(), before);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
