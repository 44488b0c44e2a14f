#pragma once
// Modbus TCP framing for a master that speaks RTU: a request leaves as an MBAP frame (the RTU
// frame's address becomes the unit id, its CRC is dropped, a transaction id is counted) and the
// reply to it comes back as the RTU frame the driver would have sent on a wire, CRC included.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace veltro9 {

// Transaction id, protocol id, length (2 bytes each), unit id.
constexpr size_t kMbapHeaderBytes = 7;
// The largest length field: the unit id and a PDU of at most 253 bytes.
constexpr size_t kMbapLongestLength = 254;

// The MBAP frame of an RTU request (address, PDU, CRC); `unit` replaces the address when set.
// Empty when the request is too short to carry a function code and a CRC.
std::vector<uint8_t> MbapFromRtu(const uint8_t* rtu, size_t length, uint16_t transaction,
                                 std::optional<uint8_t> unit = std::nullopt);

// Cuts MBAP replies out of a TCP stream that may split or merge them. Only the reply to the
// transaction last sent comes out; a reply to an older one is dropped and counted; a header that
// is no MBAP header (protocol id not 0, length 0, 1 or beyond the longest frame) drops every byte
// held and the rest of that delivery, since nothing after it can be framed. Holds at most one frame, whatever comes.
class MbapReplyAssembly {
public:
    // The request just sent: its transaction id and the address its RTU frame carried.
    void Expect(uint16_t transaction, uint8_t address);
    // Takes received bytes; returns the replies completed by them as RTU frames with their CRC.
    std::vector<std::vector<uint8_t>> Feed(const uint8_t* bytes, size_t length);
    // Forgets a partly received frame (the connection was made anew).
    void Reset() { held_.clear(); }

    uint64_t StaleReplies() const { return stale_; }
    uint64_t BrokenHeaders() const { return broken_; }
    size_t HeldBytes() const { return held_.size(); }

private:
    // The length of the whole frame at the front of held_, 0 while its header is incomplete,
    // nullopt when the header is no MBAP header.
    std::optional<size_t> FrontFrameLength() const;

    std::vector<uint8_t> held_;
    uint16_t transaction_ = 0;
    uint8_t address_ = 0;
    bool awaiting_ = false;
    uint64_t stale_ = 0;
    uint64_t broken_ = 0;
};

}  // namespace veltro9
