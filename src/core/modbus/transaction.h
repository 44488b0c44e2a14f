#pragma once
// The 10 ms tick: ages the outstanding request, frees the master after a broadcast, closes the
// write-announcement window, raises the time-out and drives SYS_TIMER; and the taking of a
// time-out it raised.

#include <cstdint>
#include <functional>
#include <optional>

#include "modbus/communication.h"
#include "modbus/sys_timer.h"
#include "link/usart.h"

namespace veltro9 {

constexpr uint16_t kTicksCeiling = 6000;
constexpr uint16_t kBroadcastReleaseTicks = 30;
constexpr uint16_t kWriteAnnouncementTicks = 50;
constexpr uint16_t kTimeoutTicks = 100;  // on a serial line; COMMUNICATION::TimeoutTicks holds the one in force

// What a tick raised, for its caller to act on.
struct TickRaised {
    bool second = false;   // SecondFlag
    bool timeout = false;  // TimedOut
    bool Any() const { return second || timeout; }
};

// One tick (UI thread). It wakes nobody: its caller takes what it raised itself, the second and
// the time-out, on the tick that raised them.
TickRaised TickWithoutWaking(SYS_TIMER& timer, COMMUNICATION& communication);

// Only the step divider's part of `ticks` ticks, for ticks that passed while nothing but the
// second was counted; true when a step raised SecondFlag. Wakes nobody either.
bool CountStepsWithoutWaking(SYS_TIMER& timer, uint16_t ticks);

// Takes a raised time-out, under the transaction lock: the request ends (Busy and TimedOut
// cleared, the automatic read's mark taken) and the line is held for the late-reply allowance.
// `taken` runs under the lock, so that what it notes comes before any later request; it must not
// wait for another thread. Returns whether the request given up was the automatic read, nothing
// when no time-out was raised.
std::optional<bool> TakeTimeout(COMMUNICATION& communication, USART& usart, const std::function<void()>& taken);

}  // namespace veltro9
