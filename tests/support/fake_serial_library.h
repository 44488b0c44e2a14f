/*
 * Stands in for a real serial port in tests: Feed() appends to a receive queue that Read() drains
 * from the front, and each Write() is kept as its own entry, so a test can check what one call
 * sent. One mutex guards the queue, the records and the two hooks. The port name matters only in
 * Close(), which records it, so every port shares one queue. The helpers before the class build
 * frames with a valid CRC to feed in.
 */
#pragma once
// A serial library without a port: bytes "arrive" by Feed(), writes are recorded.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "modbus/crc.h"
#include "link/serial_library.h"

namespace veltro9::testing {

// The bytes with their CRC appended, low byte first.
inline std::vector<uint8_t> WithCrc(std::vector<uint8_t> bytes) {
    // The length is narrowed to 16 bits, so the bytes must number fewer than 65536.
    const uint16_t crc = ModbusCrc16(bytes.data(), uint16_t(bytes.size()));
    bytes.push_back(uint8_t(crc & 0xFF));
    bytes.push_back(uint8_t(crc >> 8));
    return bytes;
}

// A 0x03 reply from address 1 carrying these registers.
inline std::vector<uint8_t> ReadReply(const std::vector<uint16_t>& registers) {
    // The byte count has to fit one byte, so at most 127 registers (254 bytes) go in. The single
    // register 0x1234 gives 01 03 02 12 34, then the CRC.
    std::vector<uint8_t> frame = {0x01, 0x03, uint8_t(registers.size() * 2)};
    for (const uint16_t value : registers) {
        frame.push_back(uint8_t(value >> 8));
        frame.push_back(uint8_t(value & 0xFF));
    }
    return WithCrc(frame);
}

class FakeSerialLibrary : public SerialLibrary {
public:
    void Feed(const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.insert(waiting_.end(), bytes.begin(), bytes.end());
    }
    void FailCountWith(int32_t result) {
        std::lock_guard<std::mutex> lock(mutex_);
        countFailure_ = result;
    }
    size_t Waiting() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_.size();
    }
    std::vector<std::vector<uint8_t>> Written() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }
    void ForgetWritten() {
        std::lock_guard<std::mutex> lock(mutex_);
        written_.clear();
    }
    std::vector<std::string> Closed() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_;
    }

    int32_t Open(const std::string&) override { return 0; }
    int32_t SetLine(const std::string&, int32_t, int32_t) override { return 0; }
    int32_t SetTimeouts(const std::string&, int32_t, int32_t) override { return 0; }
    int32_t SetReceiveNotification(const std::string&, ReceiveNotification, int32_t) override {
        return 0;
    }
    // `act` runs once, at the start of the next WaitingCount or Read, as if another thread did
    // it at that moment of a receive notification (it may write: the library's lock is not held).
    void DuringNextCount(std::function<void()> act) {
        std::lock_guard<std::mutex> lock(mutex_);
        duringCount_ = std::move(act);
    }
    void DuringNextRead(std::function<void()> act) {
        std::lock_guard<std::mutex> lock(mutex_);
        duringRead_ = std::move(act);
    }

    int32_t WaitingCount(const std::string&) override {
        // Runs before the lock is taken, so bytes the hook feeds are already in the count returned
        // below.
        RunOnce(duringCount_);
        std::lock_guard<std::mutex> lock(mutex_);
        // A negative countFailure_ replaces the count until FailCountWith(0) clears it; the queued
        // bytes stay and Read still delivers them.
        return countFailure_ < 0 ? countFailure_ : int32_t(waiting_.size());
    }
    int32_t Read(const std::string&, uint8_t* buffer, int32_t length) override {
        RunOnce(duringRead_);
        std::lock_guard<std::mutex> lock(mutex_);
        // A negative length counts as 0, and asking for more than is queued gives what is there: 3
        // bytes waiting and a length of 10 return 3. An empty queue returns 0 at once instead of
        // blocking.
        const size_t n = std::min(waiting_.size(), size_t(std::max(length, 0)));
        std::copy_n(waiting_.begin(), n, buffer);
        waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(n));
        return int32_t(n);
    }
    int32_t Write(const std::string&, const uint8_t* buffer, int32_t length) override {
        std::lock_guard<std::mutex> lock(mutex_);
        written_.emplace_back(buffer, buffer + length);
        return length;
    }
    int32_t Close(const std::string& port) override {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_.push_back(port);
        return 0;
    }

private:
    // The slot is emptied under the lock, but the hook is called after its release: the mutex is
    // not recursive, so a hook calling Feed or Write would otherwise deadlock. Emptying first also
    // lets the hook arm the same slot for the next call.
    void RunOnce(std::function<void()>& slot) {
        std::function<void()> act;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            act.swap(slot);
        }
        if (act) act();
    }

    mutable std::mutex mutex_;
    std::function<void()> duringCount_;
    std::function<void()> duringRead_;
    std::deque<uint8_t> waiting_;
    int32_t countFailure_ = 0;
    std::vector<std::vector<uint8_t>> written_;
    std::vector<std::string> closed_;
};

}  // namespace veltro9::testing
