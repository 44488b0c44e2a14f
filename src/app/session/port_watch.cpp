/*
 * Polls for a lost device with a repeating timer: each tick asks the finder for a port, and a
 * non-empty answer goes to the callback, again on later ticks until Stop.
 */
#include "session/port_watch.h"

PortWatch::PortWatch(QObject* parent)
    : QObject(parent),
      finder_([](const veltro9::DeviceIdentity& gone) { return veltro9::FindReturnedDevice(gone); }) {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PortWatch::Look);
}

void PortWatch::Start(veltro9::DeviceIdentity gone, std::function<void(const std::string&)> returned) {
    gone_ = std::move(gone);
    returned_ = std::move(returned);
    // Starting while already running restarts the interval, so the first look comes 500 ms from
    // now.
    timer_.start();
}

void PortWatch::Stop() { timer_.stop(); }

void PortWatch::Look() {
    const std::string port = finder_(gone_);
    if (!port.empty() && returned_) returned_(port);
}
