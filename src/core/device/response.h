#pragma once
// What a reply frame taken from the mailbox means, and the storing of a read reply's registers.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "device/register_image.h"

namespace veltro9 {

enum class ReplyKind {
    CrcError,     // checksum wrong: nothing is decoded, nothing echoed
    ReadReply,    // 0x03: registers to store, counted from the last request's start
    WriteAck,     // 0x06 / 0x10: nothing to do but the echo
    DeviceError,  // an exception reply or a function this master never asks for
};

ReplyKind ClassifyReply(const uint8_t* frame, size_t length);

// Stores the registers of a 0x03 reply at start, start + 1, ... in ascending order and calls
// `stored` after each one (an odd last data byte is ignored; addresses outside the image are
// skipped). A reply carrying more registers than the `asked` of its request stores only those:
// the rest would land on other pages' registers and go back to the driver with their next write.
// Returns the number of registers stored or skipped.
size_t StoreReadReply(const uint8_t* frame, size_t length, uint32_t start, uint32_t asked,
                      RegisterImage& image, const std::function<void(uint32_t address)>& stored);

}  // namespace veltro9
