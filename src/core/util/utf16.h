#pragma once
// UTF-16 text to and from UTF-8, for profile files that an editor saved as UTF-16 (Windows'
// Notepad does, and the profile functions read them).

#include <optional>
#include <string>
#include <string_view>

namespace veltro9 {

enum class ByteOrder { LittleEndian, BigEndian };

// The UTF-8 text of UTF-16 `bytes` without their byte order mark; nullopt when they are no UTF-16
// text (an odd length, a lone surrogate).
std::optional<std::string> Utf16ToUtf8(std::string_view bytes, ByteOrder order);

// The UTF-16 bytes of UTF-8 `text`, without a byte order mark; a byte that is no UTF-8 becomes
// U+FFFD.
std::string Utf8ToUtf16(std::string_view text, ByteOrder order);

}  // namespace veltro9
