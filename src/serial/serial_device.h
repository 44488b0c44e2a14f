#pragma once
// What the serial adapter does on the device below QSerialPort; one implementation per platform.

#include <cstddef>
#include <cstdint>

class QSerialPort;

namespace veltro9 {

// A pseudo-terminal takes no parity; the simulated driver's port is one.
bool IsPseudoTerminal(const QSerialPort& serial);

// The descriptor that any thread may write to directly, or -1 where only the port's own thread
// writes (WriteWhatFits then takes nothing and the I/O thread carries every byte).
int DeviceDescriptor(const QSerialPort& serial);

// The bytes the device took at once (its queue may be full), or -1 when it failed (gone).
int64_t WriteWhatFits(int fd, const uint8_t* bytes, size_t length);

// Whether bytes wait in the device that QSerialPort has not read yet, and how many.
bool BytesWaitingInDevice(const QSerialPort& serial);
int BytesInDevice(const QSerialPort& serial);

}  // namespace veltro9
