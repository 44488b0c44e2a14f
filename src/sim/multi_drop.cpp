/*
 * Merges several replies into what one listener reads, either ANDed with each later reply shifted
 * one more byte, or joined end to end.
 */
#include "multi_drop.h"

#include <cstddef>

namespace veltro9::sim {

LineBytes Overlap(const std::vector<LineBytes>& replies) {
    LineBytes line;
    for (size_t driver = 0; driver < replies.size(); ++driver) {
        const LineBytes& reply = replies[driver];
        // 0xFF leaves the other operand of an AND unchanged, so uncovered positions stay 0xFF.
        if (line.size() < reply.size() + driver) line.resize(reply.size() + driver, 0xFF);
        for (size_t i = 0; i < reply.size(); ++i) line[i + driver] &= reply[i];
    }
    return line;
}

LineBytes InTurn(const std::vector<LineBytes>& replies) {
    LineBytes line;
    for (const LineBytes& reply : replies) line.insert(line.end(), reply.begin(), reply.end());
    return line;
}

}  // namespace veltro9::sim
