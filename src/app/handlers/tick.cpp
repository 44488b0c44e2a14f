// Timer1, the 10 ms tick, runs only while something counts. While a request is outstanding, a
// write window is open or an operator's request waits for the line, it ticks every 10 ms; while
// only the automatic update's second counts it wakes once at the step that changes SecondFlag and
// counts the ticks in between at once; with nothing to count it sleeps until a send, a write
// window, the open port or "自动更新" wakes it.

#include <QCheckBox>
#include <algorithm>

#include "mainform.h"
#include "modbus/transaction.h"

namespace {
constexpr int kTickMs = 10;
}  // namespace

// After the tick's rules, an operator's request that waited for a background read may leave.
void Tmainform::Timer1Timer() {
    veltro9::Timer1Timer(ctx_.sysTimer, ctx_.communication);
    SendWaitingRequest();
}

// The timer's timeout: the ticks its interval stood for, one by one, then the next interval.
void Tmainform::TickElapsed() {
    for (int tick = 0; tick < tickBatch_; ++tick) RunHandler(&Tmainform::Timer1Timer);
    // A write-all waits for the master to be free, which only the tick can make it.
    if (writeAll_) RunHandler(&Tmainform::AdvanceWriteAll);
    ScheduleTick();
}

// Counted tick by tick: a request outstanding, a write window open, an operator's request waiting.
bool Tmainform::RequestCounting() const {
    const auto& communication = ctx_.communication;
    return communication.Busy.load() != 0 || communication.WritePending.load() != 0 || waitingRequest_;
}

bool Tmainform::TickNeeded() const {
    return RequestCounting() || (ctx_.usart.PortOpen.load() == 1 && CheckBox1->isChecked());
}

void Tmainform::ScheduleTick() {
    if (!TickNeeded()) {
        Timer1->stop();
        return;
    }
    tickBatch_ = RequestCounting() ? 1 : ctx_.sysTimer.TicksUntilSecondFlagChanges();
    // A running timer with the right interval goes on by itself, without drift.
    if (!Timer1->isActive() || Timer1->interval() != tickBatch_ * kTickMs) Timer1->start(tickBatch_ * kTickMs);
}

void Tmainform::WakeTick() {
    if (!shown_ || destroyed_ || !TickNeeded()) return;
    if (!Timer1->isActive()) {
        ctx_.sysTimer.Restart();
        ScheduleTick();
        return;
    }
    if (tickBatch_ == 1 || !RequestCounting()) return;
    // A request starts while the tick waits for the second: the steps of the time waited so far
    // are counted, so that the automatic update keeps its pace, and the tick goes on every 10 ms.
    const int waited = (Timer1->interval() - std::max(Timer1->remainingTime(), 0)) / kTickMs;
    veltro9::CountSteps(ctx_.sysTimer, ctx_.communication, static_cast<uint16_t>(std::min(waited, tickBatch_ - 1)));
    ScheduleTick();
}
