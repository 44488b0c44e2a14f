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

#include "messages.h"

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

class Dialogs;

// Announces an acknowledged parameter write from the serial I/O thread. The receive notification
// holds it by a shared pointer; the window disconnects it before it goes away.
class WriteAnnouncer {
public:
    // The message is worded when it is shown, in the language of that moment.
    void Connect(WorkerHandoff* handoff, Dialogs* dialogs, Msg text, Msg caption);
    void Disconnect();
    // Shows the message on the UI thread later; does not wait for the operator.
    void Announce();
    // While muted, acknowledgements pass without a message: a run of writes reports once at its end.
    void SetMuted(bool muted);

private:
    std::mutex mutex_;
    bool muted_ = false;
    WorkerHandoff* handoff_ = nullptr;
    Dialogs* dialogs_ = nullptr;
    Msg text_ = Msg::WriteSucceeded;
    Msg caption_ = Msg::CaptionTips;
};
