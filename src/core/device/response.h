#pragma once
// What a reply frame cut from the line means, and the storing of a read reply's registers.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "device/register_image.h"

namespace veltro9 {

enum class ReplyKind {
    CrcError,     // checksum wrong: nothing is decoded, nothing echoed
    WrongLength,  // 0x03 with another number of registers than asked: a reply to another request,
                  // refused like a checksum error
    ReadReply,    // 0x03: registers to store, counted from the last request's start
    WriteAck,     // 0x06 / 0x10: nothing to do but the echo
    DeviceError,  // an exception reply or a function this master never asks for
};

// `asked`: the registers the request it answers asked for; a 0x03 reply is a ReadReply only when
// its byte count is twice that.
ReplyKind ClassifyReply(const uint8_t* frame, size_t length, uint32_t asked);

// Stores the registers of a 0x03 reply at start, start + 1, ... in ascending order and calls
// `stored` after each one (addresses outside the image are skipped). A reply whose byte count is
// not twice the `asked` of its request stores nothing: it answers another request (a late motor
// page on the system page's read), and its words would go back to the driver with the next
// write. Returns the number of registers stored or skipped.
size_t StoreReadReply(const uint8_t* frame, size_t length, uint32_t start, uint32_t asked,
                      RegisterImage& image, const std::function<void(uint32_t address)>& stored);

}  // namespace veltro9
