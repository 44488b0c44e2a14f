#pragma once
// The serial port as the operator chose it: port name, the library's line codes, the open flag
// and the bytes received but not yet cut into a frame.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "link/serial_library.h"

namespace veltro9 {

class USART {
public:
    static constexpr size_t kReceiveBufferSize = 512;

    std::string Port = "COM6";
    uint16_t BaudCode = 12;
    uint16_t DataBitsCode = 3;
    uint16_t StopBitsCode = 0;
    uint16_t ParityCode = 0;
    uint16_t ReceiveCount = 0;  // touched only by the receive notification
    // The master's RequestNumber when the held bytes began; touched only by the notification.
    uint32_t HeldForRequest = 0;
    std::atomic<uint8_t> PortOpen{0};
    std::atomic<uint8_t> AutoReadPending{0};
    std::array<uint8_t, kReceiveBufferSize> ReceiveBuffer{};

    explicit USART(SerialLibrary* library = nullptr) : library_(library) {}
    // Closes Port through the library whether or not it is open; the result does not matter.
    ~USART();
    USART(const USART&) = delete;
    USART& operator=(const USART&) = delete;

    // The line-mode word handed to the library: parity, data-bit and stop-bit codes together.
    uint32_t LineMode() const { return uint32_t(ParityCode) | DataBitsCode | StopBitsCode; }

    // The baud list's selected item (0 "9600" .. 4 "115200", -1 none) plus 12.
    void SetBaudFromIndex(int selectedIndex);
    // The parity and stop-bit list's selected item; any index not in the list gives 8N1.
    void SetLineModeFromIndex(int selectedIndex);

private:
    SerialLibrary* library_;
};

}  // namespace veltro9
