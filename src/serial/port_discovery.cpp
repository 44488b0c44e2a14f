#include "port_discovery.h"

#include <QSerialPortInfo>

namespace veltro9 {

namespace {

QString PortItem(const QString& name, const QString& label) {
    return name + QLatin1Char(' ') + label + QLatin1Char(' ');
}

QString PortLabel(const PresentPort& port) {
    return port.description.isEmpty() ? port.manufacturer : port.description;
}

}  // namespace

QStringList FormatPortItems(const std::vector<PresentPort>& ports,
                            const std::vector<SimAnnouncement>& simulators) {
    QStringList items;
    for (const auto& port : ports) items << PortItem(port.name, PortLabel(port));
    for (const auto& sim : simulators)
        items << PortItem(QString::fromStdString(sim.devicePath),
                          QString::fromUtf8(kSimPortDescription));
    return items;
}

std::vector<PresentPort> PresentPorts() {
    std::vector<PresentPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back({info.portName(), info.description(), info.manufacturer()});
    return ports;
}

QStringList DiscoverPortItems() { return FormatPortItems(PresentPorts(), ReadSimAnnouncements()); }

}  // namespace veltro9
