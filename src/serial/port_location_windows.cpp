#include "port_location.h"

#include <QSerialPortInfo>

namespace veltro9 {

// A COM port has no file to look at: the system's list of ports says whether it is there.
QString LocationNow(const std::string& port) {
    const QString name = QString::fromStdString(port);
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.portName().compare(name, Qt::CaseInsensitive) == 0) return info.systemLocation();
    return {};
}

}  // namespace veltro9
