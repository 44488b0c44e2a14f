#include "modbus/transaction.h"

namespace veltro9 {
namespace {

// Each rule returns true when it raised the flag of TickRaised it is listed with.
using TickRule = bool (*)(SYS_TIMER&, COMMUNICATION&);

// True when the step raised SecondFlag.
bool Step(SYS_TIMER& timer) {
    if (++timer.TickCount < SYS_TIMER::kTicksPerStep) return false;
    timer.TickCount = 0;
    timer.Advance();
    return timer.SecondFlag.load() == 1;
}

bool StepTimer(SYS_TIMER& timer, COMMUNICATION&) { return Step(timer); }

bool AgeRequest(SYS_TIMER&, COMMUNICATION& communication) {
    if (communication.Ticks.load() < kTicksCeiling) ++communication.Ticks;
    return false;
}

// A broadcast gets no reply; the master is free 30 ticks after it.
bool ReleaseBroadcast(SYS_TIMER&, COMMUNICATION& communication) {
    // This rule runs before RaiseTimeout: with a time-out of 100 ticks, Busy is already down at 30
    // and a broadcast never times out.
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
    // Only the change from 0 to 1 counts as raised, so a time-out still waiting for the worker
    // does not wake it again on every tick.
    return communication.TimedOut.exchange(1) == 0;
}

struct TickRuleRow {
    TickRule rule;
    bool TickRaised::*raises;  // nullptr: raises nothing for the tick's caller to take
};
constexpr TickRuleRow kTickRules[] = {
    {StepTimer, &TickRaised::second},
    {AgeRequest, nullptr},
    {ReleaseBroadcast, nullptr},
    {CloseWriteAnnouncement, nullptr},
    {RaiseTimeout, &TickRaised::timeout},
};

}  // namespace

TickRaised TickWithoutWaking(SYS_TIMER& timer, COMMUNICATION& communication) {
    TickRaised raised;
    for (const TickRuleRow& row : kTickRules) {
        std::lock_guard<std::mutex> lock(communication.TransactionLock);
        if (row.rule(timer, communication) && row.raises) raised.*row.raises = true;
    }
    return raised;
}

bool CountStepsWithoutWaking(SYS_TIMER& timer, uint16_t ticks) {
    bool raised = false;
    // Step stands left of the || so that it still runs for the remaining ticks once a second was
    // raised.
    for (uint16_t tick = 0; tick < ticks; ++tick) raised = Step(timer) || raised;
    return raised;
}

// Busy is cleared with the time-out, so the tick cannot raise it again while it is reported.
std::optional<bool> TakeTimeout(COMMUNICATION& communication, USART& usart, const std::function<void()>& taken) {
    std::lock_guard<std::mutex> lock(communication.TransactionLock);
    if (communication.TimedOut.load() != 1) return std::nullopt;
    communication.TimedOut = 0;
    communication.Busy = 0;
    communication.NoteTimeout();
    const bool automatic = usart.AutoReadPending.exchange(0) == 1;
    if (taken) taken();
    return automatic;
}

}  // namespace veltro9
