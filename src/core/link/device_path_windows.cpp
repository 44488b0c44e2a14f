#include "link/port_name.h"

namespace veltro9 {

// "COM3" is what the serial port classes open; they add the \\.\ prefix that COM10 and above need.
std::string DevicePathForPort(const std::string& portName) { return portName; }

}  // namespace veltro9
