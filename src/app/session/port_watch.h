#pragma once
// Watching for a pulled adapter to come back: while it runs, the present devices are looked at a
// few times a second, and the one that went away is reported when it is there again.

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "port_discovery.h"

class PortWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 500;
    // The port to reopen for a device that went away, "" while it is not back.
    using Finder = std::function<std::string(const veltro9::DeviceIdentity&)>;

    explicit PortWatch(QObject* parent = nullptr);

    // Replaces the look at the present devices (tests script it).
    void SetFinder(Finder finder) { finder_ = std::move(finder); }
    // `returned` runs on this thread with the port to open; the watch goes on until Stop().
    void Start(veltro9::DeviceIdentity gone, std::function<void(const std::string& port)> returned);
    void Stop();
    bool Watching() const { return timer_.isActive(); }
    const veltro9::DeviceIdentity& Gone() const { return gone_; }

private:
    void Look();

    QTimer timer_;
    Finder finder_;
    veltro9::DeviceIdentity gone_;
    std::function<void(const std::string&)> returned_;
};
