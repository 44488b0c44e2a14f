#include "modbus/worker.h"

#include <pthread.h>

#include "modbus/transaction.h"

namespace veltro9 {
namespace {

void StartAutomaticRead(SYS_TIMER& timer, const WorkerHooks& hooks) {
    if (timer.SecondFlag.exchange(0) == 1 && hooks.AutomaticStatusRead) hooks.AutomaticStatusRead();
}

void ReportTimeout(COMMUNICATION& communication, USART& usart, const WorkerHooks& hooks) {
    const std::optional<bool> automatic = TakeTimeout(communication, usart, hooks.TimeoutTaken);
    if (automatic && hooks.ReportTimeout) hooks.ReportTimeout(*automatic);
}

// The loop a thread runs, if any: a hook may call Stop() or Start() before the owner's thread_
// has even been assigned, so the loop is told by this and not by thread_.
thread_local const WorkerThread* loopOfThisThread = nullptr;

bool HasWork(SYS_TIMER& timer, COMMUNICATION& communication) {
    return timer.SecondFlag.load() != 0 || communication.TimedOut.load() != 0;
}

}  // namespace

void WorkerPass(SYS_TIMER& timer, COMMUNICATION& communication, USART& usart,
                const WorkerHooks& hooks) {
    StartAutomaticRead(timer, hooks);
    ReportTimeout(communication, usart, hooks);
}

void WorkerThread::Start(SYS_TIMER& timer, COMMUNICATION& communication, USART& usart,
                         WorkerHooks hooks, std::chrono::milliseconds backstop) {
    if (loopOfThisThread == this) return;
    if (thread_.joinable()) {
        // A loop asked to end from inside one of its hooks is joined here, so that it starts again;
        // a running one is left as it is.
        if (!communication_->Wake.StopRequested()) return;
        thread_.join();
    }
    communication_ = &communication;
    communication.Wake.ClearStop();
    thread_ = std::thread([this, &timer, &communication, &usart, hooks = std::move(hooks), backstop] {
        loopOfThisThread = this;
        // Named for ps, top and debuggers.
        pthread_setname_np(pthread_self(), kThreadName);
        while (!communication.Wake.StopRequested()) {
            WorkerPass(timer, communication, usart, hooks);
            communication.Wake.WaitFor([&] { return HasWork(timer, communication); }, backstop);
        }
    });
}

void WorkerThread::Stop() {
    // From inside a hook joining would wait for itself: the loop ends after this pass and the
    // owner's next Stop() (or the destructor) joins it.
    if (loopOfThisThread == this) {
        communication_->Wake.RequestStop();
        return;
    }
    if (!thread_.joinable()) return;
    communication_->Wake.RequestStop();
    thread_.join();
}

}  // namespace veltro9
