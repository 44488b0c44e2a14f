/*
 * Hands work from one thread to the thread of a context object through Qt's event queue, either
 * waiting for it or not. A stop flag under the mutex makes queued work be skipped and releases
 * waiters. The announcer uses the non-waiting path to show a message box while it is connected.
 */
#include "worker_handoff.h"

#include <QMetaObject>

#include "dialogs.h"

void WorkerHandoff::RunAndWait(std::function<void()> work) {
    unsigned long target;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        target = finished_ + 1;
    }
    // Work handed over runs one at a time in posting order, so counting finished pieces is enough.
    QMetaObject::invokeMethod(
        context_,
        [this, work = std::move(work)] {
            // Runs without the mutex held, so the work may itself call Stopping() or Post().
            // Skipped work is still counted below.
            if (!Stopping()) work();
            std::lock_guard<std::mutex> lock(mutex_);
            ++finished_;
            done_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(mutex_);
    // With finished_ at 4 on entry, this waits for 5. A stop also ends the wait, so returning does
    // not prove the work ran. Called on the context's own thread, it would block the event loop
    // that must run the work.
    done_.wait(lock, [&] { return stopping_ || finished_ >= target; });
}

void WorkerHandoff::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(
        context_,
        [this, work = std::move(work)] {
            if (!Stopping()) work();
        },
        Qt::QueuedConnection);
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

void WriteAnnouncer::Announce() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handoff_ == nullptr) return;
    // Copied under the lock because the box opens later, when Connect may have replaced these
    // fields.
    Dialogs* dialogs = dialogs_;
    const QString text = text_, caption = caption_;
    // The operator reads it later; the receiving side does not wait for the box.
    handoff_->Post([dialogs, text, caption] { dialogs->MessageBox(text, caption); });
}

void WriteAnnouncer::Connect(WorkerHandoff* handoff, Dialogs* dialogs, QString text, QString caption) {
    std::lock_guard<std::mutex> lock(mutex_);
    handoff_ = handoff;
    dialogs_ = dialogs;
    text_ = std::move(text);
    caption_ = std::move(caption);
}

void WriteAnnouncer::Disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stops later announcements only; a box already posted keeps its own dialogs pointer, which
    // must still be valid then.
    handoff_ = nullptr;
}
