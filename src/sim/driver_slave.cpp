#include "driver_slave.h"

#include "modbus/crc.h"

namespace veltro9::sim {

namespace {
constexpr uint8_t kReadHoldingRegisters = 0x03;
constexpr uint8_t kWriteSingleRegister = 0x06;
constexpr uint8_t kWriteMultipleRegisters = 0x10;
constexpr int kBroadcastAddress = 0;
constexpr int kHighestAddress = 247;
constexpr uint8_t kExceptionBit = 0x80;
constexpr int kReadRegistersAtMost = 125;   // a reply of 250 data bytes
constexpr int kWriteRegistersAtMost = 123;  // a request of 246 data bytes
constexpr size_t kLongestReply = 5 + 2 * kReadRegistersAtMost;

uint16_t Word(const DriverSlave::Frame& frame, size_t at) {
    return static_cast<uint16_t>(frame[at] << 8 | frame[at + 1]);
}

void AppendWord(DriverSlave::Frame& frame, uint16_t word) {
    frame.push_back(uint8_t(word >> 8));
    frame.push_back(uint8_t(word & 0xFF));
}

void AppendCrc(DriverSlave::Frame& frame) {
    const uint16_t crc = ModbusCrc16(frame.data(), uint16_t(frame.size()));
    frame.push_back(uint8_t(crc & 0xFF));
    frame.push_back(uint8_t(crc >> 8));
}
}  // namespace

DriverSlave::DriverSlave(int address, DriverModel& model, AnswerOverrides overrides)
    : address_(address), model_(model), overrides_(overrides) {}

DriverSlave::Frame DriverSlave::Answer(const Frame& request) {
    model_.NoteRequest();
    const uint8_t function = request[1];
    const bool forced = static_cast<int>(function) == overrides_.exceptionFunction;
    std::vector<uint16_t> read;
    const uint8_t code = forced ? overrides_.exceptionCode : Carry(request, read);
    Frame reply = request[0] == kBroadcastAddress ? Frame{} : Build(request, code, read);
    FollowAddressRegister();
    return reply;
}

// A driver takes a new address once it has acknowledged the write from the old one.
void DriverSlave::FollowAddressRegister() {
    const int wanted = model_.Registers()[reg::kDeviceAddress];
    if (wanted == address_ || wanted < 1 || wanted > kHighestAddress) return;
    address_ = wanted;
}

// Applies the request to the model; returns 0 or the exception code. A read's words go to `read`.
uint8_t DriverSlave::Carry(const Frame& request, std::vector<uint16_t>& read) {
    const bool broadcast = request[0] == kBroadcastAddress;
    switch (request[1]) {
        case kReadHoldingRegisters: {
            if (request.size() != 8) return kIllegalDataValue;
            const int first = Word(request, 2), count = Word(request, 4);
            if (count < 1 || count > kReadRegistersAtMost) return kIllegalDataValue;
            if (broadcast) return 0;
            read.assign(size_t(count), 0);
            return model_.Read(first, count, read.data());
        }
        case kWriteSingleRegister: {
            if (request.size() != 8) return kIllegalDataValue;
            const uint16_t value = Word(request, 4);
            return model_.Write(Word(request, 2), &value, 1);
        }
        case kWriteMultipleRegisters: {
            if (request.size() < 9) return kIllegalDataValue;
            const int first = Word(request, 2), count = Word(request, 4);
            const size_t bytes = request[6];
            if (count < 1 || count > kWriteRegistersAtMost || bytes != 2u * count || request.size() != 9 + bytes)
                return kIllegalDataValue;
            std::vector<uint16_t> values(count);
            for (int i = 0; i < count; ++i) values[i] = Word(request, 7 + 2 * i);
            return model_.Write(first, values.data(), count);
        }
        default: return kIllegalFunction;
    }
}

// The reply: the words read, the single write echoed, the start and count of a block written, or
// the exception; from the own address (or the one the overrides name), with its CRC.
DriverSlave::Frame DriverSlave::Build(const Frame& request, uint8_t exceptionCode,
                                      const std::vector<uint16_t>& read) const {
    const uint8_t from = static_cast<uint8_t>(overrides_.replyAddress >= 0 ? overrides_.replyAddress : address_);
    const uint8_t function = request[1];
    Frame reply;
    reply.reserve(kLongestReply);
    reply.push_back(from);
    if (exceptionCode) {
        reply.push_back(uint8_t(function | kExceptionBit));
        reply.push_back(exceptionCode);
    } else if (function == kReadHoldingRegisters) {
        reply.push_back(function);
        reply.push_back(uint8_t(2 * read.size()));
        for (const uint16_t word : read) AppendWord(reply, word);
    } else {
        // 0x06 echoes address and value, 0x10 gives back the start and the count.
        for (size_t i = 1; i < 6; ++i) reply.push_back(request[i]);
    }
    AppendCrc(reply);
    return reply;
}

}  // namespace veltro9::sim
