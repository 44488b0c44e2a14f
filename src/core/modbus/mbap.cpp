/*
 * Converts RTU requests to Modbus TCP frames and rebuilds RTU replies from the returning stream.
 * Expect must be given the transaction id put into the request before its reply is fed in, or the
 * reply counts as stale. A partial frame stays in held_ between Feed calls until its header, and
 * then its announced length, is complete.
 */
#include "modbus/mbap.h"

#include <algorithm>

#include "modbus/crc.h"

namespace veltro9 {
namespace {

constexpr size_t kRtuAddressAndCrc = 3;
constexpr size_t kShortestLength = 2;  // unit id and function code

uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t at) { return uint16_t(bytes[at] << 8 | bytes[at + 1]); }

}  // namespace

std::vector<uint8_t> MbapFromRtu(const uint8_t* rtu, size_t length, uint16_t transaction,
                                 std::optional<uint8_t> unit) {
    // Subtracting the CRC leaves address plus PDU, exactly what the length field counts; an 8-byte
    // read gives 6 and a 12-byte frame.
    if (length < kRtuAddressAndCrc + 1 || length - 2 > kMbapLongestLength) return {};
    const size_t pdu = length - kRtuAddressAndCrc;
    const size_t lengthField = pdu + 1;
    std::vector<uint8_t> frame{uint8_t(transaction >> 8), uint8_t(transaction), 0, 0,
                               uint8_t(lengthField >> 8), uint8_t(lengthField), unit.value_or(rtu[0])};
    frame.insert(frame.end(), rtu + 1, rtu + 1 + pdu);
    return frame;
}

void MbapReplyAssembly::Expect(uint16_t transaction, uint8_t address) {
    transaction_ = transaction;
    // Kept because the unit id on the TCP side may have been replaced, while the rebuilt reply
    // must carry the RTU address.
    address_ = address;
    awaiting_ = true;
}

std::optional<size_t> MbapReplyAssembly::FrontFrameLength() const {
    if (held_.size() < kMbapHeaderBytes) return 0;
    const uint16_t protocol = WordAt(held_, 2);
    const size_t length = WordAt(held_, 4);
    if (protocol != 0 || length < kShortestLength || length > kMbapLongestLength) return std::nullopt;
    // The length field already counts the unit id, the header's seventh byte, hence the minus one.
    return kMbapHeaderBytes - 1 + length;
}

std::vector<std::vector<uint8_t>> MbapReplyAssembly::Feed(const uint8_t* bytes, size_t length) {
    std::vector<std::vector<uint8_t>> replies;
    size_t taken = 0;
    while (taken < length || !held_.empty()) {
        // Take only what the frame at the front still lacks, so that at most one frame is held.
        const std::optional<size_t> whole = FrontFrameLength();
        if (!whole) {
            ++broken_;
            held_.clear();
            break;  // the rest of what came belongs to the broken frame as far as anyone can tell
        }
        const size_t wanted = *whole == 0 ? kMbapHeaderBytes : *whole;
        // Can be 0 when the input is used up; the incomplete frame then leaves the loop below and
        // waits for the next call.
        const size_t step = std::min(wanted - held_.size(), length - taken);
        held_.insert(held_.end(), bytes + taken, bytes + taken + step);
        taken += step;
        if (*whole == 0 && held_.size() == kMbapHeaderBytes) continue;  // the header is whole: its length counts now
        if (held_.size() < wanted) break;
        const bool awaited = awaiting_ && WordAt(held_, 0) == transaction_;
        if (awaited) {
            // Cleared at the first match, so a duplicate reply with the same id is counted as
            // stale.
            awaiting_ = false;
            std::vector<uint8_t> rtu{address_};
            rtu.insert(rtu.end(), held_.begin() + kMbapHeaderBytes, held_.end());
            // Computed over the restored address, not the received unit id, so the frame passes an
            // RTU check.
            const uint16_t crc = ModbusCrc16(rtu.data(), uint16_t(rtu.size()));
            rtu.push_back(uint8_t(crc & 0xFF));
            rtu.push_back(uint8_t(crc >> 8));
            replies.push_back(std::move(rtu));
        } else {
            ++stale_;
        }
        held_.clear();
    }
    return replies;
}

}  // namespace veltro9
