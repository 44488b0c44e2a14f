#pragma once
// Plays the driver on the master side of a pseudo-terminal, on its own thread: answers every
// read-registers request at once with a reply whose first register is the reply's number, and
// notes when the write of each reply began and when the write of its last byte returned.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "cpu_usage.h"

namespace veltro9::bench {

class PtyDriver {
public:
    // Keeps the times of replies 0 .. capacity-1; later replies are answered but not timed.
    PtyDriver(int masterFd, size_t capacity);
    ~PtyDriver();
    PtyDriver(const PtyDriver&) = delete;
    PtyDriver& operator=(const PtyDriver&) = delete;

    struct ReplyTimes {
        Clock::time_point writeBegan;
        Clock::time_point writeReturned;
    };
    // The times of reply `number`; waits briefly for the driver thread to note them. False when
    // that reply was never written (or lies beyond the capacity).
    bool TimesOf(uint16_t number, ReplyTimes& times) const;
    size_t Replies() const { return replies_.load(); }
    size_t RejectedBytes() const { return rejected_.load(); }

private:
    void Run();
    void TakeRequests(std::vector<uint8_t>& held);
    bool Reply(const uint8_t* request);

    int fd_;
    // Steady-clock ns; writeReturned_ 0 = not yet, set after writeBegan_.
    std::unique_ptr<std::atomic<int64_t>[]> writeBegan_, writeReturned_;
    size_t capacity_;
    std::atomic<size_t> replies_{0};
    std::atomic<size_t> rejected_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace veltro9::bench
