#pragma once
// A Modbus TCP frame as a peer sends it, for tests on either side of a gateway: the MBAP header
// (transaction, protocol id, length) before the unit id and the PDU. The protocol id is a choice
// so that a test can send a header that is no MBAP header.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace veltro9::test {

inline std::vector<uint8_t> Mbap(uint16_t transaction, const std::vector<uint8_t>& unitAndPdu,
                                 uint16_t protocol = 0) {
    const size_t length = unitAndPdu.size();
    // Sized once and filled: GCC 12 at -O3 takes an insert after a 6-byte header for an overflow.
    std::vector<uint8_t> frame(6 + length);
    const uint8_t header[6]{uint8_t(transaction >> 8), uint8_t(transaction), uint8_t(protocol >> 8),
                            uint8_t(protocol),         uint8_t(length >> 8), uint8_t(length)};
    std::copy(std::begin(header), std::end(header), frame.begin());
    std::copy(unitAndPdu.begin(), unitAndPdu.end(), frame.begin() + 6);
    return frame;
}

}  // namespace veltro9::test
