#pragma once
// The serial library every port text goes through: a network port ("rtu+tcp://...",
// "tcp://...") to the NetworkLibrary, any other name to the QtSerialLibrary. The master, the
// tick, the traffic log and the CLI use it as they use one serial library.

#include <string>

#include "network_library.h"
#include "qt_serial_library.h"
#include "link/serial_library.h"

namespace veltro9 {

class PortLibrary : public SerialLibrary {
public:
    int32_t Open(const std::string& port) override { return For(port).Open(port); }
    void OpenInBackground(const std::string& port, OpenDone done) override {
        For(port).OpenInBackground(port, std::move(done));
    }
    int32_t SetLine(const std::string& port, int32_t baudCode, int32_t lineMode) override {
        return For(port).SetLine(port, baudCode, lineMode);
    }
    int32_t SetTimeouts(const std::string& port, int32_t readTimeout, int32_t writeTimeout) override {
        return For(port).SetTimeouts(port, readTimeout, writeTimeout);
    }
    int32_t SetReceiveNotification(const std::string& port, ReceiveNotification notify, int32_t value) override {
        return For(port).SetReceiveNotification(port, std::move(notify), value);
    }
    int32_t WaitingCount(const std::string& port) override { return For(port).WaitingCount(port); }
    int32_t Read(const std::string& port, uint8_t* buffer, int32_t length) override {
        return For(port).Read(port, buffer, length);
    }
    int32_t Write(const std::string& port, const uint8_t* buffer, int32_t length) override {
        return For(port).Write(port, buffer, length);
    }
    int32_t Close(const std::string& port) override { return For(port).Close(port); }
    void ExpectReply(const std::string& port, int32_t bytes) override { For(port).ExpectReply(port, bytes); }
    int32_t SetLossNotification(const std::string& port, LossNotification notify) override {
        return For(port).SetLossNotification(port, std::move(notify));
    }

    int32_t DiscardInput(const std::string& port) override { return For(port).DiscardInput(port); }

    std::string OpenError(const std::string& port) override { return For(port).OpenError(port); }
    std::vector<uint8_t> OnTheWire(const std::string& port, const std::vector<uint8_t>& frame) override {
        return For(port).OnTheWire(port, frame);
    }

    NetworkLibrary& Network() { return network_; }

    // Both libraries' I/O threads ended (see QtSerialLibrary::Shutdown).
    void Shutdown() {
        network_.Shutdown();
        serial_.Shutdown();
    }

private:
    SerialLibrary& For(const std::string& port);

    QtSerialLibrary serial_;
    NetworkLibrary network_;
};

}  // namespace veltro9
