/*
 * Spells bytes as text, high four bits first; a length of zero gives an empty string without
 * reading the pointer.
 */
#include "util/hex_bytes.h"

namespace veltro9 {

std::string FormatHexBytes(const uint8_t* bytes, uint16_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size_t(length) * 3);
    for (uint16_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
        text += ' ';
    }
    return text;
}

}  // namespace veltro9
