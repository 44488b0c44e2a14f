#pragma once
// Cuts replies out of the received byte stream by their length: the first byte must be the
// driver's address, the function code in the second byte says how long the frame is.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modbus/communication.h"
#include "link/serial_library.h"
#include "link/usart.h"

namespace veltro9 {

// The longest frame the rules accept: function 0x03 or 0x40 with byte count 255.
constexpr size_t kMaxReplyLength = 255 + 5;

struct Assessment {
    enum class Kind { NeedMore, Complete, Drop } kind;
    size_t length;  // the frame's length when Complete, else 0
};

// A reply cut from the line, handed on by value: its bytes (CRC included, not checked) and the
// request it answers, taken as it was cut, so that a request sent before the reply is looked at
// cannot move where its registers are stored.
struct ReplyFrame {
    std::vector<uint8_t> bytes;
    uint32_t start = 0;  // the request's LastStart
    uint32_t count = 0;  // the request's LastCount
};
// Takes each reply cut, on the notification's thread, after the transaction lock is released.
using ReplyCut = std::function<void(ReplyFrame reply)>;

// What the held bytes amount to for a slave at deviceAddress.
Assessment AssessHeldBytes(const uint8_t* held, size_t count, uint8_t deviceAddress);

// Sees what a notification makes of the line, on its thread: each frame it cuts (`frame` true)
// and the bytes it throws away unanswered (held for an earlier request, from another address, of
// an unknown function, or following a frame in the same read). Bytes that end a request are seen
// under the transaction lock, so the observer must not wait for another thread.
using ReceiveObserver = std::function<void(const uint8_t* bytes, size_t length, bool frame)>;

// One receive notification for `port`: drop the bytes still held from before the latest request,
// take the waiting bytes (as many as the receive buffer has room for), and on a complete frame
// end the request and hand the frame to `replyCut`. Bytes taken while a newer request left are
// dropped without ending it.
// announceWriteSuccess runs on this thread, under the transaction lock (it must not wait for
// another thread), for a write acknowledgement that arrived while WritePending was 1, before the
// frame is handed on.
void ReceiveNotify(USART& usart, COMMUNICATION& communication, SerialLibrary& library,
                   const std::string& port, const std::function<void()>& announceWriteSuccess,
                   const ReceiveObserver& observe, const ReplyCut& replyCut);

}  // namespace veltro9
