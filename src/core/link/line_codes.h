#pragma once
// The library's baud codes and line-mode words, and what they mean on the wire.

#include <cstdint>
#include <optional>
#include <string>

namespace veltro9 {

enum class Parity { None, Even, Odd };

struct LineFormat {
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 1;
};

constexpr int32_t kBaudCodeAdapterDefault = 11;  // no baud item selected: the adapter keeps its rate

struct BaudCodeRow {
    int32_t code;
    int32_t baud;
};
inline constexpr BaudCodeRow kBaudCodes[] = {
    {12, 9600}, {13, 19200}, {14, 38400}, {15, 57600}, {16, 115200},
};

struct LineModeRow {
    int32_t lineMode;
    LineFormat format;
};
// In the order of the parity list's items (usart_check): the item's index is the row.
inline constexpr LineModeRow kLineModes[] = {
    {3, {8, Parity::None, 1}},
    {11, {8, Parity::Even, 1}},
    {27, {8, Parity::Odd, 1}},
    {7, {8, Parity::None, 2}},
};

// Baud rate for a code; nullopt for code 11 (adapter's choice) and for unknown codes.
inline std::optional<int32_t> BaudRateForCode(int32_t code) {
    for (const auto& row : kBaudCodes)
        if (row.code == code) return row.baud;
    return std::nullopt;
}

inline std::optional<LineFormat> LineFormatForMode(int32_t lineMode) {
    for (const auto& row : kLineModes)
        if (row.lineMode == lineMode) return row.format;
    return std::nullopt;
}

// "8N1", "8E1": data bits, parity letter, stop bits, as line settings are written everywhere.
inline std::string LineFormatName(const LineFormat& format) {
    static constexpr char kParityLetters[] = {'N', 'E', 'O'};
    return std::to_string(format.dataBits) + kParityLetters[int(format.parity)] + std::to_string(format.stopBits);
}

// Start bit, data, parity and stop bits: what one character costs on the wire.
inline int BitsPerCharacter(const LineFormat& format) {
    return 1 + format.dataBits + (format.parity == Parity::None ? 0 : 1) + format.stopBits;
}

}  // namespace veltro9
