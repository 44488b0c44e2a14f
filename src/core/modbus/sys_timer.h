#pragma once
// Divides the 10 ms tick into 100 ms steps and raises SecondFlag for one step every second.

#include <atomic>
#include <cstdint>

namespace veltro9 {

class SYS_TIMER {
public:
    static constexpr uint16_t kTicksPerStep = 10;
    static constexpr uint16_t kStepsPerSecond = 10;

    uint16_t TickCount = 0;             // ticks since the last step, 0..9 (tick only)
    std::atomic<uint8_t> SecondFlag{0};  // up for the step after every tenth; the tick's caller takes it
    uint16_t TenthCount = 0;            // steps since the last second, 0..9 (tick only)

    // A tick that starts again counts its steps and its second from the start.
    void Restart() {
        TickCount = 0;
        TenthCount = 0;
        SecondFlag = 0;
    }

    // Ticks until the next step that changes SecondFlag: the one that raises it or, while it is
    // up, the one that lowers it.
    uint16_t TicksUntilSecondFlagChanges() const {
        const uint16_t toNextStep = uint16_t(kTicksPerStep - TickCount);
        if (SecondFlag.load() == 1) return toNextStep;
        return uint16_t(toNextStep + (kStepsPerSecond - 1 - TenthCount) * kTicksPerStep);
    }

    // The 100 ms step: a second that nobody took within one step is gone.
    void Advance() {
        SecondFlag = 0;
        if (++TenthCount == kStepsPerSecond) {
            TenthCount = 0;
            SecondFlag = 1;
        }
    }
};

}  // namespace veltro9
