#pragma once
// Turns a register that was just stored from a read reply into what its control shows: a text,
// a combo box item or a check mark. The texts are those of C's printf family, with the decimal
// point "." whatever the process locale.

#include <cstdint>
#include <optional>
#include <string>

#include "device/register_image.h"

namespace veltro9 {

struct ShownValue {
    enum class Kind { Nothing, Text, Item, Check } kind = Kind::Nothing;
    const char* control = "";
    std::string text;   // Kind::Text
    const char* wording = nullptr;  // Kind::Text of a fixed wording (fault, mode, level), not a number
    int item = -1;      // Kind::Item: the item number as the register holds it, unchecked against the list
    bool checked = false;  // Kind::Check
};

// One decoder per reply: it collects the phase text over R46..R48.
class RegisterDisplay {
public:
    // Called before the first register of every reply.
    void StartReply() { phaseText_.clear(); }
    // What the control of the register at `address` shows now; Nothing for a register without one.
    ShownValue Show(const RegisterImage& image, uint32_t address);

private:
    std::string phaseText_;
};

// The translation context of the fixed wordings (fault, mode and level texts).
inline constexpr const char* kWordingContext = "LiveStatus";
// The number a register's control shows, for the registers shown as a number (the same value
// the text is formatted from); nullopt for the others.
std::optional<double> ShownNumber(const RegisterImage& image, uint32_t address);

// The texts of the fault code and the control mode, with their fallbacks for unknown values.
const char* FaultText(uint16_t code);
const char* ModeText(uint16_t code);

// printf formatting in the "C" locale.
std::string FormatDecimal(int64_t value);                 // "%d"
std::string FormatHundredths(uint16_t raw);               // raw × 0.01 in single precision, "%.2f"
std::string FormatGain(uint32_t raw);                     // raw × 2^-15 in single precision, "%.3f"
std::string FormatFloat(const char* format, float value); // one float conversion, such as "V%.2f"

}  // namespace veltro9
