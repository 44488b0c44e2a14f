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

void COMMUNICATION::RecordRequest(uint32_t start, uint32_t count) {
    LastStart = start;
    LastCount = count;
}

// Busy is set before the write so that an immediate reply cannot overtake it.
void COMMUNICATION::MarkSentLocked() {
    Busy = 1;
    Ticks = 0;
    ++RequestNumber;
}

// The library's notification thread takes TransactionLock, so the write happens outside it.
std::vector<uint8_t> COMMUNICATION::SendMarked(std::vector<uint8_t> frame) {
    if (OnSent) OnSent(frame);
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

std::vector<uint8_t> COMMUNICATION::WriteRegistersRequest(uint16_t start, uint16_t count) const {
    std::vector<uint16_t> values(count);
    for (uint16_t i = 0; i < count; ++i) values[i] = image_->Get(size_t(start) + i);
    return BuildWriteRegisters(DeviceAddress.load(), start, values.data(), count);
}

std::vector<uint8_t> COMMUNICATION::SendReadRegisters(uint16_t start, uint16_t count) {
    if (!library_) return {};
    RecordRequest(start, count);
    std::vector<uint8_t> frame = ReadRequest(start, count);
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        MarkSentLocked();
    }
    return SendMarked(std::move(frame));
}

std::vector<uint8_t> COMMUNICATION::SendWriteRegister(uint16_t reg) {
    if (!library_) return {};
    RecordRequest(reg, 1);
    std::vector<uint8_t> frame = WriteRegisterRequest(reg);
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        MarkSentLocked();
    }
    return SendMarked(std::move(frame));
}

std::vector<uint8_t> COMMUNICATION::SendWriteRegisters(uint16_t start, uint16_t count) {
    if (!library_) return {};
    std::vector<uint8_t> frame = WriteRegistersRequest(start, count);
    if (frame.empty()) return {};
    RecordRequest(start, count);
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        MarkSentLocked();
    }
    return SendMarked(std::move(frame));
}

COMMUNICATION::Gate COMMUNICATION::SendIfFree(uint16_t start, uint16_t count, bool automatic,
                                              std::vector<uint8_t> request, std::vector<uint8_t>* sent) {
    {
        std::lock_guard<std::mutex> lock(TransactionLock);
        const Gate gate = GateNow();
        if (gate != Gate::Free) return gate;
        if (request.empty()) return gate;  // a block that cannot be built sends nothing
        // Marked before the request leaves, so a reply cut at once clears the mark again.
        if (automatic) usart_->AutoReadPending = 1;
        RecordRequest(start, count);
        MarkSentLocked();
    }
    request = SendMarked(std::move(request));
    if (sent) *sent = std::move(request);
    return Gate::Free;
}

COMMUNICATION::Gate COMMUNICATION::SendReadIfFree(uint16_t start, uint16_t count, bool automatic,
                                                  std::vector<uint8_t>* sent) {
    if (!library_) return GateNow();
    return SendIfFree(start, count, automatic, ReadRequest(start, count), sent);
}

COMMUNICATION::Gate COMMUNICATION::SendWriteRegisterIfFree(uint16_t reg, std::vector<uint8_t>* sent) {
    if (!library_) return GateNow();
    return SendIfFree(reg, 1, false, WriteRegisterRequest(reg), sent);
}

COMMUNICATION::Gate COMMUNICATION::SendWriteRegistersIfFree(uint16_t start, uint16_t count,
                                                            std::vector<uint8_t>* sent) {
    if (!library_) return GateNow();
    return SendIfFree(start, count, false, WriteRegistersRequest(start, count), sent);
}

}  // namespace veltro9
