// The text-to-number conversions on any text: each either converts or refuses in its own way, and
// the integer conversions agree with each other.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "util/conversions.h"

using namespace veltro9;
using fuzz::Require;

namespace {

// The operator's text quoted in the message; what() ends at a NUL, so compare up to it.
void RequireMessage(const ConversionError& error, const std::string& text, const char* tail) {
    const std::string expected = "'" + text + "'" + tail;
    Require(std::string(error.what()) == expected.substr(0, expected.find('\0')));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<int32_t> integer;
    try {
        integer = StrToInt(text);
    } catch (const ConversionError& e) {
        RequireMessage(e, text, " is not a valid integer value");
    }
    Require(ParseInt32(text) == integer);
    const std::optional<int32_t> withHex = ParseInt32(text, HexPrefix::Accepted);
    if (integer) Require(withHex == integer);

    try {
        const long double value = StrToFloat(text);
        Require(std::isfinite(value));
        if (integer) Require(value == static_cast<long double>(*integer));
    } catch (const ConversionError& e) {
        RequireMessage(e, text, " is not a valid floating point value");
    }
    const std::string_view trimmed = TrimBlanks(text);
    Require(trimmed.size() <= text.size());
    return 0;
}
