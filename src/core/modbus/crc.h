#pragma once
// CRC-16/MODBUS (reflected polynomial 0xA001, start 0xFFFF): computed, and checked on a frame.

#include <array>
#include <cstddef>
#include <cstdint>

namespace veltro9 {

namespace crc_detail {

constexpr uint16_t kPolynomial = 0xA001;

// One byte of the reflected CRC: the 16-bit table entry for index i.
constexpr uint16_t TableEntry(uint8_t index) {
    uint16_t crc = index;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ kPolynomial) : uint16_t(crc >> 1);
    return crc;
}

// The split form: the entry's high byte and low byte in separate 256-byte tables.
template <bool kHighByte>
constexpr std::array<uint8_t, 256> MakeByteTable() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const uint16_t entry = TableEntry(uint8_t(i));
        table[size_t(i)] = uint8_t(kHighByte ? entry >> 8 : entry & 0xFF);
    }
    return table;
}

inline constexpr std::array<uint8_t, 256> kHighBytes = MakeByteTable<true>();
inline constexpr std::array<uint8_t, 256> kLowBytes = MakeByteTable<false>();

}  // namespace crc_detail

// The CRC over `length` bytes; appended to a frame low byte first.
constexpr uint16_t ModbusCrc16(const uint8_t* bytes, uint16_t length) {
    uint8_t high = 0xFF;
    uint8_t low = 0xFF;
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t index = uint8_t(low ^ bytes[i]);
        low = uint8_t(high ^ crc_detail::kLowBytes[index]);
        high = crc_detail::kHighBytes[index];
    }
    return uint16_t((high << 8) | low);
}

// Whether a frame carries the CRC of its other bytes in its last two, low byte first. A frame
// shorter than address, function and CRC carries none.
constexpr bool CrcHolds(const uint8_t* frame, size_t length) {
    if (length < 4) return false;
    const uint16_t carried = uint16_t(frame[length - 2] | (frame[length - 1] << 8));
    return ModbusCrc16(frame, uint16_t(length - 2)) == carried;
}

}  // namespace veltro9
