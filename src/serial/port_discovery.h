#pragma once
// The items of the port list: every present serial port with its device's name, then every
// running simulated driver. An item starts with the port's name and a blank, so the name can be
// taken back out of it (PortNameFromItem).

#include <QString>
#include <QStringList>

#include <vector>

#include "link/sim_announcement.h"

namespace veltro9 {

struct PresentPort {
    QString name;          // "ttyUSB0"
    QString description;   // the device's own name, may be empty
    QString manufacturer;  // shown when there is no description
};

QStringList FormatPortItems(const std::vector<PresentPort>& ports,
                            const std::vector<SimAnnouncement>& simulators);

std::vector<PresentPort> PresentPorts();

QStringList DiscoverPortItems();

// The device behind an open port, kept to know it again when it comes back after being pulled.
struct DeviceIdentity {
    std::string port;      // the port as it was opened ("ttyUSB0", "/dev/serial/by-id/...", a link)
    QString serialNumber;  // a USB adapter's; empty for a pseudo-terminal or a built-in port
};

// A present serial device as the return watch compares it.
struct PresentSerial {
    QString location;      // the device file, "/dev/ttyUSB0"
    QString name;          // the port name, "ttyUSB0"
    QString serialNumber;
};

DeviceIdentity IdentifyDevice(const std::string& port);

// The port to reopen for a device that went away, or "" while it is not back. An adapter with a
// serial number is known by it wherever it reappears (its own path first); a device without one
// by its path, unless an adapter with a serial number now sits there; a pseudo-terminal opened by
// its own /dev/pts name never (the number is reused); a network port at every look (opening it
// tells whether the gateway is back). `locationNow` is the
// device file the port's path leads to now, empty when there is none.
std::string FindReturnedDevice(const DeviceIdentity& gone, const QString& locationNow,
                               const std::vector<PresentSerial>& present);
// The same with the devices present now.
std::string FindReturnedDevice(const DeviceIdentity& gone);

}  // namespace veltro9
