#pragma once
// The worker: once a second the automatic status read, and the report of a time-out.

#include <chrono>
#include <functional>
#include <thread>

#include "modbus/communication.h"
#include "modbus/sys_timer.h"
#include "link/usart.h"

namespace veltro9 {

// The window's side of a pass; the app runs each on the UI thread and waits for it.
struct WorkerHooks {
    std::function<void()> AutomaticStatusRead;        // looks at the auto-update box, sends if free
    std::function<void(bool automatic)> ReportTimeout;  // label text for the automatic read, else a box
    // Runs on the worker thread under the transaction lock as a time-out is taken, so that it is
    // noted before any later request can leave; it must not wait for another thread.
    std::function<void()> TimeoutTaken;
};

// One pass: take SecondFlag and start the automatic read; take a time-out and report it.
void WorkerPass(SYS_TIMER& timer, COMMUNICATION& communication, USART& usart,
                const WorkerHooks& hooks);

// Runs passes on its own thread, sleeping between them until a second or a time-out is raised
// (COMMUNICATION.Wake); an idle worker never wakes. Stop() waits for the current pass, so the app must not call
// it while a hook is blocked waiting for the calling thread (e.g. the UI thread inside Stop()
// while a hook waits for the UI thread). Called from inside a hook it only asks the loop to end;
// the owner's next Stop() or Start(), or the destructor, joins the thread.
class WorkerThread {
public:
    // Sleep until woken: whoever raises a flag the worker waits for wakes it.
    static constexpr std::chrono::milliseconds kNoBackstop{0};
    static constexpr const char* kThreadName = "veltro9-worker";

    WorkerThread() = default;
    ~WorkerThread() { Stop(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Does nothing while a thread is already running, or when called from inside a hook. A loop
    // that was asked to end is joined first (waiting for its pass, as Stop() does) and started
    // anew. A `backstop` other than kNoBackstop bounds each sleep.
    void Start(SYS_TIMER& timer, COMMUNICATION& communication, USART& usart, WorkerHooks hooks,
               std::chrono::milliseconds backstop = kNoBackstop);
    // Wakes the thread and waits for its current pass to end (see above).
    void Stop();
    bool Running() const { return thread_.joinable(); }

private:
    std::thread thread_;
    COMMUNICATION* communication_ = nullptr;
};

}  // namespace veltro9
