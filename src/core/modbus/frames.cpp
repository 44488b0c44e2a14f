/*
 * Lays out register numbers and values as complete Modbus RTU requests and predicts how many bytes
 * answer one. The two 8-byte requests share one layout routine, while the write-multiple request
 * grows with its values; both paths finish in the same CRC step, which overwrites two bytes that
 * must already be in place. No state is kept between calls.
 */
#include "modbus/frames.h"

#include "modbus/crc.h"

namespace veltro9 {
namespace {

uint8_t High(uint16_t word) { return uint8_t(word >> 8); }
uint8_t Low(uint16_t word) { return uint8_t(word & 0xFF); }

// Fills the last two bytes with the CRC of everything before them.
void AppendCrc(uint8_t* frame, uint16_t length) {
    // The length includes the two CRC bytes, so it must be at least 2 or the subtraction wraps.
    const uint16_t crc = ModbusCrc16(frame, uint16_t(length - 2));
    frame[length - 2] = Low(crc);
    frame[length - 1] = High(crc);
}

std::array<uint8_t, 8> BuildFixedRequest(uint8_t address, uint8_t function, uint16_t first,
                                         uint16_t second) {
    std::array<uint8_t, 8> frame{address, function, High(first), Low(first),
                                 High(second), Low(second), 0, 0};
    AppendCrc(frame.data(), uint16_t(frame.size()));
    return frame;
}

constexpr uint8_t kBroadcastAddress = 0;
constexpr size_t kWriteReplyLength = 8;
constexpr size_t kReadReplyOverhead = 5;  // address, function, byte count, CRC

}  // namespace

size_t ExpectedReplyLength(const uint8_t* request, size_t length) {
    // Six bytes reach through the register count at offsets 4 and 5; a broadcast is answered by no
    // slave.
    if (length < 6 || request[0] == kBroadcastAddress) return 0;
    switch (request[1]) {
        case kReadHoldingRegisters:
            // A read of 10 registers is answered by 5 + 20 = 25 bytes.
            return kReadReplyOverhead + 2 * ((size_t(request[4]) << 8) | request[5]);
        case kWriteSingleRegister:
        case kWriteMultipleRegisters:
            return kWriteReplyLength;
        default:
            return 0;
    }
}

std::array<uint8_t, 8> BuildReadRegisters(uint8_t address, uint16_t start, uint16_t count) {
    return BuildFixedRequest(address, kReadHoldingRegisters, start, count);
}

std::array<uint8_t, 8> BuildWriteRegister(uint8_t address, uint16_t reg, uint16_t value) {
    return BuildFixedRequest(address, kWriteSingleRegister, reg, value);
}

std::vector<uint8_t> BuildWriteRegisters(uint8_t address, uint16_t start, const uint16_t* values,
                                         uint16_t n) {
    // Tested before the byte count is narrowed to one byte: 123 registers give 246, which still
    // fits.
    if (n == 0 || n > kMaxWriteRegisters) return {};
    std::vector<uint8_t> frame{address, kWriteMultipleRegisters, High(start), Low(start),
                               High(n), Low(n), uint8_t(2 * n)};
    for (uint16_t i = 0; i < n; ++i) {
        frame.push_back(High(values[i]));
        frame.push_back(Low(values[i]));
    }
    // Makes room for the CRC: two registers give 7 + 4 + 2 = 13 bytes.
    frame.resize(frame.size() + 2);
    AppendCrc(frame.data(), uint16_t(frame.size()));
    return frame;
}

}  // namespace veltro9
