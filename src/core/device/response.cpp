#include "device/response.h"

#include "modbus/crc.h"

namespace veltro9 {

namespace {
constexpr uint8_t kReadHolding = 0x03;
constexpr uint8_t kWriteSingle = 0x06;
constexpr uint8_t kWriteMultiple = 0x10;
constexpr size_t kReadHeader = 3;  // address, function, byte count
}  // namespace

ReplyKind ClassifyReply(const uint8_t* frame, size_t length) {
    if (length < 4) return ReplyKind::CrcError;
    const uint16_t crc = ModbusCrc16(frame, static_cast<uint16_t>(length - 2));
    const uint16_t carried = static_cast<uint16_t>(frame[length - 2] | (frame[length - 1] << 8));
    if (crc != carried) return ReplyKind::CrcError;
    switch (frame[1]) {
        case kReadHolding:
            return ReplyKind::ReadReply;
        case kWriteSingle:
        case kWriteMultiple:
            return ReplyKind::WriteAck;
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
    if (count > available) count = available;
    if (count > asked) count = asked;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t address = start + static_cast<uint32_t>(i);
        if (address >= RegisterImage::kSize) continue;
        const uint16_t value =
            static_cast<uint16_t>((frame[kReadHeader + 2 * i] << 8) | frame[kReadHeader + 2 * i + 1]);
        image.Set(address, value);
        if (stored) stored(address);
    }
    return count;
}

}  // namespace veltro9
