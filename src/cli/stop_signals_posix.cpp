// Ctrl+C, SIGTERM and SIGHUP, held back while a command must finish what it started (a row of the
// monitor, a block of a restore) and taken where it can stop cleanly.

#include <signal.h>

#include <cerrno>

#include "commands.h"

namespace veltro9::cli {
namespace {

sigset_t StopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
    return stops;
}

}  // namespace

void BlockStopSignals() {
    const sigset_t stops = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

int WaitForStopSignal(int milliseconds) {
    const sigset_t stops = StopSignals();
    const timespec wait{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    int signal = -1;
    do signal = ::sigtimedwait(&stops, nullptr, &wait);
    while (signal < 0 && errno == EINTR);
    return signal < 0 ? 0 : signal;
}

int TakeStopSignal() { return WaitForStopSignal(0); }

const char* StopSignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT (Ctrl+C)";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

void IgnoreClosedPipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace veltro9::cli
