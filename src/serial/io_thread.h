#pragma once
// One thread with a Qt event dispatcher that runs tasks handed to it in the order they were
// handed. Tasks are run by the thread itself, not through Qt's event delivery, so they also run
// before a QCoreApplication exists and after it is gone; Qt objects living on the thread
// (socket notifiers) need a QCoreApplication to receive their events.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QAbstractEventDispatcher;
class QThread;

namespace veltro9 {

class IoThread {
public:
    using Task = std::function<void()>;

    IoThread();
    ~IoThread();  // Stop()
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    // Runs `task` on the thread and waits for it; on the thread itself it runs at once.
    // Starts the thread on first use. False when the thread has stopped or cannot start.
    bool Call(const Task& task);
    // Queues `task` behind the ones already handed over and returns without waiting.
    bool Post(Task task);
    bool IsCurrent() const;
    // Runs the queued tasks and then `lastTask` on the thread, ends it and joins it. Later Calls
    // and Posts fail. Must not be called on the thread itself.
    void Stop(Task lastTask = {});

private:
    bool StartLocked(std::unique_lock<std::mutex>& lock);
    bool PostLocked(Task task);
    void Run();
    bool RunPendingTasks();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    std::unique_ptr<QThread> thread_;
    QAbstractEventDispatcher* dispatcher_ = nullptr;  // the thread's, valid until finished_
    bool stopping_ = false;
    bool finished_ = false;
};

}  // namespace veltro9
