#include "util/conversions.h"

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
    if (mantissaDigits == 0) return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        if (SkipDigits(text, pos) == 0) return false;
    }
    return pos == text.size();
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
    if (hex == HexPrefix::Accepted && text.size() > 2 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    // The magnitude may reach 2^31 for the most negative value; anything beyond fails at once.
    constexpr uint64_t kLimit = uint64_t{1} << 31;
    uint64_t magnitude = 0;
    for (char c : text) {
        const int digit = base == 16 ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * base + static_cast<uint64_t>(digit);
        if (magnitude > kLimit) return std::nullopt;
    }
    if (!negative && magnitude == kLimit) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                         : static_cast<int64_t>(magnitude));
}

int32_t StrToInt(const std::string& text) {
    if (const auto value = ParseInt32(text)) return *value;
    const auto reason = IsDecimalIntegerText(TrimBlanks(text)) ? ConversionError::Reason::TooLarge
                                                               : ConversionError::Reason::NotANumber;
    throw ConversionError("'" + text + "' is not a valid integer value", reason);
}

long double StrToFloat(const std::string& text) {
    const std::string_view trimmed = TrimBlanks(text);
    const bool decimal = IsDecimalFloatText(trimmed);
    if (decimal) {
        const long double value = ParseLongDoubleC(std::string(trimmed));
        if (std::isfinite(value)) return value;
    }
    throw ConversionError("'" + text + "' is not a valid floating point value",
                          decimal ? ConversionError::Reason::TooLarge : ConversionError::Reason::NotANumber);
}

}  // namespace veltro9
