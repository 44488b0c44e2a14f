#include "frame_trace.h"

#include <iterator>

#include "device/response.h"
#include "modbus/crc.h"
#include "modbus/frames.h"

namespace veltro9::cli {
namespace {

constexpr const char* kExceptionNames[] = {
    "",
    "illegal function",
    "illegal data address",
    "illegal data value",
    "slave device failure",
    "acknowledge",
    "slave device busy",
};

uint16_t Word(const Bytes& frame, size_t at) { return uint16_t((frame[at] << 8) | frame[at + 1]); }

std::string Span(uint16_t start, uint16_t count) {
    if (count == 1) return "R" + std::to_string(start);
    return "R" + std::to_string(start) + "..R" + std::to_string(start + count - 1) + " (" + std::to_string(count) +
           " registers)";
}

}  // namespace

const char* ExceptionName(uint8_t code) {
    return code < std::size(kExceptionNames) && code != 0 ? kExceptionNames[code] : "unknown exception";
}

std::string DescribeRequest(const Bytes& frame) {
    if (frame.size() < 8) return "short frame";
    const std::string to = " at address " + std::to_string(frame[0]);
    switch (frame[1]) {
        case kReadHoldingRegisters:
            return "read " + Span(Word(frame, 2), Word(frame, 4)) + to;
        case kWriteSingleRegister:
            return "write R" + std::to_string(Word(frame, 2)) + " = " + std::to_string(Word(frame, 4)) + to;
        case kWriteMultipleRegisters:
            return "write " + Span(Word(frame, 2), Word(frame, 4)) + to;
        default:
            return "function " + std::to_string(frame[1]) + to;
    }
}

std::string DescribeReply(const Bytes& frame) {
    switch (ClassifyReply(frame.data(), frame.size())) {
        case ReplyKind::CrcError:
            return "CRC error";
        case ReplyKind::ReadReply:
            return std::to_string(frame[2] / 2) + " registers";
        case ReplyKind::WriteAck:
            return "acknowledged";
        case ReplyKind::DeviceError:
            break;
    }
    if (frame.size() >= 3 && (frame[1] & 0x80))
        return "exception " + std::to_string(frame[2]) + " (" + ExceptionName(frame[2]) + ")";
    return "unexpected function " + std::to_string(frame[1]);
}

void Trace::Line(const char* direction, const Bytes& frame, const std::string& meaning) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    const std::string hex = FormatHexBytes(frame.data(), uint16_t(frame.size()));
    std::fprintf(out_, "%10.3f ms %s %s %s\n", ms, direction, hex.c_str(), meaning.c_str());
    std::fflush(out_);
}

}  // namespace veltro9::cli
