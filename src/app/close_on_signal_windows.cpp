#include "close_on_signal.h"

#include <windows.h>

#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <atomic>

// A window closed by Windows itself (taskkill, logoff) gets WM_CLOSE or the session's end from Qt;
// what is left is the console a technician may have started the program from: Ctrl+C, Ctrl+Break
// and the console's close.
namespace {
std::atomic<CloseOnSignals*> closing{nullptr};

void CloseEverything(QWidget* window) {
    window->close();
    // A message box that is up runs an event loop of its own and, having no owner, would outlive
    // the main window: close every box and leave every event loop, so the program ends now.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

// Runs on a thread of Windows' own: the close is handed to the window's thread. After a console
// close Windows ends the process once this returns, so it waits for the window to finish.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    CloseOnSignals* self = closing.load();
    if (!self) return FALSE;
    QMetaObject::invokeMethod(self, [self] { self->Close(); }, Qt::QueuedConnection);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::Sleep(10000);
    return TRUE;
}
}  // namespace

CloseOnSignals::CloseOnSignals(QWidget* window, std::function<void()> beforeClose)
    : window_(window), beforeClose_(std::move(beforeClose)) {
    closing.store(this);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

CloseOnSignals::~CloseOnSignals() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    closing.store(nullptr);
}

void CloseOnSignals::Close() {
    if (beforeClose_) beforeClose_();
    CloseEverything(window_);
}
