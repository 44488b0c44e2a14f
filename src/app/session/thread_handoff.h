#pragma once
// Hands a piece of work from any thread (the serial I/O thread above all) to the UI thread, to run
// there later. A stop request refuses further work and skips what has not yet started.

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>


class UiHandoff : public QObject {
    Q_OBJECT
public:
    // Belongs to the thread that creates it, which must be the UI thread.
    UiHandoff() = default;

    // Any thread: runs `work` on the UI thread later, without waiting.
    void Post(std::function<void()> work);

    // UI side: refuses further work and skips what is still waiting.
    void RequestStop();
    bool Stopping() const;

private:
    // The work itself passes through this queue under our own lock, not through Qt's event, so
    // each piece is visibly handed from one thread to the other.
    Q_INVOKABLE void RunPending();

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
    bool stopping_ = false;
};

// Carries word from any thread (the serial I/O thread above all) to the UI thread through the
// hand-off, until it is cut. What the serial library calls holds it by a shared pointer, so a call
// that comes after the session has gone finds it cut instead of a hand-off that is no more.
class UiRelay {
public:
    explicit UiRelay(UiHandoff& handoff) : handoff_(&handoff) {}
    // Any thread: runs `work` on the UI thread later, without waiting; nothing once cut.
    void Post(std::function<void()> work);
    // UI thread, before the hand-off goes.
    void Cut();

private:
    std::mutex mutex_;
    UiHandoff* handoff_;
};
