// Page texts to register values, as the driver receives them.

#include "device/encodings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "util/conversions.h"

namespace veltro9 {
namespace {

// An encoder's result widened to 32 bits; the pairs' high half is the lower register.
using Encoder = std::function<uint32_t(const std::string&)>;

// A row uses either value or error, chosen by valid; the other one is only a filler.
struct EncodeCase {
    const char* name;
    Encoder encode;
    const char* text;
    bool valid;
    // For the 16-bit encoders the upper half has to be 0: -1 as a word is 65535 here, not
    // 0xFFFFFFFF.
    uint32_t value;
    const char* error;  // what the operator reads when the text does not convert
};
void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

// The tables below copy these objects during static initialization, which runs in order of
// definition within a file, so the encoders have to be defined before them.
const Encoder kWord = [](const std::string& t) { return EncodeWord(t); };
const Encoder kLong = [](const std::string& t) { return EncodeLong(t); };
const Encoder kHundredths = [](const std::string& t) { return EncodeHundredths(t); };
const Encoder kGain = [](const std::string& t) { return EncodeGain(t); };

// The cast comes before the shift because a uint16_t is promoted to int, where 65535 << 16 would
// not fit. Pair(1, 4464) is 65536 + 4464 = 70000.
constexpr uint32_t Pair(uint16_t high, uint16_t low) { return (uint32_t(high) << 16) | low; }

// Two limits apply in turn. The scaled product has to fit a signed 64-bit integer:
// 92233720368547758.07 x 100 is 2^63 - 1 and passes, one hundredth more is refused. What fits is
// then cut to the register width without an error: 700 gives 70000 - 65536 = 4464, and a gain of
// 131072 gives 2^32, hence 0. A negative result wraps the same way: -1.5 gives -150, stored as
// 65386.
const EncodeCase kEncodeCases[] = {
    // Hundredths: the text's own decimal digits, truncated toward zero, low 16 bits. A binary
    // fraction lies just below 0.53, 10.15, 0.29 and 655.35: a product in floating point loses one.
    {"HundredthsPlain", kHundredths, "1.5", true, 150, nullptr},
    {"HundredthsTruncates", kHundredths, "1.999", true, 199, nullptr},
    {"Hundredths053", kHundredths, "0.53", true, 53, nullptr},
    {"Hundredths1015", kHundredths, "10.15", true, 1015, nullptr},
    {"Hundredths029", kHundredths, "0.29", true, 29, nullptr},
    {"Hundredths4137", kHundredths, "41.37", true, 4137, nullptr},
    {"HundredthsTruncatesNegative", kHundredths, "-0.539", true, uint16_t(-53), nullptr},
    {"HundredthsBelowAHundredth", kHundredths, "0.009", true, 0, nullptr},
    {"HundredthsLeadingZeros", kHundredths, "0001.50", true, 150, nullptr},
    {"HundredthsPointFirst", kHundredths, ".5", true, 50, nullptr},
    {"HundredthsPointLast", kHundredths, "5.", true, 500, nullptr},
    {"HundredthsExponentShiftsDigits", kHundredths, "1015e-2", true, 1015, nullptr},
    {"HundredthsNegativeExponent", kHundredths, "5.3e-1", true, 53, nullptr},
    {"HundredthsTinyExponent", kHundredths, "1e-4000", true, 0, nullptr},
    {"HundredthsZeroHugeExponent", kHundredths, "0e99999", true, 0, nullptr},
    {"HundredthsTop", kHundredths, "655.35", true, 65535, nullptr},
    {"HundredthsWrapsToZero", kHundredths, "655.36", true, 0, nullptr},
    {"HundredthsNegative", kHundredths, "-1.5", true, 65386, nullptr},
    {"HundredthsMinusOne", kHundredths, "-1", true, 65436, nullptr},
    {"HundredthsWraps700", kHundredths, "700", true, 4464, nullptr},
    {"HundredthsExponent", kHundredths, "1e2", true, 10000, nullptr},
    {"HundredthsBlanksAround", kHundredths, " 2.5 ", true, 250, nullptr},
    {"HundredthsLargestProduct", kHundredths, "92233720368547758.07", true, uint16_t(9223372036854775807ULL), nullptr},
    {"HundredthsProductOf2To63", kHundredths, "92233720368547758.08", false, 0,
     "'92233720368547758.08' is not a valid floating point value"},
    {"HundredthsBeyond64Bits", kHundredths, "1e17", false, 0, "'1e17' is not a valid floating point value"},
    {"HundredthsHugeExponent", kHundredths, "1e4000", false, 0, "'1e4000' is not a valid floating point value"},
    {"HundredthsHugeNegative", kHundredths, "-1e4000", false, 0, "'-1e4000' is not a valid floating point value"},
    {"HundredthsEmpty", kHundredths, "", false, 0, "'' is not a valid floating point value"},
    {"HundredthsLetters", kHundredths, "abc", false, 0, "'abc' is not a valid floating point value"},
    {"HundredthsLoneMinus", kHundredths, "-", false, 0, "'-' is not a valid floating point value"},
    {"HundredthsComma", kHundredths, "1,5", false, 0, "'1,5' is not a valid floating point value"},
    // Word: signed 32-bit text, low 16 bits.
    {"Word", kWord, "1000", true, 1000, nullptr},
    {"WordWraps", kWord, "70000", true, 4464, nullptr},
    {"WordMinusOne", kWord, "-1", true, 65535, nullptr},
    {"WordInt32Max", kWord, "2147483647", true, 65535, nullptr},
    {"WordBeyondInt32", kWord, "2147483648", false, 0, "'2147483648' is not a valid integer value"},
    {"WordDecimal", kWord, "1.5", false, 0, "'1.5' is not a valid integer value"},
    {"WordExponent", kWord, "1e3", false, 0, "'1e3' is not a valid integer value"},
    {"WordEmpty", kWord, "", false, 0, "'' is not a valid integer value"},
    // Long: the whole signed 32-bit value over two registers.
    {"Long3000", kLong, "3000", true, Pair(0, 3000), nullptr},
    {"LongMinusOne", kLong, "-1", true, Pair(65535, 65535), nullptr},
    {"Long70000", kLong, "70000", true, Pair(1, 4464), nullptr},
    {"LongMinus200", kLong, "-200", true, Pair(65535, 65336), nullptr},
    {"LongLoneMinus", kLong, "-", false, 0, "'-' is not a valid integer value"},
    // Gain: × 32768 truncated, low 32 bits over two registers.
    {"GainOne", kGain, "1", true, Pair(0, 32768), nullptr},
    {"GainTenth", kGain, "0.1", true, Pair(0, 3276), nullptr},  // 3276.8 cut
    {"GainShownOfTheWord3277", kGain, "0.100", true, Pair(0, 3276), nullptr},
    {"GainExactTenthOf3277", kGain, "0.100006103515625", true, Pair(0, 3277), nullptr},
    {"GainNegativeTenth", kGain, "-0.1", true, uint32_t(-3276), nullptr},
    {"GainExponent", kGain, "25e-1", true, Pair(1, 16384), nullptr},
    {"GainOneAndAHalf", kGain, "1.5", true, Pair(0, 49152), nullptr},
    {"GainTwoAndAHalf", kGain, "2.5", true, Pair(1, 16384), nullptr},
    {"GainMinusOne", kGain, "-1", true, Pair(65535, 32768), nullptr},
    {"GainAbove32Bits", kGain, "131072", true, Pair(0, 0), nullptr},
    {"GainBeyond64Bits", kGain, "1e15", false, 0, "'1e15' is not a valid floating point value"},
    {"GainEmpty", kGain, "", false, 0, "'' is not a valid floating point value"},
};

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, GivesTheRegisterValueOrTheOperatorsError) {
    const auto& c = GetParam();
    if (c.valid) {
        EXPECT_EQ(c.encode(c.text), c.value);
        return;
    }
    // Only ConversionError is caught; an exception of another type leaves the body and GoogleTest
    // reports it as a failure.
    try {
        c.encode(c.text);
        FAIL() << "converted";
    } catch (const ConversionError& error) {
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(error.what(), c.error);
    }
}

// The row names become test names, so each has to be unique in the table and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Texts, EncodeTest, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window names a refused field by why: not a number of its kind, or one it cannot hold.
struct ReasonCase {
    Encoder encode;
    const char* text;
    // Checked apart from the message, since a text that is no number and one that is too large
    // produce the same wording.
    ConversionError::Reason reason;
};
constexpr auto kNotANumber = ConversionError::Reason::NotANumber;
constexpr auto kTooLarge = ConversionError::Reason::TooLarge;
// The form is judged before the size. 1e3 is no integer text although 1000 would fit, and inf is
// no number, not a large one. 1e17 is a proper number whose hundredths, 1e19, pass the 64-bit
// limit of about 9.22e18. Blanks around -2147483649 do not hide that it is too large.
const ReasonCase kReasonCases[] = {
    {kWord, "", kNotANumber},          {kWord, "-", kNotANumber},
    {kWord, "1.5", kNotANumber},       {kWord, "1e3", kNotANumber},
    {kWord, "0x10", kNotANumber},      {kWord, "2147483648", kTooLarge},
    {kLong, " -2147483649 ", kTooLarge}, {kLong, "99999999999999999999", kTooLarge},
    {kHundredths, "abc", kNotANumber}, {kHundredths, "1e", kNotANumber},
    {kHundredths, "inf", kNotANumber}, {kHundredths, "1e17", kTooLarge},
    {kHundredths, "-1e4000", kTooLarge}, {kGain, "", kNotANumber},
    {kGain, "1e15", kTooLarge},
};

TEST(Encode, RefusalSaysWhetherTheTextIsNoNumberOrTooLarge) {
    for (const ReasonCase& c : kReasonCases) {
        try {
            c.encode(c.text);
            // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would return from
            // the test at the first one.
            ADD_FAILURE() << "'" << c.text << "' converted";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.reason(), c.reason) << "'" << c.text << "'";
        }
    }
}

