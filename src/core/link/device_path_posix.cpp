/*
 * Puts a bare port name under /dev and leaves empty text empty.
 */
#include "link/port_name.h"

namespace veltro9 {

std::string DevicePathForPort(const std::string& portName) {
    if (portName.empty() || portName.find('/') != std::string::npos) return portName;
    return "/dev/" + portName;
}

}  // namespace veltro9
