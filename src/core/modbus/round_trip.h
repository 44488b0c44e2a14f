#pragma once
// Over a network the line's wire time says nothing about how long a reply takes: the time-out
// follows the round trips measured on the connection instead.

#include <chrono>
#include <cstddef>
#include <vector>

namespace veltro9 {

// The median of the latest round trips of one connection.
class RoundTripMedian {
public:
    static constexpr size_t kKept = 31;  // enough to ride out a stray slow reply, few enough to follow a change

    void Add(std::chrono::microseconds roundTrip);
    // 0 while none was measured.
    std::chrono::microseconds Median() const;

private:
    std::vector<std::chrono::microseconds> latest_;  // oldest first
};

// The time to wait for a reply over a network: `baseMs` plus three median round trips, rounded up
// to whole milliseconds, and never less than `floorMs`.
int NetworkTimeoutMs(int baseMs, std::chrono::microseconds median, int floorMs = 0);

// The command line's base and the window's floor (its time-out on a serial line).
constexpr int kNetworkTimeoutBaseMs = 300;
constexpr int kWindowTimeoutMs = 1000;

}  // namespace veltro9
