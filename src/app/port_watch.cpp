/*
 * PortWatch repeats a device search on a timer between Start() and Stop(), while LossRelay passes
 * loss reports to a WorkerHandoff under a mutex.
 */
#include "port_watch.h"

#include "worker_handoff.h"

PortWatch::PortWatch(QObject* parent)
    : QObject(parent),
      finder_([](const veltro9::DeviceIdentity& gone) { return veltro9::FindReturnedDevice(gone); }) {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PortWatch::Look);
}

void PortWatch::Start(veltro9::DeviceIdentity gone, std::function<void(const std::string&)> returned) {
    gone_ = std::move(gone);
    returned_ = std::move(returned);
    timer_.start();
}

void PortWatch::Stop() { timer_.stop(); }

void PortWatch::Look() {
    const std::string port = finder_(gone_);
    // A find does not stop the timer here: the callback calls Stop(), or is tried again at a later
    // look.
    if (!port.empty() && returned_) returned_(port);
}

void LossRelay::Connect(WorkerHandoff* handoff, std::function<void(const std::string&)> lost) {
    std::lock_guard<std::mutex> lock(mutex_);
    handoff_ = handoff;
    lost_ = std::move(lost);
}

void LossRelay::Disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    handoff_ = nullptr;
}

void LossRelay::Report(const std::string& port) {
    // Held through the Post, so no report reaches the handoff once Disconnect() has returned.
    std::lock_guard<std::mutex> lock(mutex_);
    if (handoff_ == nullptr) return;
    handoff_->Post([lost = lost_, port] { lost(port); });
}
