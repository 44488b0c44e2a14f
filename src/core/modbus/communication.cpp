#include "modbus/communication.h"

#include "modbus/frames.h"
#include "link/line_codes.h"

#include <chrono>

namespace veltro9 {

// Only the addresses are kept, so all three objects have to outlive their use here.
void COMMUNICATION::Attach(SerialLibrary& library, USART& usart, RegisterImage& image) {
    library_ = &library;
    usart_ = &usart;
    image_ = &image;
}

// The order of the tests matters: a closed port outranks everything, and an open write window
// reports Occupied even while a background read is running. Background therefore means that
// nothing but such a read is in the way.
COMMUNICATION::Gate COMMUNICATION::GateBeforeWaiting() const {
    if (!usart_ || usart_->PortOpen.load() != 1) return Gate::PortClosed;
    if (WritePending.load() != 0) return Gate::Occupied;
    if (Busy.load() != 0) return BackgroundRead.load() != 0 ? Gate::Background : Gate::Occupied;
    return Gate::Free;
}

// A waiting operator request turns Free and Background into Occupied, so no poll slips in ahead of
// it. A closed port is still reported as closed.
COMMUNICATION::Gate COMMUNICATION::GateNow() const {
    const Gate gate = GateBeforeWaiting();
    if (gate != Gate::PortClosed && OperatorWaiting.load() != 0) return Gate::Occupied;
    return gate;
}

COMMUNICATION::Gate COMMUNICATION::Check() const { return GateNow(); }

void COMMUNICATION::HoldForWaitingRequest() { OperatorWaiting = 1; }

// Asks GateBeforeWaiting because the waiter's own flag would make GateNow answer Occupied every
// time. The claim survives only while the answer is Background, so the caller has to ask again
// until it gets another one.
COMMUNICATION::Gate COMMUNICATION::EndWaitUnlessBackground() {
    std::lock_guard<std::mutex> lock(TransactionLock);
    const Gate gate = GateBeforeWaiting();
    if (gate != Gate::Background) OperatorWaiting = 0;
    return gate;
}

// Nothing is outstanding when the window opens, so restarting Ticks ages no request; a field
// that does not convert stops the write before its send, and the window still closes in time.
COMMUNICATION::Gate COMMUNICATION::BeginParameterWrite() {
    Gate gate;
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        // Test and mark share one lock, otherwise two callers could both see Free and both open a
        // window.
        gate = GateNow();
        if (gate != Gate::Free) return gate;
        WritePending = 1;
        Ticks = 0;
    }
    // Runs after the lock is released, so the handler may itself call functions that take it.
    if (OnWriteWindowOpened) OnWriteWindowOpened();
    return gate;
}

// A read reply carries no start address, so its registers can be placed only by what is remembered
// here.
void COMMUNICATION::RecordRequest(uint32_t start, uint32_t count) {
    LastStart = start;
    LastCount = count;
}

std::vector<uint8_t> COMMUNICATION::LastSent() const {
    std::lock_guard<std::mutex> lock(sentLock_);
    return lastSent_;
}

int32_t COMMUNICATION::ClearLineAtOpen(const std::string& port) {
    const int32_t discarded = library_ ? library_->DiscardInput(port) : 0;
    Quiet.Heard(std::chrono::steady_clock::now());
    if (discarded > 0) DiscardedBytes += uint64_t(discarded);
    return discarded;
}

void COMMUNICATION::NoteTimeout() { Quiet.TimedOut(std::chrono::steady_clock::now()); }

namespace {

// A Modbus TCP gateway frames the line itself: our side has no silence to keep.
bool FramedByGateway(const std::string& port) { return port.rfind("tcp://", 0) == 0; }

}  // namespace

// Waited before the request is marked, so that bytes of the line's last frame (a late reply)
// that come meanwhile still belong to the request before it.
void COMMUNICATION::KeepQuiet() {
    const std::optional<int32_t> baud = BaudRateForCode(usart_->BaudCode);
    const std::optional<LineFormat> format = LineFormatForMode(int32_t(usart_->LineMode()));
    const bool paced = baud && !FramedByGateway(usart_->Port);
    Quiet.SetLine(paced ? *baud : 0, BitsPerCharacter(format.value_or(LineFormat{})));
    Quiet.WaitUntilQuiet();
}

// Busy is set before the write so that an immediate reply cannot overtake it.
void COMMUNICATION::MarkSentLocked(bool background, const std::vector<uint8_t>& frame) {
    Busy = 1;
    BackgroundRead = background ? 1 : 0;
    Ticks = 0;
    SentAtMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
    Quiet.Sent(frame.size(), DeviceAddress.load() == 0, std::chrono::steady_clock::now());
    {
        std::lock_guard<std::mutex> lock(sentLock_);
        lastSent_ = frame;
    }
    ++RequestNumber;
}

