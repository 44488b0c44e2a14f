#include "port_discovery.h"

#include <algorithm>

#include <QRegularExpression>
#include <QSerialPortInfo>

#include "link/network_address.h"
#include "port_location.h"
#include "link/port_name.h"

namespace veltro9 {

namespace {

QString PortItem(const QString& name, const QString& label) {
    return name + QLatin1Char(' ') + label + QLatin1Char(' ');
}

std::vector<PresentSerial> PresentSerials() {
    std::vector<PresentSerial> present;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        present.push_back({info.systemLocation(), info.portName(), info.serialNumber()});
    return present;
}

const PresentSerial* AtLocation(const std::vector<PresentSerial>& present, const QString& location) {
    for (const auto& device : present)
        if (!location.isEmpty() && device.location == location) return &device;
    return nullptr;
}

// ttyUSB2 before ttyUSB10, COM9 before COM10: runs of digits compare by their number.
bool NaturalLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i, endB = j;
            while (endA < a.size() && a[endA].isDigit()) ++endA;
            while (endB < b.size() && b[endB].isDigit()) ++endB;
            // Leading zeros aside, the longer run is the larger number.
            const QString runA = a.mid(i, endA - i).remove(QRegularExpression(QStringLiteral("^0+(?=.)")));
            const QString runB = b.mid(j, endB - j).remove(QRegularExpression(QStringLiteral("^0+(?=.)")));
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            if (runA != runB) return runA < runB;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

QString PortLabel(const PresentPort& port) {
    return port.description.isEmpty() ? port.manufacturer : port.description;
}

}  // namespace

QStringList FormatPortItems(const std::vector<PresentPort>& ports,
                            const std::vector<SimAnnouncement>& simulators) {
    // The adapters first, then the simulators, each in the order of their names.
    std::vector<PresentPort> sortedPorts = ports;
    std::stable_sort(sortedPorts.begin(), sortedPorts.end(),
                     [](const PresentPort& a, const PresentPort& b) { return NaturalLess(a.name, b.name); });
    QStringList simulatorPaths;
    for (const auto& sim : simulators) simulatorPaths << QString::fromStdString(sim.devicePath);
    std::stable_sort(simulatorPaths.begin(), simulatorPaths.end(), NaturalLess);
    QStringList items;
    for (const auto& port : sortedPorts) items << PortItem(port.name, PortLabel(port));
    for (const auto& path : simulatorPaths) items << PortItem(path, QString::fromUtf8(kSimPortDescription));
    return items;
}

std::vector<PresentPort> PresentPorts() {
    std::vector<PresentPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back({info.portName(), info.description(), info.manufacturer()});
    return ports;
}

DeviceIdentity IdentifyDevice(const std::string& port) {
    const std::vector<PresentSerial> present = PresentSerials();
    const PresentSerial* device = AtLocation(present, LocationNow(port));
    return {port, device ? device->serialNumber : QString()};
}

std::string FindReturnedDevice(const DeviceIdentity& gone, const QString& locationNow,
                               const std::vector<PresentSerial>& present) {
    // A gateway has no device to look for: it is back when a connection to it is made, so it is
    // offered at every look and the open tells.
    if (IsNetworkPort(gone.port)) return gone.port;
    // A pseudo-terminal's number goes to whichever program asks for the next one: the same
    // /dev/pts/N later is another program's line, never ours back. A link to one is kept by its
    // path, as its server names it again.
    if (QString::fromStdString(gone.port).startsWith(QStringLiteral("/dev/pts/"))) return {};
    const PresentSerial* atPath = AtLocation(present, locationNow);
    if (gone.serialNumber.isEmpty()) {
        const bool otherAdapterThere = atPath && !atPath->serialNumber.isEmpty();
        return !locationNow.isEmpty() && !otherAdapterThere ? gone.port : std::string();
    }
    if (atPath && atPath->serialNumber == gone.serialNumber) return gone.port;
    for (const auto& device : present)
        if (device.serialNumber == gone.serialNumber) return device.name.toStdString();
    return {};
}

std::string FindReturnedDevice(const DeviceIdentity& gone) {
    return FindReturnedDevice(gone, LocationNow(gone.port), PresentSerials());
}

QStringList DiscoverPortItems() { return FormatPortItems(PresentPorts(), ReadSimAnnouncements()); }

}  // namespace veltro9
