/*
 * Turns three moments, kept as atomic microsecond stamps (bytes last heard, a broadcast's end on
 * the wire, a time-out), into the earliest time the next request may leave. WaitUntilQuiet sleeps
 * on the answer of HoldBeforeSending and asks again after each sleep, since other threads may have
 * moved a stamp meanwhile.
 */
#include "modbus/line_quiet.h"

#include <algorithm>
#include <thread>

namespace veltro9 {
namespace {

constexpr int32_t kFixedSilenceAbove = 19200;
constexpr int64_t kFixedSilenceMicros = 1750;

int64_t WireMicros(int32_t baud, int bitsPerCharacter, int64_t characters) {
    if (baud <= 0) return 0;
    // Rounded up, so the time is never short: 8 characters of 10 bits at 9600 baud give 8334.
    return (characters * bitsPerCharacter * 1000000 + baud - 1) / baud;
}

}  // namespace

std::chrono::microseconds InterFrameSilence(int32_t baud, int bitsPerCharacter) {
    if (baud <= 0) return std::chrono::microseconds{0};
    if (baud > kFixedSilenceAbove) return std::chrono::microseconds{kFixedSilenceMicros};
    // 3.5 characters: seven half characters, rounded up.
    return std::chrono::microseconds{(7 * int64_t(bitsPerCharacter) * 1000000 + 2 * baud - 1) / (2 * int64_t(baud))};
}

int64_t LineQuiet::Micros(Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

void LineQuiet::SetLine(int32_t baud, int bitsPerCharacter) {
    baud_ = baud;
    bitsPerCharacter_ = bitsPerCharacter;
    silenceMicros_ = InterFrameSilence(baud, bitsPerCharacter).count();
}

void LineQuiet::Heard(Clock::time_point at) { heardAt_ = Micros(at); }

void LineQuiet::Sent(size_t bytes, bool broadcast, Clock::time_point at) {
    // The allowance guards only the first request after a time-out; its departure ends it.
    timedOutAt_ = kNever;
    // Never cleared later: an end long past adds no hold.
    if (broadcast) broadcastEnd_ = Micros(at) + WireMicros(baud_.load(), bitsPerCharacter_.load(), int64_t(bytes));
}

void LineQuiet::TimedOut(Clock::time_point at) { timedOutAt_ = Micros(at); }

LineQuiet::Clock::duration LineQuiet::HoldBeforeSending(Clock::time_point now) const {
    const int64_t heard = heardAt_.load();
    const int64_t silence = silenceMicros_.load();
    int64_t earliest = kNever;
    if (heard != kNever) earliest = heard + silence;
    if (broadcastEnd_.load() != kNever) earliest = std::max(earliest, broadcastEnd_.load() + silence);
    const int64_t timedOut = timedOutAt_.load();
    if (timedOut != kNever) {
        const int64_t quietFrom = heard == kNever ? timedOut : std::max(timedOut, heard);
        // Each late byte restarts the allowance, but only up to this cap: with 30 ms, a byte 20 ms
        // after the time-out holds until 50 ms, one at 290 ms until 300, not 320.
        const int64_t longest = timedOut + std::chrono::duration_cast<std::chrono::microseconds>(kLongestHold).count();
        earliest = std::max(earliest, std::min(quietFrom + allowanceMicros_.load(), longest));
    }
    // Subtracting from kNever would overflow.
    const int64_t hold = earliest == kNever ? 0 : earliest - Micros(now);
    return std::chrono::microseconds(std::max<int64_t>(hold, 0));
}

// Bytes that keep coming (a flood) push the end of the silence on and on: the loop is bounded.
void LineQuiet::WaitUntilQuiet() const {
    const auto limit = Clock::now() + kLongestHold;
    for (auto now = Clock::now(); now < limit; now = Clock::now()) {
        const Clock::duration hold = HoldBeforeSending(now);
        if (hold <= Clock::duration::zero()) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(hold, limit - now));
    }
}

}  // namespace veltro9
