#pragma once
// How a port's text (a list item, or a name the operator typed) becomes the device to open.

#include <string>

namespace veltro9 {

// The port name of a list item: the text up to its first blank, or the whole text when it has
// none; surrounding blanks are trimmed first.
std::string PortNameFromItem(const std::string& text);

// The device file of a port name: a bare name ("ttyUSB0") lives under /dev, a path
// ("/dev/pts/4", "./link") is used as it stands.
std::string DevicePathForPort(const std::string& portName);

}  // namespace veltro9