// The library's notification thread takes TransactionLock, so the write happens outside it.
std::vector<uint8_t> COMMUNICATION::SendMarked(std::vector<uint8_t> frame) {
    if (OnSent) OnSent(frame);
    // Announced before the write, so the length is already known when the first reply bytes
    // arrive.
    library_->ExpectReply(usart_->Port, int32_t(ExpectedReplyLength(frame.data(), frame.size())));
    library_->Write(usart_->Port, frame.data(), int32_t(frame.size()));
    return frame;
}

std::vector<uint8_t> COMMUNICATION::ReadRequest(uint16_t start, uint16_t count) const {
    const auto frame = BuildReadRegisters(DeviceAddress.load(), start, count);
    return {frame.begin(), frame.end()};
}

std::vector<uint8_t> COMMUNICATION::WriteRegisterRequest(uint16_t reg) const {
    const auto frame = BuildWriteRegister(DeviceAddress.load(), reg, image_->Get(reg));
    return {frame.begin(), frame.end()};
}

// The values come from the image, so new ones must be stored there first. Addresses past its end
// go out as 0: start 254 with count 4 sends two real words and two zeros.
std::vector<uint8_t> COMMUNICATION::WriteRegistersRequest(uint16_t start, uint16_t count) const {
    std::vector<uint16_t> values(count);
    for (uint16_t i = 0; i < count; ++i) values[i] = image_->Get(size_t(start) + i);
    return BuildWriteRegisters(DeviceAddress.load(), start, values.data(), count);
}

std::vector<uint8_t> COMMUNICATION::SendReadRegisters(uint16_t start, uint16_t count) {
    if (!library_) return {};
    KeepQuiet();
    RecordRequest(start, count);
    std::vector<uint8_t> frame = ReadRequest(start, count);
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        MarkSentLocked(false, frame);
    }
    return SendMarked(std::move(frame));
}

std::vector<uint8_t> COMMUNICATION::SendWriteRegister(uint16_t reg) {
    if (!library_) return {};
    KeepQuiet();
    RecordRequest(reg, 1);
    std::vector<uint8_t> frame = WriteRegisterRequest(reg);
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        MarkSentLocked(false, frame);
    }
    return SendMarked(std::move(frame));
}

std::vector<uint8_t> COMMUNICATION::SendWriteRegisters(uint16_t start, uint16_t count) {
    if (!library_) return {};
    std::vector<uint8_t> frame = WriteRegistersRequest(start, count);
    if (frame.empty()) return {};
    KeepQuiet();
    RecordRequest(start, count);
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        MarkSentLocked(false, frame);
    }
    return SendMarked(std::move(frame));
}

COMMUNICATION::Gate COMMUNICATION::SendIfFree(uint16_t start, uint16_t count, RequestKind kind,
                                              std::vector<uint8_t> request, std::vector<uint8_t>* sent) {
    // The receive notification frees the master as a reply is cut, on its own thread: a master
    // found busy here and free under the lock has just heard a frame, and the silence is kept first.
    for (bool quietKept = false;; quietKept = true) {
        if (quietKept || GateNow() == Gate::Free) {
            KeepQuiet();
            quietKept = true;
        }
        std::lock_guard<std::mutex> lock(TransactionLock);
        const Gate gate = GateNow();
        if (gate != Gate::Free) return gate;
        if (!quietKept) continue;
        if (request.empty()) return gate;  // a block that cannot be built sends nothing
        // Marked before the request leaves, so a reply cut at once clears the mark again.
        if (kind == RequestKind::Automatic) usart_->AutoReadPending = 1;
        RecordRequest(start, count);
        MarkSentLocked(kind != RequestKind::Operator, request);
        break;
    }
    request = SendMarked(std::move(request));
    if (sent) *sent = std::move(request);
    return Gate::Free;
}

COMMUNICATION::Gate COMMUNICATION::SendReadIfFree(uint16_t start, uint16_t count, RequestKind kind,
                                                  std::vector<uint8_t>* sent) {
    if (!library_) return GateNow();
    return SendIfFree(start, count, kind, ReadRequest(start, count), sent);
}

COMMUNICATION::Gate COMMUNICATION::SendWriteRegisterIfFree(uint16_t reg, std::vector<uint8_t>* sent) {
    if (!library_) return GateNow();
    return SendIfFree(reg, 1, RequestKind::Operator, WriteRegisterRequest(reg), sent);
}

// The frame is built from the image before the gate is tested, so it holds the values as of this
// call.
COMMUNICATION::Gate COMMUNICATION::SendWriteRegistersIfFree(uint16_t start, uint16_t count,
                                                            std::vector<uint8_t>* sent) {
    if (!library_) return GateNow();
    return SendIfFree(start, count, RequestKind::Operator, WriteRegistersRequest(start, count), sent);
}

}  // namespace veltro9
