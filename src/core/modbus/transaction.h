#pragma once
// The 10 ms tick: ages the outstanding request, frees the master after a broadcast, closes the
// write-announcement window, raises the time-out and drives SYS_TIMER.

#include <cstdint>

#include "modbus/communication.h"
#include "modbus/sys_timer.h"

namespace veltro9 {

constexpr uint16_t kTicksCeiling = 6000;
constexpr uint16_t kBroadcastReleaseTicks = 30;
constexpr uint16_t kWriteAnnouncementTicks = 50;
constexpr uint16_t kTimeoutTicks = 100;  // on a serial line; COMMUNICATION::TimeoutTicks holds the one in force

// What a tick raised that the worker waits for.
struct TickRaised {
    bool second = false;   // SecondFlag
    bool timeout = false;  // TimedOut
    bool Any() const { return second || timeout; }
};

// One tick (UI thread). Wakes the worker when it raises SecondFlag or TimedOut.
void Timer1Timer(SYS_TIMER& timer, COMMUNICATION& communication);
// One tick that wakes nobody: its caller takes what it handles itself (the second, say) and then
// wakes the worker for the rest, so that the worker cannot act on this tick before the caller.
TickRaised TickWithoutWaking(SYS_TIMER& timer, COMMUNICATION& communication);

// Only the step divider's part of `ticks` ticks, for ticks that passed while nothing but the
// second was counted. Wakes the worker when a step raises SecondFlag.
void CountSteps(SYS_TIMER& timer, COMMUNICATION& communication, uint16_t ticks);
// The same without waking the worker; true when a step raised SecondFlag.
bool CountStepsWithoutWaking(SYS_TIMER& timer, uint16_t ticks);

}  // namespace veltro9
