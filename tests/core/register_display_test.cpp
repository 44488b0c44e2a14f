// What the operator sees for a stored register, written as the text on the screen.

#include "device/register_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include "device/register_map.h"

namespace veltro9 {
namespace {

using Registers = std::vector<std::pair<uint16_t, uint16_t>>;

// A value that spans several registers lists them all, because its text comes only with the last
// one.
struct TextCase {
    const char* name;
    Registers registers;  // stored in this order, each shown as it is stored
    const char* control;
    const char* text;     // the control's text after the last register
};
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

// The rows fix each scaling by its numbers. The firmware's low byte counts hundredths and may
// carry: 0x0196 is 1 + 150/100, so V2.50. Speeds are signed 32-bit with the high half first:
// 0xFFFF, 0xFA24 is -1500. Load rate and input PWM are both in tenths, but only the load rate is
// signed: 0xFFF6 is -10 and shows -1.00, against 65526 and 6552.60. Gains are unsigned 32-bit over
// 32768: 0x00004000 is 16384/32768, so 0.500. Phase items are bytes, the low one first: 0x0201
// gives 1,2.
const TextCase kTextCases[] = {
    {"DeviceId", {{0, 9}}, "Label28", "9"},
    {"FirmwareVersion", {{1, 0x0102}}, "Label29", "V1.02"},
    {"FirmwareLowByteCarries", {{1, 0x0196}}, "Label29", "V2.50"},
    {"FirmwareWhole", {{1, 0x0100}}, "Label29", "V1.00"},
    {"MaxCurrent", {{2, 3000}}, "Label30", "30.00"},
    {"Current", {{8, 1234}}, "Label33", "12.34"},
    {"SmallCurrent", {{8, 5}}, "Label33", "0.05"},
    {"SpeedPositive", {{9, 0x0000}, {10, 0x05DC}}, "Label34", "1500"},
    {"SpeedNegative", {{9, 0xFFFF}, {10, 0xFA24}}, "Label34", "-1500"},
    {"SpeedMinus200", {{9, 0xFFFF}, {10, 0xFF38}}, "Label34", "-200"},
    {"FaultNone", {{11, 0}}, "Label47", "无"},
    {"FaultPhase", {{11, 3}}, "Label47", "相位异常"},
    {"FaultLast", {{11, 15}}, "Label47", "相电流异常"},
    {"FaultBeyondTable", {{11, 16}}, "Label47", "未知异常"},
    {"FaultFF", {{11, 0x00FF}}, "Label47", "未知异常"},
    {"FaultHighest", {{11, 0xFFFF}}, "Label47", "未知异常"},
    {"InternalVoltage", {{12, 3300}}, "Label38", "3300"},
    {"ExternalVoltage", {{13, 65535}}, "Label39", "65535"},
    {"LevelLow", {{14, 0}}, "Label42", "低"},
    {"LevelHighAnyNonZero", {{14, 2}}, "Label42", "高"},
    {"DirectionLevel", {{18, 1}}, "Label16", "高"},
    {"ModeLearning", {{19, 7}}, "Label20", "相序学习"},
    {"ModeUnknownInTable", {{19, 15}}, "Label20", "未知模式"},
    {"ModeUnknown23", {{19, 23}}, "Label20", "未知模式"},
    {"ModeSensoredInternalClosed", {{19, 25}}, "Label20", "有感内部闭环"},
    {"ModeFirst", {{19, 0}}, "Label20", "无感通讯开环"},
    {"ModeLast", {{19, 29}}, "Label20", "有感摇杆闭环"},
    {"ModeBeyondTable", {{19, 30}}, "Label20", "未知模式"},
    {"LoadRateNegative", {{20, 0xFC18}}, "Label44", "-100.00"},
    {"LoadRateMinusOne", {{20, 0xFFF6}}, "Label44", "-1.00"},
    {"InputPwm", {{21, 1000}}, "Label36", "100.00"},
    {"InputPwmUnsigned", {{21, 0xFFF6}}, "Label36", "6552.60"},
    {"Voltage", {{22, 36}}, "Label68", "36"},
    {"TemperatureUnsigned", {{23, 0xFFFB}}, "Label71", "65531"},
    {"RatedCurrent", {{40, 150}}, "Edit6", "1.50"},
    {"MaxSpeed", {{41, 0x0000}, {42, 0x0BB8}}, "Edit12", "3000"},
    {"MaxSpeed100000", {{41, 0x0001}, {42, 0x86A0}}, "Edit12", "100000"},
    {"MinSpeedNegative", {{43, 0xFFFF}, {44, 0xFF9C}}, "Edit8", "-100"},
    {"PolePairsZeroAsStored", {{45, 0}}, "Edit17", "0"},
    {"PhaseText", {{46, 0x0201}, {47, 0x0403}, {48, 0x0605}}, "Edit37", "1,2,3,4,5,6"},
    {"PhaseTwoDigitItems", {{46, 0x0A0B}, {47, 0x0403}, {48, 0x0605}}, "Edit37", "11,10,3,4,5,6"},
    {"PhaseWholeBytes", {{46, 0xFFFF}, {47, 0}, {48, 0}}, "Edit37", "255,255,0,0,0,0"},
    {"Acceleration", {{51, 65535}}, "Edit4", "65535"},
    {"LockCurrentZero", {{57, 0}}, "Edit22", "0.00"},
    {"ShutdownCurrentTop", {{65, 65535}}, "Edit9", "655.35"},
    {"InternalUpperBoundRight", {{66, 3300}}, "Edit7", "3300"},
    {"InternalLowerBoundLeft", {{67, 100}}, "Edit5", "100"},
    {"WorkingUpperBoundRight", {{70, 60}}, "Edit10", "60"},
    {"WorkingLowerBoundLeft", {{71, 12}}, "Edit54", "12"},
    {"KpHalf", {{74, 0x0000}, {75, 0x4000}}, "Edit29", "0.500"},
    {"KpOne", {{74, 0x0000}, {75, 0x8000}}, "Edit29", "1.000"},
    {"KiTwo", {{76, 0x0001}, {77, 0x0000}}, "Edit30", "2.000"},
    {"KdSmallest", {{78, 0x0000}, {79, 0x0001}}, "Edit21", "0.000"},
    {"GainTopBitIsUnsigned", {{74, 0xFFFF}, {75, 0x8000}}, "Edit29", "131071.000"},
    {"CommStopTime", {{80, 5}}, "Edit27", "5"},
    {"DriverAddress", {{81, 247}}, "Edit53", "247"},
    {"CanId", {{85, 127}}, "Edit16", "127"},
    {"HeartBeatHidden", {{88, 1000}}, "Edit18", "1000"},
    {"CanStopTime", {{89, 3}}, "Edit15", "3"},
};

class RegisterTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RegisterTextTest, ShowsTheOperatorsText) {
    const auto& c = GetParam();
    RegisterImage image;
    RegisterDisplay display;
    // Starts the phase text empty, as the display gathers it over the registers of one reply.
    display.StartReply();
    ShownValue last;
    // Each register is stored just before it is shown, so Show sees the image as it stands at that
    // point of a reply. Results before the last are overwritten unchecked; what a first half alone
    // gives is covered by kOtherKinds.
    for (const auto& [address, value] : c.registers) {
        image.Set(address, value);
        last = display.Show(image, address);
    }
    // Comes first, because control and text are compared only for a result of kind Text. A row
    // without registers would leave the default ShownValue to be judged here.
    ASSERT_EQ(last.kind, ShownValue::Kind::Text);
    EXPECT_STREQ(last.control, c.control);
    EXPECT_EQ(last.text, c.text);
    // The fixed wordings (all of them Chinese) are marked for the window to translate; numbers not.
    const bool wording = std::any_of(last.text.begin(), last.text.end(), [](char ch) { return ch & 0x80; });
    // A byte with its top bit set occurs only outside ASCII, so the digits, signs, points, commas
    // and the V of formatted values leave this false. For a wording, the mark must equal the text
    // shown.
    if (wording) {
        EXPECT_STREQ(last.wording, c.text);
    } else {
        EXPECT_EQ(last.wording, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Registers, RegisterTextTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every formatted number keeps its point under a locale whose decimal separator is a comma.
TEST(RegisterText, DecimalPointStaysAPointUnderACommaLocale) {
    // With a null locale, setlocale only asks for the current name and changes nothing.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string it returned.
    const std::string restore = previous ? previous : "C";
    // The last is the same locale by its Windows name.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") &&
        !std::setlocale(LC_NUMERIC, "German_Germany.1252"))
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    // Formatting that followed the locale would give "1,50" here. Both checks are EXPECT, not
    // ASSERT, so a failure still reaches the line that restores the locale.
    EXPECT_EQ(FormatHundredths(150), "1.50");
    EXPECT_EQ(FormatGain(0x8000), "1.000");
    // The locale belongs to the whole process, so leaving it changed would reach the tests that
    // run after this one. The skip above needs no restoring, since a setlocale call that fails
    // leaves the locale as it was.
    std::setlocale(LC_NUMERIC, restore.c_str());
}

// The item and checked fields count only for their own kind; in other rows -1 and false are
// fillers that are not compared.
struct OtherKindCase {
    const char* name;
    uint16_t address;
    uint16_t value;
    ShownValue::Kind kind;
    const char* control;
    int item;
    bool checked;
};
void PrintTo(const OtherKindCase& c, std::ostream* out) { *out << c.name; }

// The Nothing rows include registers that are part of a longer value: 9 waits for 10, 74 for 75,
// and 47 for the last phase register, 48. A gap in the map, an address past its end and a command
// register also show nothing.
const OtherKindCase kOtherKinds[] = {
    {"StudyStatusLearned", 49, 1, ShownValue::Kind::Item, "ComboBox8", 1, false},
    // No range check here: the control decides what a number beyond its list means.
    {"StartLoadBeyondList", 50, 9, ShownValue::Kind::Item, "ComboBox3", 9, false},
    {"IndexHighest", 87, 65535, ShownValue::Kind::Item, "ComboBox7", 65535, false},
    {"VoltageDetectAnyNonZero", 72, 5, ShownValue::Kind::Check, "CheckBox2", -1, true},
    {"VoltageDetectOff", 72, 0, ShownValue::Kind::Check, "CheckBox2", -1, false},
    {"SpeedHighHalfAlone", 9, 1, ShownValue::Kind::Nothing, "", -1, false},
    {"KpHighHalfAlone", 74, 1, ShownValue::Kind::Nothing, "", -1, false},
    {"PhaseBeforeTheLast", 47, 0x0403, ShownValue::Kind::Nothing, "", -1, false},
    {"GapInTheMap", 5, 1, ShownValue::Kind::Nothing, "", -1, false},
    {"BeyondTheMap", 90, 1, ShownValue::Kind::Nothing, "", -1, false},
    {"CommandRegister", 32, 1, ShownValue::Kind::Nothing, "", -1, false},
};

class RegisterOtherKindTest : public ::testing::TestWithParam<OtherKindCase> {};

TEST_P(RegisterOtherKindTest, SelectsChecksOrLeavesAlone) {
    const auto& c = GetParam();
    RegisterImage image;
    image.Set(c.address, c.value);
    RegisterDisplay display;
    const ShownValue shown = display.Show(image, c.address);
    EXPECT_EQ(shown.kind, c.kind);
    // EXPECT_STREQ tells a null pointer from an empty string, so a result of kind Nothing must
    // still carry "" as its control.
    EXPECT_STREQ(shown.control, c.control);
    if (c.kind == ShownValue::Kind::Item) {
        EXPECT_EQ(shown.item, c.item);
    }
    if (c.kind == ShownValue::Kind::Check) {
        EXPECT_EQ(shown.checked, c.checked);
    }
}

INSTANTIATE_TEST_SUITE_P(Registers, RegisterOtherKindTest, ::testing::ValuesIn(kOtherKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The phase text of one reply never carries the items of the reply before it.
TEST(RegisterText, PhaseTextStartsAfreshWithEveryReply) {
    RegisterImage image;
    RegisterDisplay display;
    // Two replies that break off after register 46, leaving the items 1,2 and then 3,4 gathered
    // but never completed by 48.
    for (const uint16_t value : {0x0201, 0x0403}) {
        display.StartReply();
        image.Set(46, value);
        display.Show(image, 46);
    }
    display.StartReply();
    // Register 46 is not shown in this reply, though the image still holds 0x0403 for it. The
    // expected text has four items, so it is built from the registers shown since StartReply and
    // not read back from the image; items left over would stand before "3,4,5,6".
    image.Set(47, 0x0403);
    image.Set(48, 0x0605);
    display.Show(image, 47);
    EXPECT_EQ(display.Show(image, 48).text, "3,4,5,6");
}

// Each written block's fields cover each of its registers exactly once, so a write sends
// nothing stale; the backup holds the 43 parameter registers, each once.
TEST(RegisterMap, WrittenBlocksAndBackupCoverEveryParameterRegisterOnce) {
    const RegisterBlock written[] = {blocks::kMotor, blocks::kSystem, blocks::kPid, blocks::kRs485, blocks::kCan};
    // One count per address, shared by all the blocks, so a register claimed by two blocks reaches
    // 2 and fails just as an unclaimed one at 0 does.
    std::vector<int> covered(256, 0);
    for (const RegisterBlock& block : written) {
        uint8_t step = 0;
        for (const RegisterRow* field : WriteOrder(block)) {
            // Steps count from 1 in each block without a gap, in the order WriteOrder returns the
            // fields.
            EXPECT_EQ(field->writeStep, ++step) << field->key;
            // Registers a field takes: two for Long and Gain, three for Phase, one otherwise. A
            // gain at 74 therefore marks 74 and 75, and a phase field at 46 marks 46 to 48.
            const int width = field->encoding == Encoding::Long || field->encoding == Encoding::Gain ? 2
                              : field->encoding == Encoding::Phase                                   ? 3
                                                                                                     : 1;
            for (int i = 0; i < width; ++i) ++covered[field->address + i];
        }
        // Walks the block's whole range rather than its fields, which is what exposes a register
        // that no field fills.
        for (uint16_t address = block.start; address < block.start + block.count; ++address)
            EXPECT_EQ(covered[address], 1) << "register " << address;
    }
    const auto keys = BackupOrder();
    ASSERT_EQ(keys.size(), 43u);
    for (size_t i = 0; i < keys.size(); ++i) {
        // Steps follow the position from 1 to 43, so the same row cannot appear twice: it has only
        // one backupStep to match.
        EXPECT_EQ(keys[i]->backupStep, i + 1) << keys[i]->key;
        // The counts come from the written blocks, so this ties each backup key to a register that
        // a write also sends.
        EXPECT_EQ(covered[keys[i]->address], 1) << keys[i]->key;
    }
}

}  // namespace
}  // namespace veltro9
