#include "modbus/traffic_meaning.h"

#include "modbus/crc.h"
#include "modbus/frames.h"

namespace veltro9 {
namespace {

using Kind = FrameMeaning::Kind;

constexpr size_t kShortest = 4;  // address, function, CRC
constexpr uint8_t kExceptionBit = 0x80;

uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

bool CrcHolds(const uint8_t* frame, size_t length) {
    if (length < kShortest) return false;
    const uint16_t carried = static_cast<uint16_t>(frame[length - 2] | frame[length - 1] << 8);
    return ModbusCrc16(frame, static_cast<uint16_t>(length - 2)) == carried;
}

// Start and count in bytes 2..5, as 0x03 and 0x10 requests and the 0x10 acknowledgement carry them.
FrameMeaning Range(Kind kind, const uint8_t* frame, size_t length) {
    if (length < 8) return {Kind::OtherFunction, 0, 0, frame[1]};
    const uint16_t start = Word(frame + 2), count = Word(frame + 4);
    const uint16_t last = static_cast<uint16_t>(start + (count > 0 ? count - 1 : 0));
    return {kind, start, last, frame[1]};
}

FrameMeaning SingleRegister(Kind kind, const uint8_t* frame, size_t length) {
    if (length < 8) return {Kind::OtherFunction, 0, 0, frame[1]};
    const uint16_t reg = Word(frame + 2);
    return {kind, reg, reg, frame[1]};
}

FrameMeaning ReadReply(const uint8_t* frame, std::optional<RequestRange> request) {
    const uint16_t count = frame[2] / 2;
    const uint16_t first = request ? request->first : 0;
    const uint16_t last = static_cast<uint16_t>(first + (count > 0 ? count - 1 : 0));
    return {Kind::ReadReply, first, last, frame[1]};
}

}  // namespace

FrameMeaning DescribeRequest(const uint8_t* frame, size_t length) {
    if (!CrcHolds(frame, length)) return {Kind::CrcError};
    switch (frame[1]) {
        case kReadHoldingRegisters:
            return Range(Kind::ReadRequest, frame, length);
        case kWriteSingleRegister:
            return SingleRegister(Kind::WriteRequest, frame, length);
        case kWriteMultipleRegisters:
            return Range(Kind::WriteRequest, frame, length);
        default:
            return {Kind::OtherFunction, 0, 0, frame[1]};
    }
}

FrameMeaning DescribeReply(const uint8_t* frame, size_t length, std::optional<RequestRange> request) {
    if (!CrcHolds(frame, length)) return {Kind::CrcError};
    const uint8_t function = frame[1];
    if (function == kReadHoldingRegisters) return ReadReply(frame, request);
    if (function == kWriteSingleRegister) return SingleRegister(Kind::WriteAck, frame, length);
    if (function == kWriteMultipleRegisters) return Range(Kind::WriteAck, frame, length);
    if ((function & kExceptionBit) && length == 5)
        return {Kind::Exception, 0, 0, static_cast<uint8_t>(function & ~kExceptionBit), frame[2]};
    return {Kind::OtherFunction, 0, 0, function};
}

}  // namespace veltro9
