#pragma once
// Over a network the line's wire time says nothing about how long a reply takes: the time-out
// follows the round trips measured on the connection instead.

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace veltro9 {

// The median of the latest round trips of one connection.
class RoundTripMedian {
public:
    static constexpr size_t kKept = 31;  // enough to ride out a stray slow reply, few enough to follow a change

    void Add(std::chrono::microseconds roundTrip);
    // 0 while none was measured.
    std::chrono::microseconds Median() const;
    size_t Count() const { return latest_.size(); }

private:
    std::vector<std::chrono::microseconds> latest_;  // oldest first
};

// The time to wait for a reply over a network: `baseMs` plus three median round trips, rounded up
// to whole milliseconds, and never less than `floorMs`.
int NetworkTimeoutMs(int baseMs, std::chrono::microseconds median, int floorMs = 0);

// On a serial line: how much of the median round trip the line does not explain (both frames'
// wire time), when that is more than kAdapterLimitSlack. A USB adapter that hands bytes on in
// batches (its latency timer) shows so, and so does a driver slow to turn round; nullopt else.
inline constexpr std::chrono::milliseconds kAdapterLimitSlack{4};
std::optional<std::chrono::microseconds> LatencyBeyondTheLine(std::chrono::microseconds median,
                                                              std::chrono::microseconds wireTime);

// The command line's base and the window's floor (its time-out on a serial line).
constexpr int kNetworkTimeoutBaseMs = 300;
constexpr int kWindowTimeoutMs = 1000;

}  // namespace veltro9
