#include "port_location.h"

#include <QFileInfo>

#include "link/port_name.h"

namespace veltro9 {

// The device file a port's path leads to now (links followed), empty when there is none.
QString LocationNow(const std::string& port) {
    const QFileInfo file(QString::fromStdString(DevicePathForPort(port)));
    return file.exists() ? file.canonicalFilePath() : QString();
}

}  // namespace veltro9
