/*
 * Pins down how texts become numbers: 32-bit integers, long doubles, and 64-bit integers scaled on
 * the decimal digits. Two tables drive the first two conversions; a valid row is compared by
 * value, an invalid one has to throw a ConversionError that quotes its text. The single tests
 * after them cover what those rows cannot show: the precision kept beyond double, the limit of the
 * 64-bit product, and a decimal point that does not follow the process-wide C locale.
 */
#include "util/conversions.h"

#include <gtest/gtest.h>

#include <clocale>

namespace veltro9 {
namespace {

struct IntCase {
    const char* name;
    const char* text;
    bool valid;
    // Compared only when valid is true; the refused rows carry 0 as a filler.
    int32_t value;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IntCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const IntCase& c, std::ostream* out) { *out << c.name; }

// Both limits are tested from either side: 2147483647 converts, 2147483648 is refused and not
// wrapped. Blanks and tabs are dropped around the number but refused inside it.
const IntCase kIntCases[] = {
    {"Plain", "200", true, 200},
    {"Negative", "-200", true, -200},
    {"PlusSign", "+7", true, 7},
    {"BlanksAround", "  42\t ", true, 42},
    {"LeadingZeros", "007", true, 7},
    {"Int32Max", "2147483647", true, 2147483647},
    {"Int32Min", "-2147483648", true, INT32_MIN},
    {"AboveInt32Max", "2147483648", false, 0},
    {"BelowInt32Min", "-2147483649", false, 0},
    {"ManyDigits", "99999999999999999999999", false, 0},
    {"Empty", "", false, 0},
    {"OnlyBlanks", "   ", false, 0},
    {"LoneMinus", "-", false, 0},
    {"TrailingLetters", "12abc", false, 0},
    {"InnerBlank", "1 2", false, 0},
    {"DecimalPoint", "1.5", false, 0},
    {"Hexadecimal", "0x10", false, 0},
    {"DoubleSign", "--1", false, 0},
    {"FullWidthDigit", "\xEF\xBC\x91", false, 0},
};

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ConvertsOrNamesTheText) {
    const IntCase& c = GetParam();
    if (c.valid) {
        EXPECT_EQ(StrToInt(c.text), c.value);
        return;
    }
    try {
        StrToInt(c.text);
        FAIL() << "no error for '" << c.text << "'";
    } catch (const ConversionError& error) {
        // The message quotes the text untrimmed: the OnlyBlanks row expects its three blanks
        // between the quotes.
        EXPECT_EQ(std::string(error.what()), "'" + std::string(c.text) + "' is not a valid integer value");
    }
}

// The lambda makes the row's name the test's suffix, so names have to be unique within the table
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, StrToIntTest, ::testing::ValuesIn(kIntCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FloatCase {
    const char* name;
    const char* text;
    bool valid;
    long double value;
};
void PrintTo(const FloatCase& c, std::ostream* out) { *out << c.name; }

// 1e400 lies beyond double's range (about 1.8e308), so its row needs a long double wider than
// double. 1e5000 exceeds the 80-bit extended format too (about 1.2e4932) and has to be refused,
// not turned into infinity.
const FloatCase kFloatCases[] = {
    {"Integer", "1", true, 1.0L},
    {"Fraction", "1.5", true, 1.5L},
    {"Negative", "-1.5", true, -1.5L},
    {"LeadingPoint", ".5", true, 0.5L},
    {"TrailingPoint", "2.", true, 2.0L},
    {"Exponent", "1.5e2", true, 150.0L},
    {"NegativeExponent", "25E-1", true, 2.5L},
    {"BlanksAround", " 0.25 ", true, 0.25L},
    {"BeyondDouble", "1e400", true, 1e400L},
    {"Empty", "", false, 0},
    {"Comma", "1,5", false, 0},
    {"LonePoint", ".", false, 0},
    {"ExponentWithoutDigits", "1e", false, 0},
    {"Hexadecimal", "0x1p3", false, 0},
    {"Infinity", "inf", false, 0},
    {"NotANumber", "nan", false, 0},
    {"Overflow", "1e5000", false, 0},
    {"TrailingLetters", "1.5abc", false, 0},
    {"ChineseText", "\xE5\x8D\x81", false, 0},
};

class StrToFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(StrToFloatTest, ConvertsOrNamesTheText) {
    const FloatCase& c = GetParam();
    if (c.valid) {
        EXPECT_EQ(StrToFloat(c.text), c.value);
        return;
    }
    try {
        StrToFloat(c.text);
        FAIL() << "no error for '" << c.text << "'";
    } catch (const ConversionError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "'" + std::string(c.text) + "' is not a valid floating point value");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StrToFloatTest, ::testing::ValuesIn(kFloatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Extended precision alone puts some decimal texts just below their value (0.53, 655.35): the
// encodings therefore scale the digits themselves (StrToScaledInteger).
TEST(StrToFloatPrecision, KeepsExtendedPrecisionForTruncation) {
    EXPECT_EQ(int64_t(StrToFloat("0.53") * 100), 52);
    // In double, 0.29 * 100 comes to 28.999999999999996 and the cast would cut it to 28; 29 shows
    // that the value never passed through a double.
    EXPECT_EQ(int64_t(StrToFloat("0.29") * 100), 29);
    EXPECT_EQ(int64_t(StrToFloat("1.999") * 100), 199);
    EXPECT_EQ(int64_t(StrToFloat("655.35") * 100), 65534);
    EXPECT_EQ(int64_t(StrToFloat("0.1") * 32768), 3276);
}

// Scaled on the digits: exact at every product, truncated toward zero beyond the scale's step.
TEST(StrToScaledInteger, ScalesTheDecimalDigitsExactly) {
    struct Case {
        const char* text;
        uint32_t scale;
        int64_t value;
    };
    // 0.1 x 32768 = 3276.8 gives 3276, and -3276 for the negative text, since the cut goes toward
    // zero. 0.000030517578125 is exactly 1/32768, the smallest step of that scale, and gives 1.
    const Case cases[] = {
        {"0.53", 100, 53},          {"655.35", 100, 65535},      {"-0.53", 100, -53},
        {"0.1", 32768, 3276},       {"-0.1", 32768, -3276},      {"+2.5", 32768, 81920},
        {"1.999", 100, 199},        {"0.00999", 100, 0},         {"12.34E1", 100, 12340},
        {"0.0000000001", 32768, 0}, {"0.000030517578125", 32768, 1},
        {"9223372036854775807", 1, 9223372036854775807LL},   {"-9223372036854775807", 1, -9223372036854775807LL},
    };
    for (const Case& c : cases) EXPECT_EQ(StrToScaledInteger(c.text, c.scale), c.value) << c.text << " x " << c.scale;
    // The first text is one above the int64_t maximum. The third has twenty digits but shifts back
    // to about 1e19, still too large, and the last has an exponent that itself exceeds 32 bits.
    for (const char* tooLarge : {"9223372036854775808", "1e19", "99999999999999999999e-1", "1e1000000000000"}) {
        try {
            StrToScaledInteger(tooLarge, 1);
            ADD_FAILURE() << tooLarge << " converted";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.reason(), ConversionError::Reason::TooLarge) << tooLarge;
        }
    }
}

TEST(StrToFloatLocale, DecimalPointStaysAPointUnderACommaLocale) {
    // The second is the same locale by its Windows name.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "German_Germany.1252"))
        GTEST_SKIP() << "no de_DE locale here";
    // German locales write the decimal separator as a comma, so a conversion that followed
    // LC_NUMERIC would stop at the point.
    const long double value = StrToFloat("1.5");
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(value, 1.5L);
}

}  // namespace
}  // namespace veltro9
