#include "serial_device.h"

#include <QSerialPort>

// QSerialPort's Windows handle is opened for overlapped use and read continually into its own
// buffer: only the port's own thread may write to it, and no bytes wait below that buffer.
namespace veltro9 {

bool IsPseudoTerminal(const QSerialPort&) { return false; }

int DeviceDescriptor(const QSerialPort&) { return -1; }

int64_t WriteWhatFits(int, const uint8_t*, size_t) { return 0; }

bool BytesWaitingInDevice(const QSerialPort&) { return false; }
int BytesInDevice(const QSerialPort&) { return 0; }

}  // namespace veltro9
