#include "modbus/receive_assembly.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "modbus/crc.h"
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

// Bytes thrown away unanswered are counted, and shown to the observer.
void Discard(COMMUNICATION& communication, const ReceiveObserver& observe, const uint8_t* bytes, size_t length) {
    if (length == 0) return;
    communication.DiscardedBytes += length;
    if (observe) observe(bytes, length, false);
}

// Bytes held since before the latest request cannot be its reply: a frame that never completes
// (a byte count too large, half a frame followed by silence) would otherwise swallow the replies
// after it. A reply completed after its time-out is still cut, as long as no request followed.
void ForgetBytesOfEarlierRequests(USART& usart, COMMUNICATION& communication, uint32_t current,
                                  const ReceiveObserver& observe) {
    if (usart.HeldForRequest == current) return;
    Discard(communication, observe, usart.ReceiveBuffer.data(), usart.ReceiveCount);
    usart.ReceiveCount = 0;
    usart.HeldForRequest = current;
}

enum class Echo { None, Beginning, Whole };

// Whether the held bytes start with the request just sent, as an adapter whose receiver hears
// its own transmitter gives it back before the reply.
Echo EchoOfRequest(const uint8_t* held, size_t count, const std::vector<uint8_t>& request) {
    if (request.empty() || count == 0) return Echo::None;
    const size_t compared = std::min(count, request.size());
    if (!std::equal(held, held + compared, request.begin())) return Echo::None;
    return compared == request.size() ? Echo::Whole : Echo::Beginning;
}

// A write of one register is acknowledged by a copy of itself: its copy is taken for an echo
// only once the adapter is known to echo, else it is the acknowledgement.
bool CopyIsItsOwnReply(const std::vector<uint8_t>& request) {
    return request.size() > 1 && request[1] == kWriteSingleRegister;
}

// Whether the held bytes already make a whole frame with a good CRC for `address`.
bool HoldsGoodFrame(const uint8_t* held, size_t count, uint8_t address) {
    const Assessment frame = AssessHeldBytes(held, count, address);
    return frame.kind == Assessment::Kind::Complete && CrcHolds(held, frame.length);
}

// Skips the echo at the start of the held bytes. False while the held bytes may still become one
// (its beginning came, the rest has not), so that the assembly waits instead of cutting it; a
// beginning that is already a good frame (a write's acknowledgement repeats the request's first
// six bytes) is the reply.
bool SkipEcho(USART& usart, COMMUNICATION& communication, uint32_t current) {
    if (communication.EchoSkippedFor == current) return true;
    const std::vector<uint8_t> request = communication.LastSent();
    uint8_t* held = usart.ReceiveBuffer.data();
    const Echo echo = EchoOfRequest(held, usart.ReceiveCount, request);
    if (echo == Echo::Beginning) return HoldsGoodFrame(held, usart.ReceiveCount, communication.DeviceAddress.load());
    if (echo == Echo::None) return true;
    if (CopyIsItsOwnReply(request) && communication.EchoesSkipped.load() == 0) return true;
    std::memmove(held, held + request.size(), usart.ReceiveCount - request.size());
    usart.ReceiveCount = uint16_t(usart.ReceiveCount - request.size());
    ++communication.EchoesSkipped;
    communication.EchoSkippedFor = current;
    return true;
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

// A copy of the frame with the request it answers, taken under the lock with the end of that request.
ReplyFrame CutReply(const COMMUNICATION& communication, const uint8_t* frame, size_t length) {
    return {std::vector<uint8_t>(frame, frame + length), communication.LastStart.load(),
            communication.LastCount.load()};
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
                   const ReceiveObserver& observe, const ReplyCut& replyCut) {
    // Taken before the library counts what waits: every byte it counts arrived after this request
    // was numbered, so none of them can belong to a later one.
    const uint32_t current = communication.RequestNumber.load();
    const int32_t waiting = library.WaitingCount(port);
    if (waiting < 0) return;
    if (waiting > 0) communication.Quiet.Heard(std::chrono::steady_clock::now());
    ForgetBytesOfEarlierRequests(usart, communication, current, observe);
    TakeWaitingBytes(usart, library, port, waiting);
    if (!SkipEcho(usart, communication, current)) return;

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
        Discard(communication, observe, held, heldCount);
        return;
    }
    // Seen and announced before the request ends, so that nothing of a request sent right after
    // comes before them: the log keeps the line's order, and the operator's "设置成功！" reaches the
    // window ahead of the acknowledgement's echo, which is shown once the frame is handed on.
    if (assessment.kind == Assessment::Kind::Drop) {
        Discard(communication, observe, held, heldCount);
        EndRequestLocked(usart, communication);
        return;
    }
    if (observe) observe(held, assessment.length, true);
    Discard(communication, observe, held + assessment.length, heldCount - assessment.length);
    const bool announce = IsWriteAcknowledgement(held[1]) && communication.WritePending.load() == 1;
    if (announce && announceWriteSuccess) announceWriteSuccess();
    ReplyFrame reply = CutReply(communication, held, assessment.length);
    EndRequestLocked(usart, communication);
    lock.unlock();
    if (replyCut) replyCut(std::move(reply));
}

}  // namespace veltro9
