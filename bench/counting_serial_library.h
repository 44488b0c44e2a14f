#pragma once
// Passes every call to the real serial library and counts the requests written and the reply
// bytes read, so a measurement can show that the traffic it claims really took place; notes
// when bytes were last taken, which splits a reply's way into the port part and the rest.

#include <atomic>
#include <chrono>
#include <cstddef>

#include "link/serial_library.h"

namespace veltro9::bench {

class CountingSerialLibrary : public SerialLibrary {
public:
    explicit CountingSerialLibrary(SerialLibrary& inner) : inner_(inner) {}

    size_t Writes() const { return writes_.load(); }
    size_t BytesRead() const { return bytesRead_.load(); }
    std::chrono::steady_clock::time_point LastReadAt() const {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastReadAt_.load()));
    }

    int32_t Open(const std::string& port) override { return inner_.Open(port); }
    int32_t SetLine(const std::string& port, int32_t baudCode, int32_t lineMode) override {
        return inner_.SetLine(port, baudCode, lineMode);
    }
    int32_t SetTimeouts(const std::string& port, int32_t readTimeout, int32_t writeTimeout) override {
        return inner_.SetTimeouts(port, readTimeout, writeTimeout);
    }
    int32_t SetReceiveNotification(const std::string& port, ReceiveNotification notify, int32_t value) override {
        return inner_.SetReceiveNotification(port, std::move(notify), value);
    }
    int32_t WaitingCount(const std::string& port) override { return inner_.WaitingCount(port); }
    int32_t Read(const std::string& port, uint8_t* buffer, int32_t length) override {
        const int32_t taken = inner_.Read(port, buffer, length);
        if (taken > 0) {
            lastReadAt_ = std::chrono::steady_clock::now().time_since_epoch().count();
            bytesRead_ += size_t(taken);
        }
        return taken;
    }
    void ExpectReply(const std::string& port, int32_t bytes) override { inner_.ExpectReply(port, bytes); }
    int32_t Write(const std::string& port, const uint8_t* buffer, int32_t length) override {
        ++writes_;
        return inner_.Write(port, buffer, length);
    }
    int32_t Close(const std::string& port) override { return inner_.Close(port); }

private:
    SerialLibrary& inner_;
    std::atomic<size_t> writes_{0};
    std::atomic<size_t> bytesRead_{0};
    std::atomic<std::chrono::steady_clock::rep> lastReadAt_{0};
};

}  // namespace veltro9::bench
