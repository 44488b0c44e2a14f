// Read replies as the operator sees them: each block's reply fills exactly its controls, and the
// processing of a frame reports, stores and echoes in the right order. The window is not shown:
// the test hands each reply over as the receive notification does and then processes it as the
// UI thread would.

#include <string>
#include <utility>
#include <vector>

#include "qstring_printer.h"
#include "util/hex_bytes.h"
#include "window_probe.h"

namespace {

using veltro9::testing::Seen;
using veltro9::testing::SeenInAll;
using veltro9::testing::ReadReply;
using veltro9::testing::WithCrc;
using veltro9::testing::Lines;
using Bytes = std::vector<uint8_t>;

std::string Hex(const Bytes& bytes) { return veltro9::FormatHexBytes(bytes.data(), uint16_t(bytes.size())); }

class DeviceData : public veltro9::testing::WindowWithOpenPort {
protected:
    void ReadWithReply(Tmainform::Handler button, const Bytes& reply) {
        Run(button);
        ASSERT_EQ(objects.communication.Busy.load(), 1) << "the read did not leave";
        Arrive(reply);
        Process();
    }
};

// ---- each block's reply fills its controls

struct BlockRow {
    const char* name;
    Tmainform::Handler read;
    std::vector<uint16_t> registers;
    Seen seen;
};
void PrintTo(const BlockRow& row, std::ostream* out) { *out << row.name; }

const BlockRow kBlocks[] = {
    {"DeviceInformation", &Tmainform::Button7Click, {9, 0x0196, 3000},
     {{"Label28", "9"}, {"Label29", "V2.50"}, {"Label30", "30.00"}}},
    {"LiveStatus", &Tmainform::Button8Click,
     {1234, 0xFFFF, 0xFF38, 3, 3300, 120, 0, 2, 1, 0, 1, 25, 0xFC18, 1000, 36, 0xFFFB},
     {{"Label33", "12.34"}, {"Label34", "-200"}, {"Label47", "相位异常"}, {"Label38", "3300"},
      {"Label39", "120"}, {"Label42", "低"}, {"Label43", "高"}, {"Label45", "高"}, {"Label46", "低"},
      {"Label16", "高"}, {"Label20", "有感内部闭环"}, {"Label44", "-100.00"}, {"Label36", "100.00"},
      {"Label68", "36"}, {"Label71", "65531"}}},
    {"MotorParameters", &Tmainform::Button9Click,
     {150, 0x0001, 0x86A0, 0xFFFF, 0xFF9C, 4, 0x0201, 0x0403, 0x0605, 1, 9, 1000, 900, 20, 30, 2, 1, 0},
     {{"Edit6", "1.50"}, {"Edit12", "100000"}, {"Edit8", "-100"}, {"Edit17", "4"}, {"Edit37", "1,2,3,4,5,6"},
      {"ComboBox8", "已学习"}, {"ComboBox3", "(none) "}, {"Edit4", "1000"}, {"Edit14", "900"},
      {"Edit19", "20"}, {"Edit20", "30"}, {"ComboBox9", "自由停止"}, {"ComboBox10", "急停换向"},
      {"Edit22", "0.00"}}},
    {"SystemParameters", &Tmainform::Button11Click, {2000, 65535, 3300, 100, 3000, 200, 60, 12, 5},
     {{"Edit28", "2000"}, {"Edit9", "655.35"}, {"Edit7", "3300"}, {"Edit5", "100"}, {"Edit13", "3000"},
      {"Edit11", "200"}, {"Edit10", "60"}, {"Edit54", "12"}, {"CheckBox2", "[x]"}}},
    {"PidParameters", &Tmainform::Button13Clickk, {0x0000, 0x4000, 0x0001, 0x0000, 0xFFFF, 0x8000},
     {{"Edit29", "0.500"}, {"Edit30", "2.000"}, {"Edit21", "131071.000"}}},
    {"Rs485Parameters", &Tmainform::Button2Click, {5, 247, 4, 3},
     {{"Edit27", "5"}, {"Edit53", "247"}, {"ComboBox11", "115200"}, {"ComboBox12", "无+2停止位"}}},
    {"CanParameters", &Tmainform::Button6Click, {1, 127, 13, 1, 500, 3},
     {{"ComboBox6", "CANopen"}, {"Edit16", "127"}, {"ComboBox4", "1Mbps"}, {"ComboBox7", "自启动"},
      {"Edit18", "500"}, {"Edit15", "3"}}},
    {"CommunicationPageEntryFillsBothGroups", &Tmainform::TabSheet5Show, {5, 247, 4, 3, 1, 127, 13, 1, 500, 3},
     {{"Edit27", "5"}, {"Edit53", "247"}, {"ComboBox11", "115200"}, {"ComboBox12", "无+2停止位"},
      {"ComboBox6", "CANopen"}, {"Edit16", "127"}, {"ComboBox4", "1Mbps"}, {"ComboBox7", "自启动"},
      {"Edit18", "500"}, {"Edit15", "3"}}},
};

// Every value control of the window that a reply may fill.
const std::vector<std::string> kValueControls = {
    "Label28", "Label29", "Label30", "Label33", "Label34", "Label47", "Label38", "Label39", "Label42",
    "Label43", "Label45", "Label46", "Label16", "Label20", "Label44", "Label36", "Label68", "Label71",
    "Edit6", "Edit12", "Edit8", "Edit17", "Edit37", "ComboBox8", "ComboBox3", "Edit4", "Edit14",
    "Edit19", "Edit20", "ComboBox9", "ComboBox10", "Edit22", "Edit28", "Edit9", "Edit7", "Edit5",
    "Edit13", "Edit11", "Edit10", "Edit54", "CheckBox2", "Edit29", "Edit30", "Edit21", "Edit27",
    "Edit53", "ComboBox11", "ComboBox12", "ComboBox6", "Edit16", "ComboBox4", "ComboBox7", "Edit18",
    "Edit15"};

class BlockReply : public DeviceData, public ::testing::WithParamInterface<BlockRow> {};

TEST_P(BlockReply, FillsExactlyItsControls) {
    form.findChild<QCheckBox*>("CheckBox3")->setChecked(true);  // the communication page reads on entry only with it
    const Seen before = SeenInAll(form, kValueControls);
    ASSERT_NO_FATAL_FAILURE(ReadWithReply(GetParam().read, ReadReply(GetParam().registers)));
    EXPECT_EQ(SeenInAll(form, GetParam().seen), GetParam().seen);
    Seen expected = before;
    for (const auto& [name, text] : GetParam().seen) expected[name] = text;
    EXPECT_EQ(SeenInAll(form, kValueControls), expected) << "a control outside the block changed";
    EXPECT_EQ(dialogs.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockReply, ::testing::ValuesIn(kBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceData, PolePairsOfZeroShowOneWhileTheImageKeepsZero) {
    std::vector<uint16_t> motor(18, 0);
    motor[6] = 0x0201, motor[7] = 0x0403, motor[8] = 0x0605;
    ASSERT_NO_FATAL_FAILURE(ReadWithReply(&Tmainform::Button9Click, ReadReply(motor)));
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit17")->text(), "1");
    EXPECT_EQ(objects.registerImage.Get(45), 0);
    EXPECT_EQ(dialogs.Count(), 0u);
}

// A number wider than its field shows its start: the sign of -2147483648 in the 49-pixel Edit8 is
// what the operator must see, not its last digits.
TEST_F(DeviceData, ValuesShownInEditsShowTheirStart) {
    std::vector<uint16_t> motor(18, 0);
    motor[1] = 0x7FFF, motor[2] = 0xFFFF;  // 2147483647 in Edit12
    motor[3] = 0x8000, motor[4] = 0x0000;  // -2147483648 in Edit8
    motor[6] = 0x0201, motor[7] = 0x0403, motor[8] = 0x0605;
    for (QLineEdit* edit : {form.findChild<QLineEdit*>("Edit12"), form.findChild<QLineEdit*>("Edit8"),
                            form.findChild<QLineEdit*>("Edit37")}) {
        edit->setText("typed");
        edit->setCursorPosition(3);
    }
    ASSERT_NO_FATAL_FAILURE(ReadWithReply(&Tmainform::Button9Click, ReadReply(motor)));
    ASSERT_EQ(form.findChild<QLineEdit*>("Edit8")->text(), "-2147483648");
    for (QLineEdit* edit : {form.findChild<QLineEdit*>("Edit12"), form.findChild<QLineEdit*>("Edit8"),
                            form.findChild<QLineEdit*>("Edit37"), form.findChild<QLineEdit*>("Edit6")})
        EXPECT_EQ(edit->cursorPosition(), 0) << edit->objectName().toStdString();
}

// A pair is shown with its first half as the image holds it when the reply lacks that half.
TEST_F(DeviceData, PairWithoutItsFirstHalfUsesTheImage) {
    objects.registerImage.Set(41, 1);
    ASSERT_NO_FATAL_FAILURE(Run(&Tmainform::Button9Click));
    objects.communication.LastStart = 42;  // as if the request had been for the low half alone
    objects.communication.LastCount = 1;
    Arrive(ReadReply({0x86A0}));
    // The reply keeps the start of the request it answers, taken when it was cut.
    objects.communication.LastStart = 0;
    Process();
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit12")->text(), "100000");
}

// ---- the pole-pair field's own rule

struct PolePairRow {
    const char* name;
    const char* typed;
    const char* after;
    const char* message;  // "" when none
};
void PrintTo(const PolePairRow& row, std::ostream* out) { *out << row.name; }

const PolePairRow kPolePairs[] = {
    {"Zero", "0", "1", ""},
    {"Negative", "-3", "1", ""},
    {"One", "1", "1", ""},
    {"Eight", "8", "8", ""},
    {"Empty", "", "", "电机极对数(对)：“”不是整数，请输入整数，例如 100"},
    {"LoneMinus", "-", "-", "电机极对数(对)：“-”不是整数，请输入整数，例如 100"},
    {"Letters", "4a", "4a", "电机极对数(对)：“4a”不是整数，请输入整数，例如 100"},
    {"TooLarge", "99999999999", "99999999999", "电机极对数(对)：“99999999999”数值太大，无法发送，例如 100"},
};

class PolePairField : public DeviceData, public ::testing::WithParamInterface<PolePairRow> {};

TEST_P(PolePairField, BelowOneBecomesOneAndNonNumbersAreReported) {
    form.findChild<QLineEdit*>("Edit17")->setText("7");
    dialogs.Taken();
    form.findChild<QLineEdit*>("Edit17")->setText(QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit17")->text(), QString::fromUtf8(GetParam().after));
    const auto shown = dialogs.Taken();
    if (*GetParam().message == '\0') {
        EXPECT_TRUE(shown.empty());
    } else {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, RecordingDialogs::Kind::MessageBox);
        EXPECT_EQ(shown[0].caption, "警告：");
        EXPECT_EQ(shown[0].text, QString::fromUtf8(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PolePairField, ::testing::ValuesIn(kPolePairs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what a frame does, path by path

struct FrameRow {
    const char* name;
    Bytes frame;
    std::vector<std::string> messages;  // caption + text, in order
    bool echoed;
    std::vector<std::pair<uint16_t, uint16_t>> image;  // registers afterwards (device info read)
};
void PrintTo(const FrameRow& row, std::ostream* out) { *out << row.name; }

Bytes WithBadCrc(Bytes bytes) {
    bytes = WithCrc(bytes);
    bytes.back() ^= 0x01;
    return bytes;
}

const FrameRow kFrames[] = {
    {"ReadReply", ReadReply({9, 0x0102, 3000}), {}, true, {{0, 9}, {1, 0x0102}, {2, 3000}}},
    {"CrcError", WithBadCrc({0x01, 0x03, 0x06, 0, 9, 1, 2, 0x0B, 0xB8}), {"警告：通信数据检测错误！"}, false,
     {{0, 0}, {1, 0}, {2, 0}}},
    {"ExceptionReply", {0x01, 0x83, 0x02, 0xC0, 0xF1}, {"警告：设备回复错误！"}, true, {{0, 0}}},
    {"DriverOwnFunction", WithCrc({0x01, 0x41, 1, 2, 3, 4, 5, 6}), {"警告：设备回复错误！"}, true, {{0, 0}}},
    {"WriteAcknowledgement", WithCrc({0x01, 0x10, 0x00, 0x00, 0x00, 0x03}), {}, true, {{0, 0}}},
    // A reply of another length than the request asked for is refused like a spoilt frame.
    {"OddByteCount", WithCrc({0x01, 0x03, 0x07, 0, 9, 1, 2, 0x0B, 0xB8, 0xEE}), {"警告：通信数据长度错误！"}, false,
     {{0, 0}, {1, 0}, {2, 0}}},
    {"MoreRegistersThanAsked", ReadReply(std::vector<uint16_t>(127, 0x1111)), {"警告：通信数据长度错误！"}, false,
     {{0, 0}, {2, 0}, {3, 0}, {40, 0}, {80, 0}}},
    {"FewerRegistersThanAsked", ReadReply({9, 0x0102}), {"警告：通信数据长度错误！"}, false, {{0, 0}, {1, 0}}},
};

class FrameProcessing : public DeviceData, public ::testing::WithParamInterface<FrameRow> {};

TEST_P(FrameProcessing, ReportsStoresAndEchoesInOrder) {
    form.findChild<QLineEdit*>("Edit2")->setText("before");
    QString echoWhenReported = "no report";
    dialogs.whileBoxIsUp = [&] { echoWhenReported = form.findChild<QLineEdit*>("Edit2")->text(); };
    Run(&Tmainform::Button7Click);
    Arrive(GetParam().frame);
    Process();
    std::vector<std::string> messages;
    for (const auto& shown : dialogs.Taken())
        messages.push_back(shown.caption.toStdString() + shown.text.toStdString());
    EXPECT_EQ(messages, GetParam().messages);
    if (!messages.empty()) {
        EXPECT_EQ(echoWhenReported, "before") << "the echo must follow the message";
    }
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit2")->text().toStdString(),
              GetParam().echoed ? Hex(GetParam().frame) : "before");
    for (const auto& [address, value] : GetParam().image)
        EXPECT_EQ(objects.registerImage.Get(address), value) << "register " << address;
    EXPECT_FALSE(form.Session().ReplyOnTheWay());
    // Handled once: a second look does nothing.
    Process();
    EXPECT_EQ(dialogs.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameProcessing, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

// Registers past the map are stored and show nothing; past the image they are not stored at all.
TEST_F(DeviceData, RegistersBeyondTheMapAndTheImage) {
    std::vector<uint8_t> sent;
    for (const uint16_t start : {200, 250}) {
        ASSERT_EQ(objects.communication.SendReadIfFree(start, 10, veltro9::COMMUNICATION::RequestKind::Operator, &sent),
                  veltro9::COMMUNICATION::Gate::Free);
        std::vector<uint16_t> values(10);
        for (uint16_t i = 0; i < 10; ++i) values[i] = uint16_t(start + i);
        Arrive(ReadReply(values));
        Process();
    }
    EXPECT_EQ(objects.registerImage.Get(209), 209);
    EXPECT_EQ(objects.registerImage.Get(255), 255);
    EXPECT_EQ(dialogs.Count(), 0u);
    EXPECT_EQ(form.findChild<QLabel*>("Label28")->text(), "--");
}

// A reply cut before the operator's next click is stored where its own request asked, not where
// the click's request points.
TEST_F(DeviceData, ReplyCutBeforeTheNextRequestKeepsItsOwnRegisters) {
    Run(&Tmainform::Button7Click);
    Arrive(ReadReply({9, 0x0102, 3000}));
    ASSERT_EQ(objects.communication.Busy.load(), 0);
    Run(&Tmainform::Button9Click);  // the motor page's read leaves before processing
    ASSERT_EQ(objects.communication.LastStart.load(), 40u);
    Process();
    EXPECT_EQ(objects.registerImage.Get(0), 9);
    EXPECT_EQ(objects.registerImage.Get(2), 3000);
    EXPECT_EQ(objects.registerImage.Get(40), 0);
    EXPECT_EQ(objects.registerImage.Get(41), 0);
    EXPECT_EQ(form.findChild<QLabel*>("Label28")->text(), "9");
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit6")->text(), "");
}

// A late reply to the motor page's read, taken for the answer to the system page's: its 18
// registers are not the 9 asked for, so no motor word reaches the system page (where the next
// "设    置" would write it into R64..R72).
TEST_F(DeviceData, LateReplyOfAnotherBlockIsRefused) {
    Run(&Tmainform::Button9Click);
    objects.communication.Busy = 0;  // the time-out was taken
    Run(&Tmainform::Button11Click);
    std::vector<uint16_t> motor(18, 0);
    motor[1] = 4137;  // R41, where the system page would show R65 "41.37"
    Arrive(ReadReply(motor));
    Process();
    EXPECT_EQ(Lines(dialogs.Taken()), std::vector<std::string>{"box 警告：通信数据长度错误！"});
    EXPECT_EQ(form.findChild<QLineEdit*>("Edit9")->text(), "");
    for (uint16_t address = 40; address < 73; ++address)
        EXPECT_EQ(objects.registerImage.Get(address), 0) << "register " << address;
    EXPECT_EQ(objects.communication.Busy.load(), 0) << "the request has its answer, a spoilt one";
}

}  // namespace
