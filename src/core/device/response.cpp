/*
 * Sorts a reply frame by checksum and function code, and unpacks a read reply into the register
 * image. Both steps share one length check, so a frame classed as a read reply for a given count
 * also passes when stored with that count.
 */
#include "device/response.h"

#include "modbus/crc.h"
#include "modbus/frames.h"

namespace veltro9 {

namespace {
constexpr size_t kReadHeader = 3;  // address, function, byte count

// The byte count is twice the registers asked for, and the frame is that many bytes and its CRC.
bool CarriesTheRegistersAsked(const uint8_t* frame, size_t length, uint32_t asked) {
    // The length test comes first so that frame[2] exists. Two registers need a byte count of 4
    // and 9 bytes in all.
    return length >= kReadHeader + 2 && frame[2] == 2 * asked && length == kReadHeader + 2 + 2 * size_t(asked);
}

}  // namespace

ReplyKind ClassifyReply(const uint8_t* frame, size_t length, uint32_t asked) {
    if (!CrcHolds(frame, length)) return ReplyKind::CrcError;
    switch (frame[1]) {
        case kReadHoldingRegisters:
            return CarriesTheRegistersAsked(frame, length, asked) ? ReplyKind::ReadReply : ReplyKind::WrongLength;
        case kWriteSingleRegister:
        case kWriteMultipleRegisters:
            return ReplyKind::WriteAck;
        default:
            return ReplyKind::DeviceError;
    }
}

size_t StoreReadReply(const uint8_t* frame, size_t length, uint32_t start, uint32_t asked,
                      RegisterImage& image, const std::function<void(uint32_t address)>& stored) {
    // Neither the CRC nor the function code is checked here; ClassifyReply does that.
    if (!CarriesTheRegistersAsked(frame, length, asked)) return 0;
    const size_t count = asked;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t address = start + static_cast<uint32_t>(i);
        if (address >= RegisterImage::kSize) continue;
        const uint16_t value =
            static_cast<uint16_t>((frame[kReadHeader + 2 * i] << 8) | frame[kReadHeader + 2 * i + 1]);
        image.Set(address, value);
        // Called after the store, so the callback can read this register and the earlier ones of
        // the reply.
        if (stored) stored(address);
    }
    return count;
}

}  // namespace veltro9
