/*
 * Reduces the latest round trips to a median and derives from a median either a network time-out
 * or the delay that wire time leaves unexplained.
 */
#include "modbus/round_trip.h"

#include <algorithm>

namespace veltro9 {

void RoundTripMedian::Add(std::chrono::microseconds roundTrip) {
    if (latest_.size() == kKept) latest_.erase(latest_.begin());
    latest_.push_back(roundTrip);
}

std::chrono::microseconds RoundTripMedian::Median() const {
    if (latest_.empty()) return std::chrono::microseconds{0};
    std::vector<std::chrono::microseconds> sorted = latest_;
    const auto middle = sorted.begin() + long(sorted.size() / 2);
    // Works on a copy because it reorders, and latest_ must stay oldest first; of two values the
    // larger is returned.
    std::nth_element(sorted.begin(), middle, sorted.end());
    return *middle;
}

int NetworkTimeoutMs(int baseMs, std::chrono::microseconds median, int floorMs) {
    // Adding 999 rounds up: 1500 µs gives 5499 / 1000 = 5 ms.
    const long long threeMedians = (3 * median.count() + 999) / 1000;
    return std::max(floorMs, int(std::min<long long>(baseMs + threeMedians, 60000)));
}

std::optional<std::chrono::microseconds> LatencyBeyondTheLine(std::chrono::microseconds median,
                                                              std::chrono::microseconds wireTime) {
    const std::chrono::microseconds beyond = median - wireTime;
    if (beyond <= kAdapterLimitSlack) return std::nullopt;
    return beyond;
}

}  // namespace veltro9
