/*
 * Runs closures on the object's own thread, first in, first out: each Post queues one closure and
 * one RunPending call. The stop flag is checked on posting and again just before the work runs.
 */
#include "session/thread_handoff.h"

#include <QMetaObject>


void UiHandoff::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        pending_.push_back([this, work = std::move(work)] {
            if (!Stopping()) work();
        });
    }
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
}

void UiHandoff::RunPending() {
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.empty()) return;
        task = std::move(pending_.front());
        pending_.pop_front();
    }
    // Runs unlocked, because the task calls Stopping, which takes the same non-recursive mutex.
    task();
}

void UiHandoff::RequestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
}

bool UiHandoff::Stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

void UiRelay::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handoff_ != nullptr) handoff_->Post(std::move(work));
}

// Shares the lock with Post, so once this returns no Post is still using the hand-off.
void UiRelay::Cut() {
    std::lock_guard<std::mutex> lock(mutex_);
    handoff_ = nullptr;
}
