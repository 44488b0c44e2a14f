#pragma once
// How many live-status reads a second the curve window may ask for on a given line.

#include <cstdint>
#include <optional>

#include "link/line_codes.h"

namespace veltro9 {

inline constexpr int kMinLiveReadsPerSecond = 1;
inline constexpr int kMaxLiveReadsPerSecond = 20;

// The most reads a second that keep the line at most half busy (the rest is left for the
// operator's requests and the driver's turn-around), within 1..20. A baud rate the program does
// not know (the adapter's own) counts as the slowest one it offers.
int LineLiveReadLimit(std::optional<int32_t> baud, const LineFormat& format);

}  // namespace veltro9
