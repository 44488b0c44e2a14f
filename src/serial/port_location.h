#pragma once
// Where a port's device is now, in the terms of QSerialPortInfo::systemLocation(), so that an
// adapter that comes back can be recognised; one implementation per platform.

#include <QString>
#include <string>

namespace veltro9 {

// The device file a port's path leads to now (links followed), empty when there is none.
QString LocationNow(const std::string& port);

}  // namespace veltro9
