#pragma once
// Builders of the three Modbus RTU requests the master sends, CRC appended low byte first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltro9 {

enum FunctionCode : uint8_t {
    kReadHoldingRegisters = 0x03,
    kWriteSingleRegister = 0x06,
    kWriteMultipleRegisters = 0x10,
};

// The most registers one write-multiple request may carry (its byte count is one byte).
constexpr uint16_t kMaxWriteRegisters = 123;

// The length of the reply a driver gives to `request` when it carries out the request; 0 for a
// broadcast or a request this master does not send.
size_t ExpectedReplyLength(const uint8_t* request, size_t length);

std::array<uint8_t, 8> BuildReadRegisters(uint8_t address, uint16_t start, uint16_t count);
std::array<uint8_t, 8> BuildWriteRegister(uint8_t address, uint16_t reg, uint16_t value);
// 9 + 2n bytes; empty when n is 0 or above kMaxWriteRegisters (such a request cannot be built).
std::vector<uint8_t> BuildWriteRegisters(uint8_t address, uint16_t start, const uint16_t* values,
                                         uint16_t n);

}  // namespace veltro9
