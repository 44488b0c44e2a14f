#pragma once
// Builders of the three Modbus RTU requests the master sends, CRC appended low byte first.

#include <array>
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

std::array<uint8_t, 8> BuildReadRegisters(uint8_t address, uint16_t start, uint16_t count);
std::array<uint8_t, 8> BuildWriteRegister(uint8_t address, uint16_t reg, uint16_t value);
// 9 + 2n bytes; empty when n is 0 or above kMaxWriteRegisters (such a request cannot be built).
std::vector<uint8_t> BuildWriteRegisters(uint8_t address, uint16_t start, const uint16_t* values,
                                         uint16_t n);

}  // namespace veltro9
