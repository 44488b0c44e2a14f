#pragma once
// The meaning of a frame on the line, for --trace and for the messages about refused requests.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace veltro9::cli {

using Bytes = std::vector<uint8_t>;

// "read R40..R57 (18 registers) from address 1"
std::string DescribeRequest(const Bytes& frame);
// "18 registers", "acknowledged", "exception 2 (illegal data address)", "CRC error"
std::string DescribeReply(const Bytes& frame);
// "illegal data address" for Modbus exception code 2
const char* ExceptionName(uint8_t code);

// Writes the trace lines: milliseconds since the start, direction, hex bytes, meaning.
class Trace {
public:
    explicit Trace(std::FILE* out) : out_(out), start_(std::chrono::steady_clock::now()) {}
    void Sent(const Bytes& frame) { Line("->", frame, DescribeRequest(frame)); }
    void Received(const Bytes& frame) { Line("<-", frame, DescribeReply(frame)); }
    void Note(const std::string& text) { Line("--", {}, text); }

private:
    void Line(const char* direction, const Bytes& frame, const std::string& meaning);

    std::FILE* out_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace veltro9::cli
