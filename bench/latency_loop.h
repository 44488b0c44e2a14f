#pragma once
// The request-reply loop of a latency measurement: sends a request after a random pause, takes
// the moment its reply was seen, pairs it with the driver's write times, and goes on until enough
// replies were seen. A request without a reply is sent again after a watchdog time.

#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <random>
#include <vector>

#include "cpu_usage.h"
#include "pty_driver.h"

namespace veltro9::bench {

struct LatencyResult {
    std::vector<double> ms;           // from the return of the reply's write
    std::vector<double> fromBeginMs;  // from just before the write call: an upper bound
    // When the reader noted when it took the bytes: the two parts of `ms`.
    std::vector<double> toTakenMs, takenToSeenMs;
    size_t untimed = 0;               // seen, but the driver has no time for it
    size_t unanswered = 0;            // requests whose reply was not seen within the watchdog
};

class LatencyLoop {
public:
    static constexpr int kMaxGapMs = 10;  // so that requests fall all over the 10 ms tick
    static constexpr std::chrono::milliseconds kWatchdog{2000};
    static constexpr size_t kGiveUpAfterUnanswered = 10;

    LatencyLoop(const PtyDriver& driver, size_t wanted, std::function<void()> sendRequest);

    // Call where the reply `number` (the driver's first register) is seen, as soon as it is;
    // `taken`, when known, is when the reader took the reply's last bytes from the port.
    void ReplySeen(uint16_t number, Clock::time_point seen, Clock::time_point taken = {});
    // Runs this thread's event loop until `wanted` replies were seen or too many went unanswered.
    LatencyResult Run();

private:
    void Send();
    void Unanswered();

    const PtyDriver& driver_;
    size_t wanted_;
    std::function<void()> sendRequest_;
    LatencyResult result_;
    QEventLoop loop_;
    QTimer watchdog_;
    std::mt19937 random_{9};
    std::uniform_int_distribution<int> gapMs_{0, kMaxGapMs};
};

}  // namespace veltro9::bench
