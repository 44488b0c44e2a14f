#pragma once
// Page texts to the driver's register encoding, shared by the parameter writes and the backup
// file. No range is checked: values wrap modulo 65536 (2^32 for the pairs). A text that is not a
// number throws ConversionError with the text the operator sees.

#include <array>
#include <cstdint>
#include <string>

namespace veltro9 {

// Signed 32-bit integer text, low 16 bits.
uint16_t EncodeWord(const std::string& text);
// Signed 32-bit integer text as a whole; the pair's high half goes to the lower register.
uint32_t EncodeLong(const std::string& text);
// Decimal text × 100 on its decimal digits, truncated toward zero, low 16 bits.
uint16_t EncodeHundredths(const std::string& text);
// The driver holds a gain (Kp, Ki, Kd) as a Q15 pair: the gain × 32768.
inline constexpr double kGainScale = 32768.0;

// Decimal text × kGainScale on its decimal digits, truncated toward zero, low 32 bits.
uint32_t EncodeGain(const std::string& text);
// A combo box's selected item from 0; none (-1) is 65535.
uint16_t EncodeIndex(int selectedItem);
uint16_t EncodeFlag(bool checked);

// The phase text: six digits at the odd character positions 1, 3, ..., 11 (characters, not
// bytes); what stands between them and after the sixth is not looked at.
struct PhaseDigits {
    enum class Verdict { TooShort, Invalid, Valid } verdict;
    std::array<uint8_t, 6> digits;  // meaningful when Valid
};
// Valid when every digit lies from `lowest` to 6 and no two are equal.
PhaseDigits ReadPhaseText(const std::u32string& text, uint8_t lowest);

// The driver's registers 46..48 carry the earlier digit of each pair in the low byte.
uint16_t PhaseRegister(uint8_t earlier, uint8_t later);

// Which digits a phase text may hold, and how each pair of its digits fills a register.
struct PhaseRule {
    uint8_t lowestDigit;
    uint16_t (*pair)(uint8_t earlier, uint8_t later);
};
// The motor page's write: digits 0 to 6, the driver's byte order.
inline constexpr PhaseRule kDriverPhase{0, PhaseRegister};

}  // namespace veltro9
