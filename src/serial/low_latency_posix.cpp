/*
 * Reads the driver's settings, adds the low-latency flag and writes them back, so the others stay
 * as they were.
 */
#include "low_latency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace veltro9 {

bool AskForLowLatency(int fd) {
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
    if (serial.flags & ASYNC_LOW_LATENCY) return true;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

}  // namespace veltro9