TEST(Encode, IndexAndFlag) {
    // A negative index is not refused: -1 keeps its low 16 bits and becomes 65535.
    EXPECT_EQ(EncodeIndex(-1), 65535);
    EXPECT_EQ(EncodeIndex(0), 0);
    EXPECT_EQ(EncodeIndex(13), 13);
    EXPECT_EQ(EncodeFlag(true), 1);
    EXPECT_EQ(EncodeFlag(false), 0);
}

using Verdict = PhaseDigits::Verdict;

struct PhaseCase {
    const char* name;
    // One element per character: a full-width comma counts as one position here, while in UTF-8 it
    // would take three bytes and shift the digits after it.
    const char32_t* text;
    // The smallest digit accepted. The same text, 0,1,2,3,4,5, is valid with 0 and refused with 1;
    // the largest accepted digit is 6 either way.
    uint8_t lowest;
    Verdict verdict;
    // Meaningful only with Verdict::Valid; the refused rows leave it empty.
    std::array<uint8_t, 6> digits;
};
void PrintTo(const PhaseCase& c, std::ostream* out) { *out << c.name; }

// The digits stand at indices 0, 2, 4, 6, 8 and 10, so a text needs at least 11 characters:
// 1,2,3,4,5, has 10 and is too short. What stands between the digits or after the eleventh
// character is not examined. The six digits have to differ, and full-width digits do not count as
// digits.
const PhaseCase kPhaseCases[] = {
    {"InOrder", U"1,2,3,4,5,6", 0, Verdict::Valid, {1, 2, 3, 4, 5, 6}},
    {"ZeroAcceptedForTheDriver", U"0,1,2,3,4,5", 0, Verdict::Valid, {0, 1, 2, 3, 4, 5}},
    {"ZeroRefusedForTheBackup", U"0,1,2,3,4,5", 1, Verdict::Invalid, {}},
    {"OtherSeparators", U"1-2-3-4-5-6", 0, Verdict::Valid, {1, 2, 3, 4, 5, 6}},
    {"TailIgnored", U"1,2,3,4,5,6,9", 0, Verdict::Valid, {1, 2, 3, 4, 5, 6}},
    {"ChineseCommasAreOneCharacterEach", U"5，1，6，4，2，3", 0, Verdict::Valid, {5, 1, 6, 4, 2, 3}},
    {"RepeatedDigit", U"1,2,3,4,5,5", 0, Verdict::Invalid, {}},
    {"SevenIsNoPhase", U"1,2,3,4,5,7", 0, Verdict::Invalid, {}},
    {"FullWidthDigits", U"１,２,３,４,５,６", 0, Verdict::Invalid, {}},
    {"Letters", U"a,b,c,d,e,f", 0, Verdict::Invalid, {}},
    {"TooShort", U"1,2,3", 0, Verdict::TooShort, {}},
    {"OneShort", U"1,2,3,4,5,", 0, Verdict::TooShort, {}},
    {"Empty", U"", 0, Verdict::TooShort, {}},
};

class PhaseTextTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseTextTest, ReadsSixDigitsAtTheOddPositions) {
    const auto& c = GetParam();
    const PhaseDigits phase = ReadPhaseText(c.text, c.lowest);
    EXPECT_EQ(phase.verdict, c.verdict);
    // A refused text is held to its verdict alone, so this test promises nothing about the digits
    // left behind in that case.
    if (c.verdict == Verdict::Valid) {
        EXPECT_EQ(phase.digits, c.digits);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PhaseTextTest, ::testing::ValuesIn(kPhaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The later digit is multiplied by 256 and the earlier one added: digits 1 and 2 give 2 x 256 + 1
// = 513. Swapping the arguments would give 258, so the order matters to each caller.
TEST(PhaseText, RegistersCarryTheEarlierDigitInTheLowByte) {
    EXPECT_EQ(PhaseRegister(1, 2), 513);
    EXPECT_EQ(PhaseRegister(3, 4), 1027);
    EXPECT_EQ(PhaseRegister(5, 6), 1541);
    EXPECT_EQ(PhaseRegister(0, 1), 256);
}

}  // namespace
}  // namespace veltro9
