#pragma once
// The silences a Modbus RTU master keeps on its line: 3.5 characters after every frame it hears
// and after a broadcast (a slave, or another driver on the bus, would otherwise take two frames
// for one), and after a time-out the late-reply allowance of quiet, so that a reply that comes
// late is heard while its own request is still the latest and never taken for the next one's.
// Fed from three threads (the sender, the receive notification, the one that takes a time-out).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace veltro9 {

// 3.5 characters at `baud`; a fixed 1.75 ms above 19200 baud, where the character time is too
// short for a receiver's timer. 0 for baud 0 (a line whose speed we do not set).
std::chrono::microseconds InterFrameSilence(int32_t baud, int bitsPerCharacter);

class LineQuiet {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kDefaultLateReplyAllowance{30};
    // A line that never falls quiet after a time-out (noise, a flood) holds a request back this
    // long at most: the request then goes and its own reply, if any, is told by its length.
    static constexpr std::chrono::milliseconds kLongestHold{300};

    // baud 0: no silence to keep (a Modbus TCP gateway frames the line itself).
    void SetLine(int32_t baud, int bitsPerCharacter);
    void SetLateReplyAllowance(std::chrono::microseconds allowance) { allowanceMicros_ = allowance.count(); }
    std::chrono::microseconds LateReplyAllowance() const { return std::chrono::microseconds(allowanceMicros_.load()); }
    std::chrono::microseconds Silence() const { return std::chrono::microseconds(silenceMicros_.load()); }

    // Bytes came off the line at `at`.
    void Heard(Clock::time_point at);
    // Whether any byte came off the line at or after `since`.
    bool HeardSince(Clock::time_point since) const { return heardAt_.load() >= Micros(since); }
    // A request of `bytes` bytes left at `at`; a broadcast gets no reply, so the silence counts
    // from its own end on the wire.
    void Sent(size_t bytes, bool broadcast, Clock::time_point at);
    // The outstanding request was given up at `at`.
    void TimedOut(Clock::time_point at);
    // True from a time-out until the next request leaves: what comes meanwhile answers nothing
    // that is still asked.
    bool AfterTimeOut() const { return timedOutAt_.load() != kNever; }

    // How long the next request must still wait at `now`; zero when it may leave.
    Clock::duration HoldBeforeSending(Clock::time_point now) const;
    // Sleeps until the next request may leave, never longer than kLongestHold in all.
    void WaitUntilQuiet() const;

private:
    static constexpr int64_t kNever = INT64_MIN;
    static int64_t Micros(Clock::time_point at);

    std::atomic<int32_t> baud_{0};
    std::atomic<int> bitsPerCharacter_{10};
    std::atomic<int64_t> silenceMicros_{0};
    std::atomic<int64_t> allowanceMicros_{
        std::chrono::duration_cast<std::chrono::microseconds>(kDefaultLateReplyAllowance).count()};
    std::atomic<int64_t> heardAt_{kNever};
    std::atomic<int64_t> broadcastEnd_{kNever};
    std::atomic<int64_t> timedOutAt_{kNever};
};

}  // namespace veltro9
