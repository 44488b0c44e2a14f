// Ctrl+C, Ctrl+Break and the console window's close, held back while a command must finish what
// it started and taken where it can stop cleanly: the console's handler only notes the event.

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "commands.h"

namespace veltro9::cli {
namespace {

// The numbers the exit status adds to 128, as on POSIX: Ctrl+C is SIGINT, a close is SIGTERM.
constexpr int kInterrupt = SIGINT;
constexpr int kBreak = SIGBREAK;
constexpr int kClose = SIGTERM;

std::mutex pendingMutex;
std::condition_variable pendingChanged;
int pending = 0;

int StopFor(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: return kInterrupt;
        case CTRL_BREAK_EVENT: return kBreak;
        default: return kClose;  // the console closed, the user logged off, the system shuts down
    }
}

// Runs on a thread of its own. After a close, logoff or shutdown Windows ends the process as
// soon as the handler returns, so it waits for the command to stop; Windows ends it after 5 s.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int stop = StopFor(event);
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (pending == 0) pending = stop;
    }
    pendingChanged.notify_all();
    if (stop == kClose) ::Sleep(10000);
    return TRUE;
}

}  // namespace

void BlockStopSignals() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

int WaitForStopSignal(int milliseconds) {
    std::unique_lock<std::mutex> lock(pendingMutex);
    pendingChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return pending != 0; });
    const int stop = pending;
    pending = 0;
    return stop;
}

int TakeStopSignal() { return WaitForStopSignal(0); }

const char* StopSignalName(int signal) {
    switch (signal) {
        case kInterrupt: return "Ctrl+C";
        case kBreak: return "Ctrl+Break";
        case kClose: return "the console's close";
        default: return "a signal";
    }
}

void IgnoreClosedPipes() {}

}  // namespace veltro9::cli
