#include "modbus/receive_assembly.h"

#include <algorithm>
#include <cstring>

#include "modbus/frames.h"

namespace veltro9 {
namespace {

enum class LengthRule { Fixed, ByteCountPlus5 };

struct FrameLengthRow {
    uint8_t function;
    LengthRule rule;
    uint8_t fixedLength;
};

constexpr FrameLengthRow kFrameLengths[] = {
    {kWriteSingleRegister, LengthRule::Fixed, 8},
    {kWriteMultipleRegisters, LengthRule::Fixed, 8},
    {kReadHoldingRegisters, LengthRule::ByteCountPlus5, 0},
    {0x40, LengthRule::ByteCountPlus5, 0},  // the driver's own function with a byte count
    {0x41, LengthRule::Fixed, 10},          // the driver's own fixed-length function
};
constexpr FrameLengthRow kExceptionReply = {0x80, LengthRule::Fixed, 5};

constexpr Assessment kNeedMore{Assessment::Kind::NeedMore, 0};
constexpr Assessment kDrop{Assessment::Kind::Drop, 0};

const FrameLengthRow* LengthRowFor(uint8_t function) {
    for (const auto& row : kFrameLengths)
        if (row.function == function) return &row;
    return (function & 0x80) ? &kExceptionReply : nullptr;
}

bool IsWriteAcknowledgement(uint8_t function) {
    return function == kWriteSingleRegister || function == kWriteMultipleRegisters;
}

// The request is over whatever the bytes were: nothing held, master free, no automatic read.
// Called under the transaction lock.
void EndRequestLocked(USART& usart, COMMUNICATION& communication) {
    usart.ReceiveCount = 0;
    communication.Busy = 0;
    usart.AutoReadPending = 0;
}

// Bytes held since before the latest request cannot be its reply: a frame that never completes
// (a byte count too large, half a frame followed by silence) would otherwise swallow the replies
// after it. A reply completed after its time-out is still cut, as long as no request followed.
void ForgetBytesOfEarlierRequests(USART& usart, uint32_t current, const ReceiveObserver& observe) {
    if (usart.HeldForRequest == current) return;
    if (observe && usart.ReceiveCount > 0) observe(usart.ReceiveBuffer.data(), usart.ReceiveCount, false);
    usart.ReceiveCount = 0;
    usart.HeldForRequest = current;
}

// Appends what the library holds, up to the buffer's free room; the rest stays queued there.
void TakeWaitingBytes(USART& usart, SerialLibrary& library, const std::string& port,
                      int32_t waiting) {
    const size_t room = usart.ReceiveBuffer.size() - usart.ReceiveCount;
    const int32_t wanted = int32_t(std::min<size_t>(size_t(waiting), room));
    if (wanted == 0) return;
    const int32_t taken = library.Read(port, usart.ReceiveBuffer.data() + usart.ReceiveCount, wanted);
    if (taken > 0) usart.ReceiveCount = uint16_t(usart.ReceiveCount + std::min(taken, wanted));
}

// A frame that comes while the mailbox is still full is discarded, so Frame never changes
// under the worker. Returns whether the mailbox was filled.
bool PostToMailbox(COMMUNICATION& communication, const uint8_t* frame, size_t length) {
    if (communication.FrameLength.load() != 0) return false;
    std::memcpy(communication.Frame.data(), frame, length);
    communication.FrameStart = communication.LastStart.load();
    communication.FrameCount = communication.LastCount.load();
    communication.FrameLength = int32_t(length);
    return true;
}

}  // namespace

Assessment AssessHeldBytes(const uint8_t* held, size_t count, uint8_t deviceAddress) {
    if (count == 0) return kNeedMore;
    if (held[0] != deviceAddress) return kDrop;
    if (count < 2) return kNeedMore;
    const FrameLengthRow* row = LengthRowFor(held[1]);
    if (!row) return kDrop;
    size_t length = row->fixedLength;
    if (row->rule == LengthRule::ByteCountPlus5) {
        if (count < 3) return kNeedMore;
        length = size_t(held[2]) + 5;
    }
    if (count < length) return kNeedMore;
    return {Assessment::Kind::Complete, length};
}

void ReceiveNotify(USART& usart, COMMUNICATION& communication, SerialLibrary& library,
                   const std::string& port, const std::function<void()>& announceWriteSuccess,
                   const ReceiveObserver& observe, const std::function<void()>& replyPosted) {
    // Taken before the library counts what waits: every byte it counts arrived after this request
    // was numbered, so none of them can belong to a later one.
    const uint32_t current = communication.RequestNumber.load();
    const int32_t waiting = library.WaitingCount(port);
    if (waiting < 0) return;
    ForgetBytesOfEarlierRequests(usart, current, observe);
    TakeWaitingBytes(usart, library, port, waiting);

    const uint8_t* held = usart.ReceiveBuffer.data();
    const size_t heldCount = usart.ReceiveCount;
    const Assessment assessment = AssessHeldBytes(held, heldCount, communication.DeviceAddress.load());
    if (assessment.kind == Assessment::Kind::NeedMore) return;

    // The check that no request left meanwhile, the post and the end of the request are one step:
    // a reply of a request that timed out while it was being taken must neither be stored as the
    // next request's reply nor end that request.
    std::unique_lock<std::mutex> lock(communication.TransactionLock);
    if (communication.RequestNumber.load() != usart.HeldForRequest) {
        usart.ReceiveCount = 0;
        usart.HeldForRequest = communication.RequestNumber.load();
        lock.unlock();
        if (observe) observe(held, heldCount, false);
        return;
    }
    // Seen and announced before the request ends, so that nothing of a request sent right after
    // comes before them: the log keeps the line's order, and the operator's "设置成功！" reaches the
    // window ahead of the acknowledgement's echo, which the worker hands over once it has the frame.
    if (assessment.kind == Assessment::Kind::Drop) {
        if (observe) observe(held, heldCount, false);
        EndRequestLocked(usart, communication);
        return;
    }
    if (observe) {
        observe(held, assessment.length, true);
        if (heldCount > assessment.length) observe(held + assessment.length, heldCount - assessment.length, false);
    }
    const bool announce = IsWriteAcknowledgement(held[1]) && communication.WritePending.load() == 1;
    if (announce && announceWriteSuccess) announceWriteSuccess();
    const bool posted = PostToMailbox(communication, held, assessment.length);
    EndRequestLocked(usart, communication);
    lock.unlock();
    if (!posted) return;
    if (replyPosted)
        replyPosted();
    else
        communication.Wake.Notify();
}

}  // namespace veltro9
