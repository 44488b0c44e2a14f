#include "modbus/communication.h"

#include "modbus/frames.h"

namespace veltro9 {

void COMMUNICATION::Attach(SerialLibrary& library, USART& usart, RegisterImage& image) {
    library_ = &library;
    usart_ = &usart;
    image_ = &image;
}

COMMUNICATION::Gate COMMUNICATION::GateNow() const {
    if (!usart_ || usart_->PortOpen.load() != 1) return Gate::PortClosed;
    if (Busy.load() != 0 || WritePending.load() != 0) return Gate::Occupied;
    return Gate::Free;
}

COMMUNICATION::Gate COMMUNICATION::Check() const { return GateNow(); }

COMMUNICATION::Gate COMMUNICATION::BeginParameterWrite() {
    std::lock_guard<std::mutex> lock(TransactionLock);
    const Gate gate = GateNow();
    if (gate == Gate::Free) WritePending = 1;
    return gate;
}

// Busy is set before the write so that an immediate reply cannot overtake it.
void COMMUNICATION::MarkSentLocked() {
    Busy = 1;
    Ticks = 0;
}

// The library's notification thread takes TransactionLock, so the write happens outside it.
std::vector<uint8_t> COMMUNICATION::SendMarked(std::vector<uint8_t> frame) {
    library_->Write(usart_->Port, frame.data(), int32_t(frame.size()));
    return frame;
}

std::vector<uint8_t> COMMUNICATION::ReadRequest(uint16_t start, uint16_t count) const {
    const auto frame = BuildReadRegisters(DeviceAddress.load(), start, count);
    return {frame.begin(), frame.end()};
}

std::vector<uint8_t> COMMUNICATION::SendReadRegisters(uint16_t start, uint16_t count) {
    if (!library_) return {};
    LastStart = start;
    std::vector<uint8_t> frame = ReadRequest(start, count);
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        MarkSentLocked();
    }
    return SendMarked(std::move(frame));
}

std::vector<uint8_t> COMMUNICATION::SendWriteRegister(uint16_t reg) {
    if (!library_) return {};
    LastStart = reg;
    const auto built = BuildWriteRegister(DeviceAddress.load(), reg, image_->Get(reg));
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        MarkSentLocked();
    }
    return SendMarked({built.begin(), built.end()});
}

std::vector<uint8_t> COMMUNICATION::SendWriteRegisters(uint16_t start, uint16_t count) {
    if (!library_) return {};
    LastStart = start;
    std::vector<uint16_t> values(count);
    for (uint16_t i = 0; i < count; ++i) values[i] = image_->Get(size_t(start) + i);
    std::vector<uint8_t> frame =
        BuildWriteRegisters(DeviceAddress.load(), start, values.data(), count);
    if (frame.empty()) return {};
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        MarkSentLocked();
    }
    return SendMarked(std::move(frame));
}

COMMUNICATION::Gate COMMUNICATION::SendReadIfFree(uint16_t start, uint16_t count, bool automatic,
                                                  std::vector<uint8_t>* sent) {
    std::vector<uint8_t> frame;
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        const Gate gate = GateNow();
        if (gate != Gate::Free) return gate;
        // Marked before the request leaves, so a reply cut at once clears the mark again.
        if (automatic) usart_->AutoReadPending = 1;
        LastStart = start;
        frame = ReadRequest(start, count);
        MarkSentLocked();
    }
    frame = SendMarked(std::move(frame));
    if (sent) *sent = std::move(frame);
    return Gate::Free;
}

}  // namespace veltro9
