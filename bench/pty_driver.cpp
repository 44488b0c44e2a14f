#include "pty_driver.h"

#include <pthread.h>
#include <sched.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "modbus/crc.h"

namespace veltro9::bench {
namespace {

constexpr size_t kRequestLength = 8;  // address, 0x03, start, count, CRC
constexpr uint8_t kReadHoldingRegisters = 0x03;
constexpr int kPollMs = 50;  // how soon the thread notices a stop
constexpr auto kNoteWait = std::chrono::milliseconds(100);

int64_t Nanoseconds(Clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

bool IsReadRequest(const uint8_t* bytes) {
    return bytes[1] == kReadHoldingRegisters &&
           ModbusCrc16(bytes, kRequestLength) == 0;  // a frame with its CRC checks to 0
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

PtyDriver::PtyDriver(int masterFd, size_t capacity)
    : fd_(masterFd),
      writeBegan_(new std::atomic<int64_t>[capacity]),
      writeReturned_(new std::atomic<int64_t>[capacity]),
      capacity_(capacity) {
    for (size_t i = 0; i < capacity_; ++i) writeBegan_[i] = writeReturned_[i] = 0;
    thread_ = std::thread([this] { Run(); });
}

PtyDriver::~PtyDriver() {
    stop_ = true;
    thread_.join();
}

bool PtyDriver::TimesOf(uint16_t number, ReplyTimes& times) const {
    if (number >= capacity_) return false;
    // The window can see a reply before this thread has noted the time its write returned.
    const auto deadline = Clock::now() + kNoteWait;
    int64_t returned = 0;
    while ((returned = writeReturned_[number].load()) == 0 && Clock::now() < deadline) std::this_thread::yield();
    if (returned == 0) return false;
    times.writeBegan = Clock::time_point(std::chrono::nanoseconds(writeBegan_[number].load()));
    times.writeReturned = Clock::time_point(std::chrono::nanoseconds(returned));
    return true;
}

void PtyDriver::Run() {
    // Real-time where allowed: the woken window must not take the processor between this
    // thread's write and its stamp. Without the right the stamps still bound the truth from above.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    std::vector<uint8_t> held;
    uint8_t chunk[256];
    while (!stop_.load()) {
        pollfd readable{fd_, POLLIN, 0};
        if (::poll(&readable, 1, kPollMs) <= 0) continue;
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) continue;
        held.insert(held.end(), chunk, chunk + n);
        TakeRequests(held);
    }
}

// Answers each complete request; a byte that cannot start one is dropped and counted.
void PtyDriver::TakeRequests(std::vector<uint8_t>& held) {
    size_t used = 0;
    while (held.size() - used >= kRequestLength) {
        if (IsReadRequest(held.data() + used) && Reply(held.data() + used)) {
            used += kRequestLength;
        } else {
            ++rejected_;
            ++used;
        }
    }
    held.erase(held.begin(), held.begin() + std::ptrdiff_t(used));
}

bool PtyDriver::Reply(const uint8_t* request) {
    const size_t number = replies_.load();
    const uint16_t count = uint16_t((request[4] << 8) | request[5]);
    if (count == 0 || count > 125) return false;
    std::vector<uint8_t> reply{request[0], kReadHoldingRegisters, uint8_t(2 * count)};
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t value = uint16_t(number + i);
        reply.push_back(uint8_t(value >> 8));
        reply.push_back(uint8_t(value & 0xFF));
    }
    const uint16_t crc = ModbusCrc16(reply.data(), uint16_t(reply.size()));
    reply.push_back(uint8_t(crc & 0xFF));
    reply.push_back(uint8_t(crc >> 8));
    const Clock::time_point began = Clock::now();
    if (!WriteAll(fd_, reply)) return false;
    const Clock::time_point returned = Clock::now();
    if (number < capacity_) {
        writeBegan_[number] = Nanoseconds(began);
        writeReturned_[number] = Nanoseconds(returned);
    }
    replies_ = number + 1;
    return true;
}

}  // namespace veltro9::bench
