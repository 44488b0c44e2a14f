#pragma once
// What one frame on the line means, for the traffic log: a request read from its own bytes, a
// reply read against the request it follows. The window turns the result into its one-line text.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace veltro9 {

struct FrameMeaning {
    enum class Kind {
        ReadRequest,   // first..last asked for
        WriteRequest,  // first..last written
        ReadReply,     // first..last answered (first from the request it follows)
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

    bool IsError() const { return kind == Kind::Exception || kind == Kind::CrcError; }
};

// The registers a request covers, remembered to read its reply.
struct RequestRange {
    uint16_t first;
    uint16_t last;
};

FrameMeaning DescribeRequest(const uint8_t* frame, size_t length);
// `request` is the range of the request sent last, if any: a read reply carries only its count.
FrameMeaning DescribeReply(const uint8_t* frame, size_t length, std::optional<RequestRange> request);

}  // namespace veltro9
