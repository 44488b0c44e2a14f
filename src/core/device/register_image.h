#pragma once
// The host mirror of the driver's 16-bit holding registers, indexed by register address.

#include <array>
#include <cstddef>
#include <cstdint>

namespace veltro9 {

class RegisterImage {
public:
    static constexpr size_t kSize = 256;

    // 0 outside the image.
    uint16_t Get(size_t addr) const { return addr < kSize ? words_[addr] : 0; }
    // Ignored outside the image.
    void Set(size_t addr, uint16_t value) {
        if (addr < kSize) words_[addr] = value;
    }

    // A 32-bit value over two registers, high half at the lower address.
    uint32_t Pair(size_t addr) const { return (uint32_t(Get(addr)) << 16) | Get(addr + 1); }
    void SetPair(size_t addr, uint32_t value) {
        Set(addr, uint16_t(value >> 16));
        Set(addr + 1, uint16_t(value & 0xFFFF));
    }

private:
    std::array<uint16_t, kSize> words_{};
};

}  // namespace veltro9
