#pragma once
// SIGTERM, SIGINT and SIGHUP (a session that ends, kill, Ctrl+C in the terminal) close the main
// window the way the operator's close button does, so its settings are written and the worker
// joined before the end, and then end the program whatever message box is up.

#include <QObject>

class QSocketNotifier;
class QWidget;

class CloseOnSignals : public QObject {
    Q_OBJECT
public:
    explicit CloseOnSignals(QWidget* window);
    ~CloseOnSignals() override;

private:
    void Close();

    QWidget* window_;
    QSocketNotifier* notifier_ = nullptr;
};
