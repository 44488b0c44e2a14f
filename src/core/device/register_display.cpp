/*
 * Converts a register already stored in the image into what its control shows, picking the
 * conversion by the Shown kind in the register's map row. Show and ShownNumber both take plain
 * numbers from NumberShown, so a plotted value and the printed text share one rounding. The state
 * kept between calls is the phase text, which Show gathers over three registers, so these must
 * arrive in ascending order within a reply.
 */
#include "device/register_display.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "device/encodings.h"
#include "device/register_map.h"
#include "util/c_locale.h"
#include "util/translatable.h"

namespace veltro9 {
namespace {

// Fixed wordings: the window shows them in the operator's language (context "LiveStatus").
// Code 10 is the driver's RS-485 link-loss stop (R80 seconds without a request while running).
constexpr const char* kFaultTexts[] = {
    VELTRO9_TRANSLATABLE("LiveStatus", "无"), VELTRO9_TRANSLATABLE("LiveStatus", "堵转停机"),
    VELTRO9_TRANSLATABLE("LiveStatus", "未学习"), VELTRO9_TRANSLATABLE("LiveStatus", "相位异常"),
    VELTRO9_TRANSLATABLE("LiveStatus", "相电流过流"), VELTRO9_TRANSLATABLE("LiveStatus", "母线过流"),
    VELTRO9_TRANSLATABLE("LiveStatus", "电压过高"), VELTRO9_TRANSLATABLE("LiveStatus", "电压过低"),
    VELTRO9_TRANSLATABLE("LiveStatus", "相序学习异常"), VELTRO9_TRANSLATABLE("LiveStatus", "过载异常"),
    VELTRO9_TRANSLATABLE("LiveStatus", "485 中断"), VELTRO9_TRANSLATABLE("LiveStatus", "CAN 中断"),
    VELTRO9_TRANSLATABLE("LiveStatus", "母线过压"), VELTRO9_TRANSLATABLE("LiveStatus", "温度过高"),
    VELTRO9_TRANSLATABLE("LiveStatus", "启动失败"), VELTRO9_TRANSLATABLE("LiveStatus", "相电流异常"),
};
// Stands in for codes past the end of the table, which means 16 and up.
constexpr const char* kUnknownFault = VELTRO9_TRANSLATABLE("LiveStatus", "未知异常");

// Bit 4 sensored, bit 3 closed loop, bits 0-2 the command source; 7 alone is phase learning.
constexpr const char* kModeTexts[] = {
    VELTRO9_TRANSLATABLE("LiveStatus", "无感通讯开环"), VELTRO9_TRANSLATABLE("LiveStatus", "无感内部开环"),
    VELTRO9_TRANSLATABLE("LiveStatus", "无感模拟量开环"), VELTRO9_TRANSLATABLE("LiveStatus", "无感PWM开环"),
    VELTRO9_TRANSLATABLE("LiveStatus", "无感航模开环"), VELTRO9_TRANSLATABLE("LiveStatus", "无感摇杆开环"),
    VELTRO9_TRANSLATABLE("LiveStatus", "未知模式"), VELTRO9_TRANSLATABLE("LiveStatus", "相序学习"),
    VELTRO9_TRANSLATABLE("LiveStatus", "无感通讯闭环"), VELTRO9_TRANSLATABLE("LiveStatus", "无感内部闭环"),
    VELTRO9_TRANSLATABLE("LiveStatus", "无感模拟量闭环"), VELTRO9_TRANSLATABLE("LiveStatus", "无感PWM闭环"),
    VELTRO9_TRANSLATABLE("LiveStatus", "无感航模闭环"), VELTRO9_TRANSLATABLE("LiveStatus", "无感摇杆闭环"),
    VELTRO9_TRANSLATABLE("LiveStatus", "未知模式"), VELTRO9_TRANSLATABLE("LiveStatus", "未知模式"),
    VELTRO9_TRANSLATABLE("LiveStatus", "有感通讯开环"), VELTRO9_TRANSLATABLE("LiveStatus", "有感内部开环"),
    VELTRO9_TRANSLATABLE("LiveStatus", "有感模拟量开环"), VELTRO9_TRANSLATABLE("LiveStatus", "有感PWM开环"),
    VELTRO9_TRANSLATABLE("LiveStatus", "有感航模开环"), VELTRO9_TRANSLATABLE("LiveStatus", "有感摇杆开环"),
    VELTRO9_TRANSLATABLE("LiveStatus", "未知模式"), VELTRO9_TRANSLATABLE("LiveStatus", "未知模式"),
    VELTRO9_TRANSLATABLE("LiveStatus", "有感通讯闭环"), VELTRO9_TRANSLATABLE("LiveStatus", "有感内部闭环"),
    VELTRO9_TRANSLATABLE("LiveStatus", "有感模拟量闭环"), VELTRO9_TRANSLATABLE("LiveStatus", "有感PWM闭环"),
    VELTRO9_TRANSLATABLE("LiveStatus", "有感航模闭环"), VELTRO9_TRANSLATABLE("LiveStatus", "有感摇杆闭环"),
};
// The table ends at 29, so 30 and 31 (sensored, closed loop, command source 6 or 7) get this text,
// as does any larger code.
constexpr const char* kUnknownMode = VELTRO9_TRANSLATABLE("LiveStatus", "未知模式");

// The result holds at most 63 characters: longer output is cut to what fits before the terminator,
// and a negative length gives an empty string. The sign is tested before the cast to size_t, which
// would turn a negative length into a huge one.
template <typename... Args>
std::string FormatC(const char* format, Args... args) {
    char buffer[64];
    const int length = FormatCLocale(buffer, sizeof buffer, format, args...);
    return std::string(buffer, length < 0 ? 0 : std::min<size_t>(size_t(length), sizeof buffer - 1));
}

ShownValue Text(const char* control, std::string text) {
    ShownValue shown;
    shown.kind = ShownValue::Kind::Text;
    shown.control = control;
    shown.text = std::move(text);
    return shown;
}

// A fixed wording: the window shows it in the operator's language.
ShownValue Wording(const char* control, const char* wording) {
    // The text is a copy, but `wording` keeps the pointer itself, so it must outlive the
    // ShownValue; the callers pass literals and table entries, which do.
    ShownValue shown = Text(control, wording);
    shown.wording = wording;
    return shown;
}

// Low byte first: 0x0201 gives "1,2,". The last register drops the trailing comma, so 0x0201,
// 0x0403, 0x0605 join to "1,2,3,4,5,6".
std::string PhaseBytes(uint16_t value, bool last) {
    return FormatC(last ? "%d,%d" : "%d,%d,", value & 0xFF, value >> 8);
}

// Single precision for the scaled kinds: the product is rounded to a float before it is shown.
std::optional<double> NumberShown(Shown shown, const RegisterImage& image, uint32_t address) {
    const uint16_t value = image.Get(address);
    switch (shown) {
        case Shown::Decimal:
            return value;
        case Shown::SignedPair:
            // The row that shows a pair is its low half, so the pair starts one register earlier.
            // The cast restores the sign: 0xFFFF then 0xFF9C is -100.
            return static_cast<int32_t>(image.Pair(address - 1));
        case Shown::Hundredths:
            return static_cast<float>(value * 0.01);
        case Shown::Tenths:
            return static_cast<float>(value * 0.1);
        case Shown::SignedTenths:
            // The sign must be restored before scaling: 0xFFF6 is -10 and gives -1.0, where the
            // unsigned value would give 6552.6.
            return static_cast<float>(static_cast<int16_t>(value) * 0.1);
        // Gains and the firmware version end here too; Show formats those itself.
        default:
            return std::nullopt;
    }
}

}  // namespace

// An address without a row and a row of a non-numeric kind both give nullopt, so a caller cannot
// tell them apart.
std::optional<double> ShownNumber(const RegisterImage& image, uint32_t address) {
    const RegisterRow* row = FindRegister(address);
    return row == nullptr ? std::nullopt : NumberShown(row->shown, image, address);
}

const char* FaultText(uint16_t code) {
    return code < std::size(kFaultTexts) ? kFaultTexts[code] : kUnknownFault;
}

const char* ModeText(uint16_t code) { return code < std::size(kModeTexts) ? kModeTexts[code] : kUnknownMode; }

std::string FormatDecimal(int64_t value) { return FormatC("%lld", static_cast<long long>(value)); }

// The parameter type does the rounding to single precision; widening back to double only suits the
// printf conversion and restores no digits.
std::string FormatFloat(const char* format, float value) { return FormatC(format, static_cast<double>(value)); }

std::string FormatHundredths(uint16_t raw) { return FormatFloat("%.2f", static_cast<float>(raw * 0.01)); }

// A raw 49152 is 1.5 and prints as "1.500".
std::string FormatGain(uint32_t raw) { return FormatFloat("%.3f", static_cast<float>(raw / kGainScale)); }

// The register must already be in the image, and for a pair the register before it as well, or the
// text mixes a new half with an old one.
ShownValue RegisterDisplay::Show(const RegisterImage& image, uint32_t address) {
    const RegisterRow* row = FindRegister(address);
    if (row == nullptr) return {};
    const uint16_t value = image.Get(address);
    const char* control = row->control;
    switch (row->shown) {
        case Shown::StoredOnly:
            return {};
        case Shown::Decimal:
        case Shown::SignedPair:
            // The dereference relies on NumberShown handling both kinds. A double holds every
            // 32-bit integer exactly, so the cast back loses nothing.
            return Text(control, FormatDecimal(static_cast<int64_t>(*NumberShown(row->shown, image, address))));
        case Shown::Hundredths:
        case Shown::Tenths:
        case Shown::SignedTenths:
            return Text(control, FormatFloat("%.2f", static_cast<float>(*NumberShown(row->shown, image, address))));
        case Shown::FirmwareVersion:
            // 0x0105 shows as "V1.05" and 0x010A as "V1.10".
            return Text(control, FormatFloat("V%.2f", static_cast<float>((value >> 8) + (value & 0xFF) * 0.01)));
        case Shown::GainPair:
            return Text(control, FormatGain(image.Pair(address - 1)));
        case Shown::Level:
            return Wording(control, value != 0 ? VELTRO9_TRANSLATABLE("LiveStatus", "高") : VELTRO9_TRANSLATABLE("LiveStatus", "低"));
        case Shown::FaultText:
            return Wording(control, FaultText(value));
        case Shown::ModeText:
            return Wording(control, ModeText(value));
        case Shown::Item: {
            ShownValue shown;
            shown.kind = ShownValue::Kind::Item;
            shown.control = control;
            // A stored 65535 stays 65535 here and does not become -1.
            shown.item = value;
            return shown;
        }
        case Shown::CheckMark: {
            ShownValue shown;
            shown.kind = ShownValue::Kind::Check;
            shown.control = control;
            shown.checked = value != 0;
            return shown;
        }
        case Shown::PhaseFirst:
            // Assigning, not appending, drops whatever an earlier phase text left behind.
            phaseText_ = PhaseBytes(value, false);
            return {};
        case Shown::PhaseNext:
            phaseText_ += PhaseBytes(value, false);
            return {};
        case Shown::PhaseLast:
            phaseText_ += PhaseBytes(value, true);
            // Only the last phase register yields a value; the two before it return Nothing while
            // the text is incomplete.
            return Text(control, phaseText_);
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    return {};
}

}  // namespace veltro9
