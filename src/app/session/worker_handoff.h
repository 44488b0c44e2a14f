#pragma once
// Hands a piece of work from the worker thread to the UI thread and waits for it, the way the
// worker must touch window controls. A stop request releases the waiting worker at once, so the
// UI thread can join the worker without a deadlock; work not yet started is then skipped.

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>


class WorkerHandoff : public QObject {
    Q_OBJECT
public:
    // Belongs to the thread that creates it, which must be the UI thread.
    WorkerHandoff() = default;

    // Worker side: runs `work` on the UI thread; returns when it has run or a stop was requested.
    void RunAndWait(std::function<void()> work);
    // Any thread: runs `work` on the UI thread later, without waiting.
    void Post(std::function<void()> work);

    // UI side: releases every waiting worker and refuses further work.
    void RequestStop();
    bool Stopping() const;

private:
    // The work itself passes through this queue under our own lock, not through Qt's event, so
    // each piece is visibly handed from one thread to the other.
    Q_INVOKABLE void RunPending();
    void Enqueue(std::function<void()> task);

    mutable std::mutex mutex_;
    std::condition_variable done_;
    std::deque<std::function<void()>> pending_;
    bool stopping_ = false;
    unsigned long finished_ = 0;
};

// Carries word from any thread (the serial I/O thread above all) to the UI thread through the
// hand-off, until it is cut. What the serial library calls holds it by a shared pointer, so a call
// that comes after the session has gone finds it cut instead of a hand-off that is no more.
class UiRelay {
public:
    explicit UiRelay(WorkerHandoff& handoff) : handoff_(&handoff) {}
    // Any thread: runs `work` on the UI thread later, without waiting; nothing once cut.
    void Post(std::function<void()> work);
    // UI thread, before the hand-off goes.
    void Cut();

private:
    std::mutex mutex_;
    WorkerHandoff* handoff_;
};
