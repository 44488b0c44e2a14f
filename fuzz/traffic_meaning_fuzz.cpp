// The traffic log's reading of any frame, as a request and as a reply to any earlier request:
// nothing is read past the frame, a failed checksum is always said, and what is said matches the
// bytes it was read from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../tests/support/fake_serial_library.h"
#include "fuzz_support.h"
#include "modbus/crc.h"
#include "modbus/traffic_meaning.h"

using namespace veltro9;
using fuzz::Input;
using fuzz::Require;
using Kind = FrameMeaning::Kind;

namespace {

bool CrcHolds(const std::vector<uint8_t>& frame) {
    if (frame.size() < 4) return false;
    const size_t n = frame.size();
    return ModbusCrc16(frame.data(), uint16_t(n - 2)) == uint16_t(frame[n - 2] | frame[n - 1] << 8);
}

uint16_t Word(const std::vector<uint8_t>& frame, size_t at) { return uint16_t(frame[at] << 8 | frame[at + 1]); }

// A range read from start and count bytes: the last register is start + count - 1 (start alone
// for a count of 0), modulo 2^16 as the 16-bit fields carry it.
void CheckRange(const FrameMeaning& meaning, const std::vector<uint8_t>& frame) {
    Require(frame.size() >= 8);
    const uint16_t start = Word(frame, 2), count = Word(frame, 4);
    Require(meaning.first == start);
    Require(meaning.last == uint16_t(start + (count > 0 ? count - 1 : 0)));
}

void CheckCommon(const FrameMeaning& meaning, const std::vector<uint8_t>& frame) {
    Require((meaning.kind == Kind::CrcError) == !CrcHolds(frame));
    if (meaning.kind != Kind::CrcError && meaning.kind != Kind::Exception) Require(meaning.function == frame[1]);
    Require(meaning.IsError() ==
            (meaning.kind == Kind::CrcError || meaning.kind == Kind::Exception || meaning.kind == Kind::WrongLength));
}

}  // namespace

// Input: a flag byte (bit 0: append a correct CRC; bit 1: a request range is known), the known
// range's first and last register, then the frame's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t flags = in.Byte();
    const uint16_t first = in.Word(), last = in.Word();
    const std::string body = in.Rest();
    std::vector<uint8_t> frame(body.begin(), body.end());
    if (flags & 1) frame = testing::WithCrc(frame);
    // Exactly the frame's bytes, so that a read past its end is caught.
    std::vector<uint8_t> exact(frame);
    exact.shrink_to_fit();
    const uint8_t* bytes = exact.empty() ? nullptr : exact.data();

    const FrameMeaning request = DescribeRequest(bytes, exact.size());
    CheckCommon(request, frame);
    Require(request.kind != Kind::ReadReply && request.kind != Kind::WriteAck && request.kind != Kind::Exception);
    if (request.kind == Kind::ReadRequest) CheckRange(request, frame);
    if (request.kind == Kind::WriteRequest && frame[1] == 0x10) CheckRange(request, frame);

    std::optional<RequestRange> known;
    if (flags & 2) known = RequestRange{first, last};
    const FrameMeaning reply = DescribeReply(bytes, exact.size(), known);
    CheckCommon(reply, frame);
    Require(reply.kind != Kind::ReadRequest && reply.kind != Kind::WriteRequest);
    // A read reply of another number of registers than the known request asked for is refused.
    if (reply.kind == Kind::WrongLength) Require(known.has_value());
    if (reply.kind == Kind::ReadReply || reply.kind == Kind::WrongLength) {
        const uint16_t count = frame[2] / 2;
        Require(reply.first == (known ? first : 0));
        Require(reply.last == uint16_t(reply.first + (count > 0 ? count - 1 : 0)));
    }
    if (reply.kind == Kind::WriteAck && frame[1] == 0x10) CheckRange(reply, frame);
    if (reply.kind == Kind::Exception) {
        Require(frame.size() == 5 && (frame[1] & 0x80) != 0);
        Require(reply.function == (frame[1] & 0x7F) && reply.exceptionCode == frame[2]);
    }
    return 0;
}
