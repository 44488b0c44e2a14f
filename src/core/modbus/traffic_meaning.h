#pragma once
// What one frame on the line means: a request read from its own bytes, a reply read against the
// request it follows, and its one text, which the window's traffic log and the command line's
// trace both show.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace veltro9 {

struct FrameMeaning {
    enum class Kind {
        ReadRequest,   // first..last asked for
        WriteRequest,  // first..last written
        ReadReply,     // first..last answered (first from the request it follows)
        WrongLength,   // a read reply of another number of registers than its request asked for
        WriteAck,      // first..last acknowledged
        Exception,     // function, exceptionCode
        CrcError,      // checksum wrong (or too short to carry one)
        OtherFunction, // a function this master never asks for: function
    };
    Kind kind;
    uint16_t first = 0;
    uint16_t last = 0;
    uint8_t function = 0;
    uint8_t exceptionCode = 0;

    bool IsError() const { return kind == Kind::Exception || kind == Kind::CrcError || kind == Kind::WrongLength; }
};

// The registers a request covers, remembered to read its reply.
struct RequestRange {
    uint16_t first;
    uint16_t last;
};

FrameMeaning DescribeRequest(const uint8_t* frame, size_t length);
// `request` is the range of the request sent last, if any: a read reply carries only its count.
FrameMeaning DescribeReply(const uint8_t* frame, size_t length, std::optional<RequestRange> request);

// The texts below are the source (Chinese) wordings of kMeaningContext; the caller's translation
// turns each into the operator's language (the identity keeps them as they are).
inline constexpr char kMeaningContext[] = "TrafficLog";
using TranslateText = std::function<std::string(const char* context, const char* source)>;

// "非法地址" for the standard Modbus exception code 2; nullptr for a code without a name.
const char* ExceptionName(uint8_t code);
// "读 R40–R57 电机参数", "异常 02 非法地址", "CRC 错误", "功能码 41", each translated.
std::string MeaningText(const FrameMeaning& meaning, const TranslateText& translate);

}  // namespace veltro9
