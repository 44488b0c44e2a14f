#include "modbus/transaction.h"

namespace veltro9 {
namespace {

// Each rule returns true when it raised something the worker waits for.
using TickRule = bool (*)(SYS_TIMER&, COMMUNICATION&);

bool StepTimer(SYS_TIMER& timer, COMMUNICATION&) {
    if (++timer.TickCount < SYS_TIMER::kTicksPerStep) return false;
    timer.TickCount = 0;
    timer.Advance();
    return timer.SecondFlag.load() == 1;
}

bool AgeRequest(SYS_TIMER&, COMMUNICATION& communication) {
    if (communication.Ticks.load() < kTicksCeiling) ++communication.Ticks;
    return false;
}

// A broadcast gets no reply; the master is free 30 ticks after it.
bool ReleaseBroadcast(SYS_TIMER&, COMMUNICATION& communication) {
    if (communication.DeviceAddress.load() == 0 &&
        communication.Ticks.load() >= kBroadcastReleaseTicks) {
        communication.Busy = 0;
        communication.WritePending = 0;
    }
    return false;
}

bool CloseWriteAnnouncement(SYS_TIMER&, COMMUNICATION& communication) {
    if (communication.WritePending.load() == 1 &&
        communication.Ticks.load() >= kWriteAnnouncementTicks)
        communication.WritePending = 0;
    return false;
}

bool RaiseTimeout(SYS_TIMER&, COMMUNICATION& communication) {
    if (communication.Busy.load() != 1 || communication.Ticks.load() < communication.TimeoutTicks.load()) return false;
    return communication.TimedOut.exchange(1) == 0;
}

constexpr TickRule kTickRules[] = {
    StepTimer, AgeRequest, ReleaseBroadcast, CloseWriteAnnouncement, RaiseTimeout,
};

}  // namespace

void Timer1Timer(SYS_TIMER& timer, COMMUNICATION& communication) {
    bool wakeWorker = false;
    for (TickRule rule : kTickRules) {
        std::lock_guard<std::mutex> lock(communication.TransactionLock);
        wakeWorker = rule(timer, communication) || wakeWorker;
    }
    if (wakeWorker) communication.Wake.Notify();
}

void CountSteps(SYS_TIMER& timer, COMMUNICATION& communication, uint16_t ticks) {
    bool raised = false;
    for (uint16_t tick = 0; tick < ticks; ++tick) raised = StepTimer(timer, communication) || raised;
    if (raised) communication.Wake.Notify();
}

}  // namespace veltro9
