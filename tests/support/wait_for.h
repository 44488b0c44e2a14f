#pragma once
// Waiting for an event in a test: poll what shows it, with a deadline generous enough for the
// sanitizer builds on a loaded machine, instead of sleeping a fixed time.

#include <chrono>
#include <thread>

namespace veltro9::test {

inline constexpr std::chrono::seconds kDeadline{20};

// Polls `condition` until it holds or `patience` passes; says whether it held.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds patience = kDeadline) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace veltro9::test
