#pragma once
// Text-to-number conversions of the operator's fields, with the operator-facing error texts.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veltro9 {

// Thrown when a field's text is not a number; what() names the text. The window names the field
// instead, by why the text was refused.
class ConversionError : public std::runtime_error {
public:
    enum class Reason {
        NotANumber,  // not a number of the kind asked for
        TooLarge,    // a number of that kind, beyond what the conversion can hold
    };
    explicit ConversionError(const std::string& message, Reason reason = Reason::NotANumber)
        : std::runtime_error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// Optional blanks around, optional sign, decimal digits, signed 32-bit range.
// Throws ConversionError "'<text>' is not a valid integer value"; TooLarge for digits beyond the range.
int32_t StrToInt(const std::string& text);

// Decimal point ".", optional sign and exponent, blanks around; no hex, inf or nan; the result
// must be finite. Throws ConversionError "'<text>' is not a valid floating point value"; TooLarge
// for a number whose exponent puts it beyond the extended range.
long double StrToFloat(const std::string& text);

// The number StrToFloat accepts, times `scale`, truncated toward zero, worked out on its decimal
// digits: "0.53" × 100 is 53, whatever a binary fraction makes of 0.53. Throws as StrToFloat;
// TooLarge as well for a product beyond the signed 64-bit range.
int64_t StrToScaledInteger(const std::string& text, uint32_t scale);

enum class HexPrefix { Rejected, Accepted };

// The whole text (blanks around allowed) as a signed 32-bit integer: optional sign, then decimal
// digits or, when accepted, 0x/0X and hexadecimal digits. nullopt for anything else.
std::optional<int32_t> ParseInt32(std::string_view text, HexPrefix hex = HexPrefix::Rejected);

// The text without blanks (spaces and tabs) at either end.
std::string_view TrimBlanks(std::string_view text);

}  // namespace veltro9
