#include "open_problem.h"

#include <QSerialPortInfo>

namespace veltro9::cli {

// Windows says no more than that the open failed; whether the port is there tells the rest.
std::string OpenProblem(const std::string& port) {
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.portName().compare(QString::fromStdString(port), Qt::CaseInsensitive) == 0)
            return "cannot open port " + port + ": it may be in use by another program";
    return "port " + port + " does not exist (see 'veltro9-cli ports')";
}

}  // namespace veltro9::cli
