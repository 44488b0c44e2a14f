#pragma once
// Several simulated drivers on one line: requests framed off the line here (libmodbus's receiver
// takes only its own slave's), each carried out by the driver(s) at its address, and the replies
// of two drivers at one address overlapping on the wire as they would on an RS-485 pair.

#include <cstdint>
#include <vector>

namespace veltro9::sim {

using LineBytes = std::vector<uint8_t>;

// Reads one request off the line (fd ready to read): by its function's length for 0x03, 0x06 and
// 0x10, else until the line is quiet. False when it is no whole request with a good CRC; what
// waited is then gone.
bool ReceiveRequest(int fd, LineBytes& request);

// What a master hears when all of `replies` are sent at once, each a character after the one
// before it: the bytes on the line as the drivers pull it low together.
LineBytes Overlap(const std::vector<LineBytes>& replies);

// What a master hears when the drivers answer one after the other: each reply whole, in turn.
LineBytes InTurn(const std::vector<LineBytes>& replies);

}  // namespace veltro9::sim
