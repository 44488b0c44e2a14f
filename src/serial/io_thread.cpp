/*
 * Runs handed-over tasks in order on a single thread that starts with the first Call or Post.
 * Callers append to a queue and wake the thread's Qt dispatcher; Run alternates between emptying
 * that queue and processing Qt events. One mutex guards the queue and the state flags, and one
 * condition variable announces start, end and finished Calls.
 */
#include "io_thread.h"

#include <QAbstractEventDispatcher>
#include <QThread>

namespace veltro9 {

namespace {
thread_local const IoThread* tlsRunningIoThread = nullptr;
}  // namespace

IoThread::IoThread() = default;

IoThread::~IoThread() { Stop(); }

bool IoThread::IsCurrent() const { return tlsRunningIoThread == this; }

bool IoThread::Call(const Task& task) {
    // Waiting here for the thread's own queue would deadlock.
    if (IsCurrent()) {
        task();
        return true;
    }
    bool done = false;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!StartLocked(lock)) return false;
    // Capturing by reference works because Call does not return before done is set.
    const bool posted = PostLocked([this, &task, &done] {
        task();
        std::lock_guard<std::mutex> doneLock(mutex_);
        done = true;
        changed_.notify_all();
    });
    // StartLocked can release the lock while waiting, so stopping_ may have been set since.
    if (!posted) return false;
    changed_.wait(lock, [&done] { return done; });
    return true;
}

bool IoThread::Post(Task task) {
    std::unique_lock<std::mutex> lock(mutex_);
    return StartLocked(lock) && PostLocked(std::move(task));
}

void IoThread::Stop(Task lastTask) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (!thread_) {
        stopping_ = true;
        return;
    }
    if (!finished_) {
        if (lastTask)
            PostLocked(std::move(lastTask));
        else
            dispatcher_->wakeUp();
    }
    // Set after lastTask is queued, since PostLocked refuses from then on.
    stopping_ = true;
    changed_.wait(lock, [this] { return finished_; });
    lock.unlock();
    // finished_ comes shortly before the thread really ends, and a running QThread must not be
    // destroyed.
    thread_->wait();
    thread_.reset();
}

bool IoThread::StartLocked(std::unique_lock<std::mutex>& lock) {
    if (stopping_) return false;
    if (thread_) return !finished_;
    thread_.reset(QThread::create([this] { Run(); }));
    thread_->setObjectName(QStringLiteral("veltro9-serial-io"));
    thread_->start();
    // PostLocked needs the dispatcher; finished_ ends the wait if there is none.
    changed_.wait(lock, [this] { return dispatcher_ != nullptr || finished_; });
    return !finished_;
}

// The dispatcher is woken while mutex_ is held: the thread cannot finish (and free it) meanwhile.
bool IoThread::PostLocked(Task task) {
    if (stopping_) return false;
    tasks_.push_back(std::move(task));
    dispatcher_->wakeUp();
    return true;
}

void IoThread::Run() {
    tlsRunningIoThread = this;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dispatcher_ = dispatcher;
        finished_ = dispatcher == nullptr;
        changed_.notify_all();
    }
    if (!dispatcher) return;
    while (RunPendingTasks()) dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

// Runs the tasks queued so far (not those they queue: those wait for the next pass, after the
// dispatcher has had its turn). False once stopping and nothing is left.
bool IoThread::RunPendingTasks() {
    std::deque<Task> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapped out so that tasks run without mutex_ and can Post themselves.
        batch.swap(tasks_);
    }
    for (auto& task : batch) task();
    std::lock_guard<std::mutex> lock(mutex_);
    return !(stopping_ && tasks_.empty());
}

}  // namespace veltro9
