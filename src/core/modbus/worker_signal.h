#pragma once
// Wakes the worker thread: whoever raises a flag the worker waits for calls Notify() afterwards.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace veltro9 {

class WorkerSignal {
public:
    // Call after the flag has been raised; taking the mutex here means a waiter that has just
    // found the flag down is already asleep and gets this wake-up.
    void Notify() {
        { std::lock_guard<std::mutex> lock(mutex_); }
        condition_.notify_all();
    }

    void RequestStop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        condition_.notify_all();
    }

    void ClearStop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
    }

    bool StopRequested() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return stop_;
    }

    // Returns when ready() holds, a stop is requested or `backstop` has passed (zero: no backstop).
    template <class Ready>
    void WaitFor(Ready ready, std::chrono::milliseconds backstop) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (backstop.count() == 0)
            condition_.wait(lock, [&] { return stop_ || ready(); });
        else
            condition_.wait_for(lock, backstop, [&] { return stop_ || ready(); });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    bool stop_ = false;
};

}  // namespace veltro9
