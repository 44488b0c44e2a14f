#include "util/conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "util/c_locale.h"

namespace veltro9 {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Skips a run of decimal digits starting at pos; returns how many there were.
size_t SkipDigits(std::string_view text, size_t& pos) {
    const size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    return pos - start;
}

// sign? digits
bool IsDecimalIntegerText(std::string_view text) {
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    return SkipDigits(text, pos) > 0 && pos == text.size();
}

// sign? digits ('.' digits?)? | sign? '.' digits, then an optional exponent e/E sign? digits.
bool IsDecimalFloatText(std::string_view text) {
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    size_t mantissaDigits = SkipDigits(text, pos);
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        mantissaDigits += SkipDigits(text, pos);
    }
    // Digits on both sides of the point count together: "5." and ".5" pass, while "." and a lone
    // sign stop here.
    if (mantissaDigits == 0) return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        if (SkipDigits(text, pos) == 0) return false;
    }
    return pos == text.size();
}

// A decimal text as its digits without leading zeros and the place of the point among them, the
// exponent applied: the value is 0.<digits> × 10^point.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    long long point = 0;
};

// The text must be one IsDecimalFloatText accepts.
DecimalDigits SplitDecimal(std::string_view text) {
    // Far beyond any product that fits 64 bits, and far within what a long long holds.
    constexpr long long kExponentBound = 1000000000LL;
    DecimalDigits number;
    size_t pos = 0;
    if (text[pos] == '+' || text[pos] == '-') number.negative = text[pos++] == '-';
    long long integerDigits = 0;
    bool afterPoint = false;
    for (; pos < text.size() && text[pos] != 'e' && text[pos] != 'E'; ++pos) {
        if (text[pos] == '.') {
            afterPoint = true;
            continue;
        }
        number.digits += text[pos];
        if (!afterPoint) ++integerDigits;
    }
    long long exponent = 0;
    if (pos < text.size()) {
        ++pos;
        bool negativeExponent = false;
        if (text[pos] == '+' || text[pos] == '-') negativeExponent = text[pos++] == '-';
        for (; pos < text.size(); ++pos) exponent = std::min(exponent * 10 + (text[pos] - '0'), kExponentBound);
        if (negativeExponent) exponent = -exponent;
    }
    number.point = integerDigits + exponent;
    const size_t zeros = std::min(number.digits.find_first_not_of('0'), number.digits.size());
    number.digits.erase(0, zeros);
    number.point -= static_cast<long long>(zeros);
    return number;
}

// The whole part of 0.<digits> × 10^point × scale, or nullopt when it reaches 2^63.
std::optional<uint64_t> ScaledMagnitude(const DecimalDigits& number, uint32_t scale) {
    constexpr uint64_t kBound = uint64_t{1} << 63;
    constexpr long long kMostIntegerDigits = 19;  // 10^19 > 2^63 even before the scale
    const std::string& digits = number.digits;
    if (digits.empty()) return 0;
    if (number.point > kMostIntegerDigits) return std::nullopt;
    uint64_t whole = 0;  // at most 19 digits: below 2^64
    for (long long i = 0; i < number.point; ++i)
        whole = whole * 10 + (i < static_cast<long long>(digits.size()) ? uint64_t(digits[size_t(i)] - '0') : 0);
    if (scale != 0 && whole > (kBound - 1) / scale) return std::nullopt;
    whole *= scale;
    // The fraction's share, exact: floor((d + x) / 10) equals floor((d + floor(x)) / 10), so the
    // digits are taken from the last one up with whole-number division. Ten zeros after the
    // point put it below one whatever the scale.
    uint64_t fraction = 0;
    if (number.point > -10) {
        const size_t first = number.point > 0 ? size_t(number.point) : 0;
        for (size_t i = digits.size(); i > first; --i) fraction = (uint64_t(digits[i - 1] - '0') * scale + fraction) / 10;
        for (long long zero = number.point; zero < 0; ++zero) fraction /= 10;
    }
    if (whole + fraction >= kBound) return std::nullopt;
    return whole + fraction;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<int32_t> ParseInt32(std::string_view text, HexPrefix hex) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint32_t base = 10;
    // A bare "0x" is too short to count as a prefix, so it stays decimal and fails at the x.
    if (hex == HexPrefix::Accepted && text.size() > 2 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Catches blank text and a sign with nothing after it, which the loop would otherwise turn
    // into 0.
    if (text.empty()) return std::nullopt;
    // The magnitude may reach 2^31 for the most negative value; anything beyond fails at once.
    constexpr uint64_t kLimit = uint64_t{1} << 31;
    uint64_t magnitude = 0;
    for (char c : text) {
        const int digit = base == 16 ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * base + static_cast<uint64_t>(digit);
        // Checked after each digit, so the magnitude is at most 2^31 before the next
        // multiplication, and 16 times that fits easily in 64 bits.
        if (magnitude > kLimit) return std::nullopt;
    }
    // "-2147483648" passes, "2147483648" does not.
    if (!negative && magnitude == kLimit) return std::nullopt;
    // Negated in 64 bits because 2^31 itself does not fit in int32_t.
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                         : static_cast<int64_t>(magnitude));
}

int32_t StrToInt(const std::string& text) {
    if (const auto value = ParseInt32(text)) return *value;
    // "99999999999" gives TooLarge; "12a" and "0x10" give NotANumber.
    const auto reason = IsDecimalIntegerText(TrimBlanks(text)) ? ConversionError::Reason::TooLarge
                                                               : ConversionError::Reason::NotANumber;
    throw ConversionError("'" + text + "' is not a valid integer value", reason);
}

long double StrToFloat(const std::string& text) {
    const std::string_view trimmed = TrimBlanks(text);
    const bool decimal = IsDecimalFloatText(trimmed);
    if (decimal) {
        const long double value = ParseLongDoubleC(std::string(trimmed));
        // "1e9999" becomes infinity and falls through to TooLarge; a number too small to represent
        // stays finite and is returned.
        if (std::isfinite(value)) return value;
    }
    throw ConversionError("'" + text + "' is not a valid floating point value",
                          decimal ? ConversionError::Reason::TooLarge : ConversionError::Reason::NotANumber);
}

int64_t StrToScaledInteger(const std::string& text, uint32_t scale) {
    const std::string_view trimmed = TrimBlanks(text);
    const std::string message = "'" + text + "' is not a valid floating point value";
    if (!IsDecimalFloatText(trimmed)) throw ConversionError(message, ConversionError::Reason::NotANumber);
    const DecimalDigits number = SplitDecimal(trimmed);
    const std::optional<uint64_t> magnitude = ScaledMagnitude(number, scale);
    if (!magnitude) throw ConversionError(message, ConversionError::Reason::TooLarge);
    const int64_t value = static_cast<int64_t>(*magnitude);
    return number.negative ? -value : value;
}

}  // namespace veltro9
