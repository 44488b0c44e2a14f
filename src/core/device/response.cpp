/*
 * Sorts a reply by its function code once the checksum holds, and copies a read reply's words,
 * high byte first, into the register image. StoreReadReply tests neither checksum nor function
 * code, so call it only after ClassifyReply has returned ReadReply.
 */
#include "device/response.h"

#include "modbus/crc.h"
#include "modbus/frames.h"

namespace veltro9 {

namespace {
constexpr size_t kReadHeader = 3;  // address, function, byte count
}  // namespace

ReplyKind ClassifyReply(const uint8_t* frame, size_t length) {
    if (!CrcHolds(frame, length)) return ReplyKind::CrcError;
    switch (frame[1]) {
        case kReadHoldingRegisters:
            return ReplyKind::ReadReply;
        case kWriteSingleRegister:
        case kWriteMultipleRegisters:
            return ReplyKind::WriteAck;
        // An exception reply sets the function code's top bit, so a refused read arrives as 0x83
        // and ends here.
        default:
            return ReplyKind::DeviceError;
    }
}

size_t StoreReadReply(const uint8_t* frame, size_t length, uint32_t start, uint32_t asked,
                      RegisterImage& image, const std::function<void(uint32_t address)>& stored) {
    if (length < kReadHeader + 2) return 0;
    size_t count = frame[2] / 2;
    // The cutter guarantees byte count + 5 bytes; never read past what is there all the same.
    const size_t available = (length - kReadHeader - 2) / 2;
    // A 9-byte frame has room for (9 - 3 - 2) / 2 = 2 registers, even if its byte count claims 10.
    if (count > available) count = available;
    if (count > asked) count = asked;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t address = start + static_cast<uint32_t>(i);
        if (address >= RegisterImage::kSize) continue;
        const uint16_t value =
            static_cast<uint16_t>((frame[kReadHeader + 2 * i] << 8) | frame[kReadHeader + 2 * i + 1]);
        image.Set(address, value);
        // Called after Set, so at a pair's low half the callback already finds the high half from
        // the same reply.
        if (stored) stored(address);
    }
    return count;
}

}  // namespace veltro9
