#pragma once
// --trace: every frame sent and received, timestamped, in hex and in the words the window's traffic
// log uses for it (in English), and the same words for the messages about refused requests.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "modbus/traffic_meaning.h"

namespace veltro9::cli {

using Bytes = std::vector<uint8_t>;

// Makes the frames' meanings English, as the rest of the command line's messages are; needs the
// application object.
void UseEnglishMeanings();

// "read R40–R57 motor parameters at address 1", "write R45 motor parameters = 8 at address 1"
std::string DescribeRequest(const Bytes& frame);
// "reply R40–R57 motor parameters", "acknowledged R40–R57 motor parameters", "exception 02 illegal data
// address", "CRC error"; `request` is the range of the request it answers, when known.
std::string DescribeReply(const Bytes& frame, std::optional<RequestRange> request = std::nullopt);

// Writes the trace lines: milliseconds since the start, direction, hex bytes, meaning.
class Trace {
public:
    explicit Trace(std::FILE* out) : out_(out), start_(std::chrono::steady_clock::now()) {}
    // `onWire`: the bytes that left when the port framed the request anew (Modbus TCP), shown
    // with the RTU frame's meaning.
    void Sent(const Bytes& frame, const Bytes& onWire = {});
    void Received(const Bytes& frame) { Line("<-", frame, DescribeReply(frame, lastRequest_)); }
    void Note(const std::string& text) { Line("--", {}, text); }
    // Bytes that came in place of a reply, and what they are.
    void Stray(const Bytes& bytes, const std::string& meaning) { Line("<-", bytes, meaning); }

private:
    void Line(const char* direction, const Bytes& frame, const std::string& meaning);

    std::FILE* out_;
    std::chrono::steady_clock::time_point start_;
    std::optional<RequestRange> lastRequest_;
};

}  // namespace veltro9::cli
