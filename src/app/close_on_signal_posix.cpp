#include "close_on_signal.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The handler may only write a byte; the event loop reads it and does the work.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
}  // namespace

CloseOnSignals::CloseOnSignals(QWidget* window, std::function<void()> beforeClose)
    : window_(window), beforeClose_(std::move(beforeClose)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &CloseOnSignals::Close);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

CloseOnSignals::~CloseOnSignals() {
    for (const int signal : kSignals) std::signal(signal, SIG_DFL);
    if (signalPipe[0] >= 0) ::close(signalPipe[0]);
    if (signalPipe[1] >= 0) ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void CloseOnSignals::Close() {
    char byte;
    [[maybe_unused]] const ssize_t taken = ::read(signalPipe[1], &byte, 1);
    if (beforeClose_) beforeClose_();
    window_->close();
    // A message box that is up runs an event loop of its own and, having no owner, would outlive
    // the main window and keep the process alive until someone clicks OK: close every box and
    // leave every event loop, so the program ends now.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}
