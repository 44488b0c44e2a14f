#pragma once
// The hexadecimal echo of frames, as the window's send and receive fields and the logs show them.

#include <cstdint>
#include <string>

namespace veltro9 {

// Two upper-case hex digits and a blank per byte: "01 03 00 08 00 10 C5 C4 ".
std::string FormatHexBytes(const uint8_t* bytes, uint16_t length);

}  // namespace veltro9
