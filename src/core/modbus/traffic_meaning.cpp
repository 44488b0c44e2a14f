/*
 * Turns a frame's bytes into a FrameMeaning, and a FrameMeaning into one line of text. Both
 * Describe functions check the CRC first and then choose by the function code in byte 1; a read
 * reply carries no register address, so its range starts from the request passed in. MeaningText
 * looks the kind up in a table of templates and fills in range and block name, leaving the other
 * kinds to a switch. The tables hold source wordings, translated only when a text is built, and
 * nothing is kept between calls.
 */
#include "modbus/traffic_meaning.h"

#include <cstdio>

#include "device/register_map.h"
#include "modbus/crc.h"
#include "modbus/frames.h"
#include "util/translatable.h"

namespace veltro9 {
namespace {

using Kind = FrameMeaning::Kind;

// Set on the function code of an exception reply: a refused 0x03 comes back as 0x83.
constexpr uint8_t kExceptionBit = 0x80;

// Smaller blocks first: a range is named after the first block that holds all of it.
struct BlockName {
    RegisterBlock block;
    const char* name;
};
const BlockName kBlockNames[] = {
    {blocks::kDeviceInfo, VELTRO9_TRANSLATABLE("TrafficLog", "设备信息")},
    {blocks::kLiveStatus, VELTRO9_TRANSLATABLE("TrafficLog", "实时状态")},
    {{kStopCommandRegister, 1}, VELTRO9_TRANSLATABLE("TrafficLog", "停止命令")},
    {{kRunTargetRegister, 2}, VELTRO9_TRANSLATABLE("TrafficLog", "运行目标")},
    {{kPhaseLearningRegister, 1}, VELTRO9_TRANSLATABLE("TrafficLog", "相序学习")},
    {blocks::kMotor, VELTRO9_TRANSLATABLE("TrafficLog", "电机参数")},
    {blocks::kSystem, VELTRO9_TRANSLATABLE("TrafficLog", "系统参数")},
    {blocks::kPid, VELTRO9_TRANSLATABLE("TrafficLog", "PID 参数")},
    {blocks::kRs485, VELTRO9_TRANSLATABLE("TrafficLog", "RS485 参数")},
    {blocks::kCan, VELTRO9_TRANSLATABLE("TrafficLog", "CAN 参数")},
    {blocks::kCommunicationPage, VELTRO9_TRANSLATABLE("TrafficLog", "通讯参数")},
};

// The standard exception codes, those of gateways included.
struct ExceptionRow {
    uint8_t code;
    const char* name;
};
constexpr ExceptionRow kExceptionNames[] = {
    {0x01, VELTRO9_TRANSLATABLE("TrafficLog", "非法功能")},
    {0x02, VELTRO9_TRANSLATABLE("TrafficLog", "非法地址")},
    {0x03, VELTRO9_TRANSLATABLE("TrafficLog", "非法数据值")},
    {0x04, VELTRO9_TRANSLATABLE("TrafficLog", "从站设备故障")},
    {0x05, VELTRO9_TRANSLATABLE("TrafficLog", "已确认，处理中")},
    {0x06, VELTRO9_TRANSLATABLE("TrafficLog", "从站设备忙")},
    {0x08, VELTRO9_TRANSLATABLE("TrafficLog", "存储奇偶校验错误")},
    {0x0A, VELTRO9_TRANSLATABLE("TrafficLog", "网关路径不可用")},
    {0x0B, VELTRO9_TRANSLATABLE("TrafficLog", "网关目标设备无响应")},
};

// The texts of the kinds that name registers; %1 the registers, %2 the block's name.
struct KindText {
    Kind kind;
    const char* text;
};
// A kind listed here gets its registers filled in by MeaningText; a kind without a row falls
// through to the switch there.
constexpr KindText kKindTexts[] = {
    {Kind::ReadRequest, VELTRO9_TRANSLATABLE("TrafficLog", "读 %1 %2")},
    {Kind::WriteRequest, VELTRO9_TRANSLATABLE("TrafficLog", "写 %1 %2")},
    {Kind::ReadReply, VELTRO9_TRANSLATABLE("TrafficLog", "返回 %1 %2")},
    {Kind::WrongLength, VELTRO9_TRANSLATABLE("TrafficLog", "长度错误 返回 %1")},
    {Kind::WriteAck, VELTRO9_TRANSLATABLE("TrafficLog", "确认 %1 %2")},
};

// High byte first, as Modbus sends registers: 0x01 0x2C gives 300.
uint16_t Word(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

std::string RegisterRange(const FrameMeaning& meaning) {
    if (meaning.first == meaning.last) return "R" + std::to_string(meaning.first);
    return "R" + std::to_string(meaning.first) + "–R" + std::to_string(meaning.last);
}

// Both ends must lie in the same block, so a range reaching across two gets nullptr unless a
// later, wider row holds it; MeaningText then leaves the name out.
const char* BlockNameOf(const FrameMeaning& meaning) {
    for (const auto& row : kBlockNames)
        if (row.block.Holds(meaning.first) && row.block.Holds(meaning.last)) return row.name;
    return nullptr;
}

std::string Hex2(uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Puts `first` for %1 and `second` for %2 into a translated template; an empty part takes the
// blank before it along.
std::string Fill(std::string text, const std::string& first, const std::string& second = {}) {
    // %1 is replaced before %2 is searched for, so `first` must not itself contain "%2"; register
    // ranges and hex codes never do. A marker the translation lacks is skipped.
    const std::pair<const char*, const std::string*> parts[] = {{"%1", &first}, {"%2", &second}};
    for (const auto& [marker, value] : parts) {
        size_t at = text.find(marker);
        if (at == std::string::npos) continue;
        size_t length = 2;
        // Widens the replaced part from two characters to three, so that "读 %1 %2" without a block
        // name ends at the register and not in a blank.
        if (value->empty() && at > 0 && text[at - 1] == ' ') --at, ++length;
        text.replace(at, length, *value);
    }
    return text;
}

// A code without a name takes the shorter template, so 0x07 shows as its two hex digits alone.
std::string ExceptionText(uint8_t code, const TranslateText& translate) {
    if (const char* name = ExceptionName(code))
        return Fill(translate(kMeaningContext, VELTRO9_TRANSLATABLE("TrafficLog", "异常 %1 %2")), Hex2(code),
                    translate(kMeaningContext, name));
    return Fill(translate(kMeaningContext, VELTRO9_TRANSLATABLE("TrafficLog", "异常 %1")), Hex2(code));
}

// Start and count in bytes 2..5, as 0x03 and 0x10 requests and the 0x10 acknowledgement carry them.
FrameMeaning Range(Kind kind, const uint8_t* frame, size_t length) {
    // Address, function, two words and the CRC make 8 bytes; a shorter frame keeps only its
    // function code.
    if (length < 8) return {Kind::OtherFunction, 0, 0, frame[1]};
    const uint16_t start = Word(frame + 2), count = Word(frame + 4);
    // Start 40 with count 18 gives last 57. A count of 0 gives last equal to start, where a plain
    // count - 1 would land one register before it.
    const uint16_t last = static_cast<uint16_t>(start + (count > 0 ? count - 1 : 0));
    return {kind, start, last, frame[1]};
}

// Bytes 4 and 5 hold the register's value here, not a count, so the range is the one register.
FrameMeaning SingleRegister(Kind kind, const uint8_t* frame, size_t length) {
    if (length < 8) return {Kind::OtherFunction, 0, 0, frame[1]};
    const uint16_t reg = Word(frame + 2);
    return {kind, reg, reg, frame[1]};
}

FrameMeaning ReadReply(const uint8_t* frame, std::optional<RequestRange> request) {
    // Byte 2 counts bytes, two to a register: 36 means 18 registers. Without a request the range
    // is counted from register 0.
    const uint16_t count = frame[2] / 2;
    const uint16_t first = request ? request->first : 0;
    const uint16_t last = static_cast<uint16_t>(first + (count > 0 ? count - 1 : 0));
    // Not the answer to its request (the master refuses it): a late reply to another one.
    const bool asked = !request || (frame[2] % 2 == 0 && count == request->last - request->first + 1);
    // A refused reply keeps the range it really carried, so its text shows what came back and not
    // what was asked for. An odd byte count is refused too, as halving would hide the spare byte.
    return {asked ? Kind::ReadReply : Kind::WrongLength, first, last, frame[1]};
}

}  // namespace

FrameMeaning DescribeRequest(const uint8_t* frame, size_t length) {
    if (!CrcHolds(frame, length)) return {Kind::CrcError};
    switch (frame[1]) {
        case kReadHoldingRegisters:
            return Range(Kind::ReadRequest, frame, length);
        case kWriteSingleRegister:
            return SingleRegister(Kind::WriteRequest, frame, length);
        case kWriteMultipleRegisters:
            return Range(Kind::WriteRequest, frame, length);
        default:
            return {Kind::OtherFunction, 0, 0, frame[1]};
    }
}

FrameMeaning DescribeReply(const uint8_t* frame, size_t length, std::optional<RequestRange> request) {
    if (!CrcHolds(frame, length)) return {Kind::CrcError};
    const uint8_t function = frame[1];
    if (function == kReadHoldingRegisters) return ReadReply(frame, request);
    if (function == kWriteSingleRegister) return SingleRegister(Kind::WriteAck, frame, length);
    if (function == kWriteMultipleRegisters) return Range(Kind::WriteAck, frame, length);
    // An exception reply is exactly address, function, code and CRC. The bit is taken off, so
    // `function` names the request refused; at another length the frame counts as OtherFunction
    // with the bit left on.
    if ((function & kExceptionBit) && length == 5)
        return {Kind::Exception, 0, 0, static_cast<uint8_t>(function & ~kExceptionBit), frame[2]};
    return {Kind::OtherFunction, 0, 0, function};
}

const char* ExceptionName(uint8_t code) {
    for (const auto& row : kExceptionNames)
        if (row.code == code) return row.name;
    return nullptr;
}

std::string MeaningText(const FrameMeaning& meaning, const TranslateText& translate) {
    for (const auto& row : kKindTexts) {
        if (row.kind != meaning.kind) continue;
        const char* block = BlockNameOf(meaning);
        // The WrongLength template has no %2, so the block name found for it is dropped by Fill.
        return Fill(translate(kMeaningContext, row.text), RegisterRange(meaning),
                    block ? translate(kMeaningContext, block) : std::string());
    }
    switch (meaning.kind) {
        case Kind::Exception:
            return ExceptionText(meaning.exceptionCode, translate);
        case Kind::CrcError:
            return translate(kMeaningContext, VELTRO9_TRANSLATABLE("TrafficLog", "CRC 错误"));
        // Reached by OtherFunction, and by a new kind given neither a table row nor a case.
        default:
            return Fill(translate(kMeaningContext, VELTRO9_TRANSLATABLE("TrafficLog", "功能码 %1")),
                        Hex2(meaning.function));
    }
}

}  // namespace veltro9
