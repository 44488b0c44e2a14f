#include "serial_device.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QSerialPort>

namespace veltro9 {

// Unix98 pseudo-terminal slaves (the simulated driver's port) have majors 136 to 143.
bool IsPseudoTerminal(const QSerialPort& serial) {
    struct stat info {};
    if (::fstat(serial.handle(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const unsigned int deviceMajor = major(info.st_rdev);
    return deviceMajor >= 136 && deviceMajor <= 143;
}

// The bytes the device took at once (its queue may be full), or -1 when it failed (gone).
int64_t WriteWhatFits(int fd, const uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t written = ::write(fd, bytes + done, length - done);
        if (written > 0) {
            done += size_t(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return -1;
        }
    }
    return int64_t(done);
}

int BytesInDevice(const QSerialPort& serial) {
    int waiting = 0;
    return ::ioctl(serial.handle(), FIONREAD, &waiting) == 0 ? waiting : 0;
}

bool BytesWaitingInDevice(const QSerialPort& serial) { return BytesInDevice(serial) > 0; }

int DeviceDescriptor(const QSerialPort& serial) { return serial.handle(); }

}  // namespace veltro9
