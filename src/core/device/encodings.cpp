/*
 * Turns page texts and control states into register words. Numbers go through the conversion
 * helpers and are then cut to the register's width, while phase texts are first split into digits
 * by ReadPhaseText and then packed in twos by a PhaseRule's function, here PhaseRegister.
 */
#include "device/encodings.h"

#include "util/conversions.h"

namespace veltro9 {
namespace {

constexpr uint32_t kHundred = 100;

}  // namespace

uint16_t EncodeWord(const std::string& text) { return static_cast<uint16_t>(StrToInt(text)); }

uint32_t EncodeLong(const std::string& text) { return static_cast<uint32_t>(StrToInt(text)); }

uint16_t EncodeHundredths(const std::string& text) {
    // "12.34" gives 1234; "655.37" gives 65537, which wraps to 1.
    return static_cast<uint16_t>(static_cast<uint64_t>(StrToScaledInteger(text, kHundred)));
}

uint32_t EncodeGain(const std::string& text) {
    // "0.5" gives 16384.
    return static_cast<uint32_t>(static_cast<uint64_t>(StrToScaledInteger(text, uint32_t(kGainScale))));
}

uint16_t EncodeIndex(int selectedItem) { return static_cast<uint16_t>(selectedItem); }

uint16_t EncodeFlag(bool checked) { return checked ? 1 : 0; }

PhaseDigits ReadPhaseText(const std::u32string& text, uint8_t lowest) {
    constexpr size_t kPositions = 6;
    PhaseDigits result{PhaseDigits::Verdict::Valid, {}};
    // Positions 1, 3, ..., 11 counted from 1 are indices 0, 2, ..., 10.
    if (text.size() < 2 * kPositions - 1) return {PhaseDigits::Verdict::TooShort, {}};
    for (size_t i = 0; i < kPositions; ++i) {
        // Only the characters "0".."6" are digits; a full-width digit or any other character is not.
        const char32_t c = text[2 * i];
        // With lowest 1, as in the backup's rule, "0" is refused; the driver's rule takes it.
        const bool digit = c >= U'0' + lowest && c <= U'6';
        if (!digit) result.verdict = PhaseDigits::Verdict::Invalid;
        result.digits[i] = digit ? static_cast<uint8_t>(c - U'0') : 0xFF;
    }
    // Leaves before the comparison, so that two 0xFF marks are not compared as digits.
    if (result.verdict == PhaseDigits::Verdict::Invalid) return result;
    for (size_t i = 0; i < kPositions; ++i)
        for (size_t j = i + 1; j < kPositions; ++j)
            if (result.digits[i] == result.digits[j]) result.verdict = PhaseDigits::Verdict::Invalid;
    return result;
}

// Digits 1 and 2 give 0x0201.
uint16_t PhaseRegister(uint8_t earlier, uint8_t later) { return static_cast<uint16_t>(earlier | (later << 8)); }

}  // namespace veltro9
