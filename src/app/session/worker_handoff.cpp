/*
 * Runs closures on the object's own thread, with or without the caller waiting. Both ways go
 * through Enqueue and RunPending; RunAndWait adds a count of finished pieces and a condition
 * variable, which a stop request also wakes.
 */
#include "session/worker_handoff.h"

#include <QMetaObject>


// Not for the UI thread: it would block the very thread that has to run the piece.
void WorkerHandoff::RunAndWait(std::function<void()> work) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return;
    // The worker hands over one piece at a time, so counting finished pieces is enough.
    const unsigned long target = finished_ + 1;
    // Enqueue locks the same mutex, so it must be free by now.
    lock.unlock();
    Enqueue([this, work = std::move(work)] {
        if (!Stopping()) work();
        std::lock_guard<std::mutex> finished(mutex_);
        ++finished_;
        done_.notify_all();
    });
    lock.lock();
    // The count also covers a piece that ended before this wait began: with 4 finished the target
    // is 5, and the wait returns at once if the count is already there.
    done_.wait(lock, [&] { return stopping_ || finished_ >= target; });
}

void WorkerHandoff::Post(std::function<void()> work) {
    Enqueue([this, work = std::move(work)] {
        if (!Stopping()) work();
    });
}

void WorkerHandoff::Enqueue(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        pending_.push_back(std::move(task));
    }
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
}

void WorkerHandoff::RunPending() {
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.empty()) return;
        task = std::move(pending_.front());
        pending_.pop_front();
    }
    task();
}

void WorkerHandoff::RequestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    done_.notify_all();
}

bool WorkerHandoff::Stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

void UiRelay::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handoff_ != nullptr) handoff_->Post(std::move(work));
}

void UiRelay::Cut() {
    std::lock_guard<std::mutex> lock(mutex_);
    handoff_ = nullptr;
}
