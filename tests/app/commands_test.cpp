// The "设    置" buttons and the motor commands: what each sends, byte for byte, and what a
// closed port, a busy master and every kind of bad field text make of a click. The window is not
// shown: no timer runs, so the test drives the 10 ms tick itself.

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
    // These tests are about the commands' bytes: the driver's link-loss stop is known (and set)
    // before the first start, so that no question or read of it comes first.
    void SetUp() override {
        WindowWithOpenPort::SetUp();
        Run(&Tmainform::Button2Click);
        Answer(veltro9::testing::ReadReply({5, 1, 0, 0}));
        library.ForgetWritten();
        Messages();
    }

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
     {150, 0, 3000, 65535, 65535, 4, 513, 1027, 1541, 1, 65535, 1000, 4464, 20, 30, 2, 0, 53}},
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
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text().toStdString(), Hex(expected));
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
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text(),
              "01 10 00 4A 00 06 0C 00 00 80 00 00 00 0C CC 00 00 00 00 AA B4 ");
}

// ---- a page written back as it was read

// Words no page text leads back to: hundredths just below their texts in binary (1015, 53, 4137),
// gains beyond three decimals (0x4001, 0x0CCD, 0x00018001), list values beyond their lists (9, 20),
// a check mark of 5, a phase of two-digit bytes ("11,10,4,3,6,5") and no pole pairs (shown as 1).
struct ReadBackRow {
    const char* name;
    Handler read;
    Handler write;
    uint16_t start;
    std::vector<uint16_t> words;
    std::vector<Setting> edits;           // then typed or chosen
    std::vector<uint16_t> afterTheEdits;  // what the write sends then
};
void PrintTo(const ReadBackRow& row, std::ostream* out) { *out << row.name; }

const ReadBackRow kReadBacks[] = {
    {"Motor", &Tmainform::Button9Click, &Tmainform::Button10Click, 40,
     {1015, 0, 2500, 0xFFFF, 0xFF38, 0, 0x0A0B, 0x0403, 0x0605, 1, 9, 1500, 1400, 15, 25, 1, 1, 53},
     {{"Edit6", "10.16"}, {"Edit37", "1,2,3,4,5,6"}},
     {1016, 0, 2500, 0xFFFF, 0xFF38, 1, 0x0201, 0x0403, 0x0605, 1, 9, 1500, 1400, 15, 25, 1, 1, 53}},
    {"System", &Tmainform::Button11Click, &Tmainform::Button12Click, 64, {1500, 4137, 3000, 200, 3100, 300, 48, 18, 5},
     {{"CheckBox2", nullptr, 0}}, {1500, 4137, 3000, 200, 3100, 300, 48, 18, 0}},
    {"Pid", &Tmainform::Button13Clickk, &Tmainform::Button14Click, 74, {0, 0x4001, 0, 0x0CCD, 1, 0x8001},
     {{"Edit30", "0.1"}}, {0, 0x4001, 0, 0x0CCC, 1, 0x8001}},
    {"Rs485", &Tmainform::Button2Click, &Tmainform::Button3Click, 80, {3, 1, 9, 2},
     {{"ComboBox11", nullptr, 1}}, {3, 1, 1, 2}},
    {"Can", &Tmainform::Button6Click, &Tmainform::Button15Click, 84, {1, 42, 20, 1, 250, 7},
     {{"Edit16", "43"}}, {1, 43, 20, 1, 250, 7}},
};

class ReadBack : public Commands, public ::testing::WithParamInterface<ReadBackRow> {};

// Read and written without an edit, a page sends the very words it was filled with; an edited
// field (the pole pairs' "1" for 0 included) sends what it shows, and the others still their words.
TEST_P(ReadBack, AnUneditedFieldSendsTheWordsItWasFilledWith) {
    const ReadBackRow& row = GetParam();
    Run(row.read);
    Answer(veltro9::testing::ReadReply(row.words));
    Run(row.write);
    std::vector<uint16_t> unchanged = row.words;
    if (row.start == 40) unchanged[45 - 40] = 1;  // Edit17 shows 1 for no pole pairs, and sends it
    EXPECT_EQ(library.Written().back(), WriteRequest(row.start, unchanged));
    Tick(kWriteWindowTicks);
    objects.communication.Busy = 0;

    ASSERT_NO_FATAL_FAILURE(Apply(row.edits));
    Run(row.write);
    EXPECT_EQ(library.Written().back(), WriteRequest(row.start, row.afterTheEdits));
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Pages, ReadBack, ::testing::ValuesIn(kReadBacks),
                         [](const auto& info) { return std::string(info.param.name); });

