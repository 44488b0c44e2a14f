#include "util/utf16.h"

#include <cstdint>

namespace veltro9 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

uint16_t UnitAt(std::string_view bytes, size_t i, ByteOrder order) {
    const auto a = static_cast<uint8_t>(bytes[i]);
    const auto b = static_cast<uint8_t>(bytes[i + 1]);
    return order == ByteOrder::LittleEndian ? uint16_t(a | b << 8) : uint16_t(a << 8 | b);
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendUnit(std::string& out, uint16_t unit, ByteOrder order) {
    const char high = char(unit >> 8), low = char(unit & 0xFF);
    if (order == ByteOrder::LittleEndian) {
        out += low;
        out += high;
    } else {
        out += high;
        out += low;
    }
}

// The code point that starts at `i`, and its length; U+FFFD and 1 for a byte that starts none.
std::pair<char32_t, size_t> DecodeUtf8(std::string_view text, size_t i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return {kReplacement, 1};
    if (length == 1) return {lead, 1};
    char32_t c = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(text[i + k]);
        if ((next & 0xC0) != 0x80) return {kReplacement, 1};
        c = c << 6 | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kReplacement, 1};
    return {c, length};
}

}  // namespace

std::optional<std::string> Utf16ToUtf8(std::string_view bytes, ByteOrder order) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const uint16_t unit = UnitAt(bytes, i, order);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit < 0xD800 || unit > 0xDBFF) {
            AppendUtf8(out, unit);
            continue;
        }
        if (i + 3 >= bytes.size()) return std::nullopt;
        const uint16_t low = UnitAt(bytes, i + 2, order);
        if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
        AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
    }
    return out;
}

std::string Utf8ToUtf16(std::string_view text, ByteOrder order) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size();) {
        const auto [c, length] = DecodeUtf8(text, i);
        i += length;
        if (c < 0x10000) {
            AppendUnit(out, uint16_t(c), order);
        } else {
            AppendUnit(out, uint16_t(0xD800 + ((c - 0x10000) >> 10)), order);
            AppendUnit(out, uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF)), order);
        }
    }
    return out;
}

}  // namespace veltro9
