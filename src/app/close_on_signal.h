#pragma once
// SIGTERM, SIGINT and SIGHUP (a session that ends, kill, Ctrl+C in the terminal) close the main
// window the way the operator's close button does, so its settings are written and the hand-overs
// stopped before the end, and then end the program whatever message box is up.

#include <QObject>
#include <functional>

class QSocketNotifier;
class QWidget;

class CloseOnSignals : public QObject {
    Q_OBJECT
public:
    // `beforeClose` runs first (the window stops a turning motor there, without asking).
    explicit CloseOnSignals(QWidget* window, std::function<void()> beforeClose = {});
    ~CloseOnSignals() override;

    // What a signal (or a console event on Windows) leads to, on the window's thread.
    void Close();

private:

    QWidget* window_;
    std::function<void()> beforeClose_;
    QSocketNotifier* notifier_ = nullptr;
};