// A phase text the rule refuses stops the whole write, named like any other field: sending the
// block with the old sequence would be announced "设置成功！" as if the new one had been set.
struct PhaseWriteRow {
    const char* text;
    bool sent;
    uint16_t register46, register48;  // when sent
};
const PhaseWriteRow kPhaseWrites[] = {
    {"1,2,3,4,5,6", true, 513, 1541},   {"0,1,2,3,4,5", true, 256, 1284}, {"1-2-3-4-5-6", true, 513, 1541},
    {"1,2,3,4,5,6,9", true, 513, 1541}, {"1,2,3,4,5,5", false, 0, 0},    {"1,2,3,4,5,7", false, 0, 0},
    {"１,２,３,４,５,６", false, 0, 0}, {"1,2,3", false, 0, 0},           {"", false, 0, 0},
    {"1,2,3,4,5,", false, 0, 0},
};

TEST_F(Commands, PhaseTextIsWrittenWholeOrTheWriteIsRefused) {
    for (const PhaseWriteRow& row : kPhaseWrites) {
        SCOPED_TRACE(row.text);
        for (uint16_t i = 0; i < 3; ++i) objects.registerImage.Set(46 + i, 0x0707);
        ASSERT_NO_FATAL_FAILURE(Apply(kMotorPage));
        form.findChild<QLineEdit*>("Edit37")->setText(QString::fromUtf8(row.text));
        const size_t before = library.Written().size();
        Run(&Tmainform::Button10Click);
        if (row.sent) {
            EXPECT_EQ(library.Written().size(), before + 1);
            EXPECT_EQ(objects.registerImage.Get(46), row.register46);
            EXPECT_EQ(objects.registerImage.Get(48), row.register48);
            EXPECT_EQ(Messages(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(library.Written().size(), before);
            EXPECT_EQ(objects.registerImage.Get(46), 0x0707);
            EXPECT_EQ(objects.registerImage.Get(48), 0x0707);
            EXPECT_EQ(Messages(), std::vector<std::string>{"box 警告：电机相序数据：“" + std::string(row.text) + "”不是六个不同的数字，请输入六个不同的数字，例如 1,2,3,4,5,6"});
            EXPECT_EQ(form.focusWidget(), form.findChild<QLineEdit*>("Edit37"));
            EXPECT_EQ(form.findChild<QLineEdit*>("Edit37")->selectedText(), form.findChild<QLineEdit*>("Edit37")->text());
        }
        Tick(kWriteWindowTicks);
        objects.communication.Busy = 0;
    }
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
    form.findChild<QLineEdit*>("Edit3")->setText(QString::fromUtf8(GetParam().target));
    form.SetRadioGroup2ItemIndex(GetParam().stopMode);
    Run(GetParam().button);
    ASSERT_EQ(library.Written().size(), 1u);
    const Bytes sent = library.Written()[0];
    EXPECT_EQ(Hex(sent), GetParam().sent);
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text().toStdString(), Hex(sent));
    EXPECT_EQ(objects.communication.WritePending.load(), 0);
    // The driver echoes the command: only the hex echo follows, no "设置成功！".
    Bytes echo(sent.begin(), sent.begin() + 6);
    Answer(WithCrc(echo));
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit2")->text().toStdString(), Hex(WithCrc(echo)));
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, MotorCommand, ::testing::ValuesIn(kMotorCommands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, RunTargetIsOneSigned32BitValueOverTwoRegisters) {
    const std::pair<const char*, std::pair<uint16_t, uint16_t>> targets[] = {
        {"200", {0, 200}}, {"-200", {65535, 65336}}, {"70000", {1, 4464}}};
    for (const auto& [text, registers] : targets) {
        form.findChild<QLineEdit*>("Edit3")->setText(text);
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

// The stop is the exception: see StopWaits below.
TEST_F(Commands, BusyMasterDropsEveryClickButTheStopSilently) {
    ASSERT_NO_FATAL_FAILURE(Apply(kMotorPage));
    form.findChild<QLineEdit*>("Edit3")->setText("200");
    Run(&Tmainform::Button7Click);
    library.Written();
    const size_t before = library.Written().size();
    for (const Handler sender : kAllSenders)
        if (sender != &Tmainform::Button4Click) Run(sender);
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
    Run(&Tmainform::Button17Click);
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

    form.findChild<QLineEdit*>("Edit52")->setText("0");
    Run(&Tmainform::Edit52Exit);
    Run(&Tmainform::Button14Click);
    ASSERT_EQ(library.Written().size(), 2u);
    EXPECT_EQ(library.Written()[1][0], 0);
    Tick(30);  // a broadcast gets no answer: the master is free again after 30 ticks
    Run(&Tmainform::Button14Click);
    EXPECT_EQ(library.Written().size(), 3u);
    EXPECT_TRUE(Messages().empty());
}

// ---- texts that cannot be sent: named by the field's caption, the field put before the operator

enum class Kind { Integer, Hundredths, Gain };

struct BadFieldRow {
    const char* control;
    Handler button;
    const char* caption;
    Kind kind;
};

const BadFieldRow kFields[] = {
    {"Edit6", &Tmainform::Button10Click, "额定电流(A)", Kind::Hundredths},
    {"Edit12", &Tmainform::Button10Click, "最大转速(RPM)", Kind::Integer},
    {"Edit8", &Tmainform::Button10Click, "最小转速(RPM)", Kind::Integer},
    {"Edit4", &Tmainform::Button10Click, "闭环加速加速度(RPM/S)", Kind::Integer},
    {"Edit14", &Tmainform::Button10Click, "闭环减速加速度(RPM/S)", Kind::Integer},
    {"Edit19", &Tmainform::Button10Click, "开环加速加速度(%/S)", Kind::Integer},
    {"Edit20", &Tmainform::Button10Click, "开环减速加速度(%/S)", Kind::Integer},
    {"Edit22", &Tmainform::Button10Click, "停机锁相电流(A)", Kind::Hundredths},
    {"Edit28", &Tmainform::Button12Click, "堵转停机时间(毫秒)", Kind::Integer},
    {"Edit9", &Tmainform::Button12Click, "过流关闭电流(A)", Kind::Hundredths},
    {"Edit5", &Tmainform::Button12Click, "内部有效电压下限(mV)", Kind::Integer},
    {"Edit7", &Tmainform::Button12Click, "内部有效电压上限(mV)", Kind::Integer},
    {"Edit11", &Tmainform::Button12Click, "外部有效电压下限(mV)", Kind::Integer},
    {"Edit13", &Tmainform::Button12Click, "外部有效电压上限(mV)", Kind::Integer},
    {"Edit54", &Tmainform::Button12Click, "工作电压下限(V)", Kind::Integer},
    {"Edit10", &Tmainform::Button12Click, "工作电压上限(V)", Kind::Integer},
    {"Edit29", &Tmainform::Button14Click, "速度 PID 参数 Kp", Kind::Gain},
    {"Edit30", &Tmainform::Button14Click, "速度 PID 参数 Ki", Kind::Gain},
    {"Edit21", &Tmainform::Button14Click, "速度 PID 参数 Kd", Kind::Gain},
    {"Edit27", &Tmainform::Button3Click, "485通信中断制动时间(秒)", Kind::Integer},
    {"Edit53", &Tmainform::Button3Click, "设备地址", Kind::Integer},
    {"Edit15", &Tmainform::Button15Click, "CAN通信中断制动时间(秒)", Kind::Integer},
    {"Edit16", &Tmainform::Button15Click, "CAN节点ID", Kind::Integer},
    {"Edit18", &Tmainform::Button15Click, "心跳时间(mS)", Kind::Integer},
    {"Edit3", &Tmainform::Button1Click, "控制目标", Kind::Integer},
};

// What the operator reads after the caption, by kind of field and by why the text was refused.
struct BadText {
    const char* text;
    bool tooLarge;
};
const BadText kBadTexts[] = {{"", false},     {" ", false},    {"abc", false}, {"-", false},
                             {"+", false},    {"1,5", false},  {"0x10", false}, {"1.5e", false},
                             {"inf", false},  {"nan", false},  {"１２", false}};
const BadText kBadIntegers[] = {{"1.5", false}, {"1e3", false}, {"1e4000", false}, {"2147483648", true},
                                {"-2147483649", true}, {"99999999999999999999", true}};
const BadText kBadDecimals[] = {{"1e4000", true}, {"-1e4000", true}, {"1e17", true}};

std::string Expected(const BadFieldRow& field, const BadText& bad) {
    const char* example = field.kind == Kind::Integer ? "100" : field.kind == Kind::Hundredths ? "1.50" : "0.500";
    const char* ask = bad.tooLarge                    ? "数值太大，无法发送"
                      : field.kind == Kind::Integer ? "不是整数，请输入整数"
                                                    : "不是数字，请输入数字";
    return std::string("box 警告：") + field.caption + "：“" + bad.text + "”" + ask + "，例如 " + example;
}

TEST_F(Commands, EveryFieldWithABadTextIsNamedFocusedAndSelectedAndNothingIsSent) {
    for (const BadFieldRow& field : kFields) {
        std::vector<BadText> texts(std::begin(kBadTexts), std::end(kBadTexts));
        if (field.kind == Kind::Integer)
            texts.insert(texts.end(), std::begin(kBadIntegers), std::end(kBadIntegers));
        else
            texts.insert(texts.end(), std::begin(kBadDecimals), std::end(kBadDecimals));
        QLineEdit* edit = form.findChild<QLineEdit*>(field.control);
        for (const BadText& bad : texts) {
            // The range fields hold five characters: the operator cannot enter the longer texts.
            if (QString::fromUtf8(bad.text).size() > edit->maxLength()) continue;
            SCOPED_TRACE(std::string(field.control) + " = '" + bad.text + "'");
            for (const auto* page : {&kMotorPage, &kSystemPage, &kPidPage, &kRs485Group, &kCanGroup})
                ASSERT_NO_FATAL_FAILURE(Apply(*page));
            form.findChild<QLineEdit*>("Edit3")->setText("200");
            edit->setText(QString::fromUtf8(bad.text));
            form.findChild<QPushButton*>("Button9")->setFocus();
            dialogs.Taken();  // Edit17's own rule is not under test here
            form.findChild<QLineEdit*>("Edit1")->setText("previous");
            Run(field.button);
            EXPECT_EQ(Messages(), std::vector<std::string>{Expected(field, bad)});
            EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text(), "previous");
            if (!edit->isHidden()) {
                EXPECT_EQ(form.focusWidget(), edit);
                EXPECT_EQ(edit->selectedText(), edit->text());
            }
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
    form.findChild<QLineEdit*>("Edit4")->setText("abc");
    Run(&Tmainform::Button10Click);
    EXPECT_EQ(Messages(), std::vector<std::string>{"box 警告：闭环加速加速度(RPM/S)：“abc”不是整数，请输入整数，例如 100"});
    EXPECT_EQ(objects.registerImage.Get(40), 150);
    EXPECT_EQ(objects.registerImage.Get(44), 65535);
    EXPECT_EQ(objects.registerImage.Get(51), 0);
    EXPECT_EQ(objects.registerImage.Get(57), 0);
    EXPECT_TRUE(library.Written().empty());
    EXPECT_EQ(objects.communication.WritePending.load(), 1);
}

TEST_F(Commands, MotorPageRightAfterStartStopsAtTheEmptyRatedCurrent) {
    Run(&Tmainform::Button10Click);
    EXPECT_EQ(Messages(), std::vector<std::string>{"box 警告：额定电流(A)：“”不是数字，请输入数字，例如 1.50"});
    EXPECT_TRUE(library.Written().empty());
}

// A field refused on a page that is not showing (the backup's Ctrl+S works from any page) is put
// on show without the page's read, which would replace the texts the operator is saving.
TEST_F(Commands, RefusedFieldOnAnotherPageIsShownWithoutReadingThePage) {
    form.findChild<QCheckBox*>("CheckBox3")->setChecked(true);
    for (const auto* page : {&kMotorPage, &kSystemPage, &kPidPage, &kRs485Group, &kCanGroup})
        ASSERT_NO_FATAL_FAILURE(Apply(*page));
    form.findChild<QLineEdit*>("Edit9")->setText("x");
    ASSERT_EQ(form.findChild<QTabWidget*>("PageControl1")->currentWidget(), form.findChild<QWidget*>("TabSheet2"));
    dialogs.AnswerFileDialog(objects.folder.filePath("saved.ini"));
    Run(&Tmainform::N5Click);
    EXPECT_EQ(Messages(), std::vector<std::string>{"box 警告：过流关闭电流(A)：“x”不是数字，请输入数字，例如 1.50"});
    EXPECT_EQ(form.findChild<QTabWidget*>("PageControl1")->currentWidget(), form.findChild<QWidget*>("TabSheet3"));
    EXPECT_EQ(form.focusWidget(), form.findChild<QLineEdit*>("Edit9"));
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit9")->text(), "x");
    EXPECT_TRUE(library.Written().empty()) << "the page was read";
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
         f.findChild<QCheckBox*>("CheckBox3")->setChecked(true);
         f.RunHandler(&Tmainform::TabSheet3Show);
         f.findChild<QCheckBox*>("CheckBox3")->setChecked(false);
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
    // The time-out the tick raised, taken.
    void TakeTimeout() {
        std::lock_guard<std::mutex> lock(objects.communication.TransactionLock);
        ASSERT_EQ(objects.communication.TimedOut.exchange(0), 1);
        objects.communication.Busy = 0;
    }
public:
    void AnswerRead(size_t registers) { Answer(veltro9::testing::ReadReply(std::vector<uint16_t>(registers, 0))); }
    void TimeOut() {
        Tick(100);
        TakeTimeout();
    }
    void ApplyPid() { Apply(kPidPage); }
    void AnswerPid() {
        Tick(5);
        Answer(WithCrc({0x01, 0x10, 0x00, 0x4A, 0x00, 0x06}));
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
            EXPECT_EQ(form.findChild<QLineEdit*>("Edit1")->text().toStdString(), Hex(GetParam().sent));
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
    Run(&Tmainform::Button17Click);
    Run(&Tmainform::Button14Click);
    AnswerBackgroundRead();
    Tick(kWriteWindowTicks);
    ASSERT_EQ(library.Written().size(), before + 1);
    EXPECT_EQ(library.Written().back()[1], 0x03) << "the motor read, clicked first";

    Run(&Tmainform::Button17Click);  // the motor read is outstanding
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

// "停  止" is never dropped: pressed while an operator's request is outstanding or a write's
// window is open, it waits for them (each ends within its time-out) and then goes out, before
// any other request; a second stop while one waits takes its place, with its own stop mode.
struct StopWaitRow {
    const char* name;
    std::function<void(Commands&, Tmainform&)> occupy;  // leaves the master occupied
    std::function<void(Commands&)> free;                // ends what occupied it, short of the tick
    int ticksUntilFree;                                 // ticks after `free` before the stop may leave
};

class StopWaits : public WaitingClick {};

const StopWaitRow kStopWaits[] = {
    {"ReadAnswered", [](Commands&, Tmainform& f) { f.RunHandler(&Tmainform::Button9Click); },
     [](Commands& c) { static_cast<StopWaits&>(c).AnswerRead(18); }, 0},
    {"ReadTimedOut", [](Commands&, Tmainform& f) { f.RunHandler(&Tmainform::Button9Click); },
     [](Commands& c) { static_cast<StopWaits&>(c).TimeOut(); }, 0},
    {"WriteWindowAfterItsAcknowledgement",
     [](Commands& c, Tmainform& f) {
         static_cast<StopWaits&>(c).ApplyPid();
         f.RunHandler(&Tmainform::Button14Click);
     },
     [](Commands& c) { static_cast<StopWaits&>(c).AnswerPid(); }, kWriteWindowTicks - 5},
    {"BackgroundRead", [](Commands&, Tmainform& f) { f.ReadLiveStatusForCurves(); },
     [](Commands& c) { static_cast<StopWaits&>(c).AnswerRead(16); }, 0},
};

TEST_F(StopWaits, GoesOutOnceTheMasterIsFreeWithTheLastStopModeChosen) {
    for (const StopWaitRow& row : kStopWaits) {
        SCOPED_TRACE(row.name);
        const size_t before = library.Written().size();
        row.occupy(*this, form);
        ASSERT_EQ(library.Written().size(), before + 1);
        form.SetRadioGroup2ItemIndex(0);
        Run(&Tmainform::Button4Click);
        form.SetRadioGroup2ItemIndex(1);
        Run(&Tmainform::Button4Click);  // merged: one stop, the emergency one
        form.SetRadioGroup2ItemIndex(2);
        Run(&Tmainform::Button9Click);  // any other click is still dropped
        Tick(5);
        EXPECT_EQ(library.Written().size(), before + 1) << "sent while the master was occupied";
        row.free(*this);
        Tick(row.ticksUntilFree + 1);
        ASSERT_EQ(library.Written().size(), before + 2) << "the stop was lost";
        EXPECT_EQ(Hex(library.Written().back()), Hex(WithCrc({0x01, 0x06, 0x00, 0x20, 0x00, 0x01})));
        Tick(kWriteWindowTicks);
        EXPECT_EQ(library.Written().size(), before + 2) << "one stop only";
        Messages();
        FreeTheMaster();
    }
}

TEST_F(StopWaits, AStopWaitingWhenThePortClosesSendsNothing) {
    Run(&Tmainform::Button9Click);
    const size_t before = library.Written().size();
    Run(&Tmainform::Button4Click);
    Run(&Tmainform::Button5Click);
    Tick(kWriteWindowTicks);
    EXPECT_EQ(library.Written().size(), before);
    EXPECT_FALSE(form.OperatorRequestWaiting());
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
    form.findChild<QLineEdit*>("Edit3")->setText("abc");
    Run(&Tmainform::Button1Click);
    EXPECT_EQ(Messages(), std::vector<std::string>{"box 警告：控制目标：“abc”不是整数，请输入整数，例如 100"});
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
