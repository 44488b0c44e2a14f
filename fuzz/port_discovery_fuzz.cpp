// The port list and the return watch on what the system says about its serial devices (names,
// descriptions, makers and serial numbers come from udev and /sys through Qt, and from the
// simulators' announcement files): every item gives back the name it was made from, and a device
// that went away is found again only where the system now shows it.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "serial/port_discovery.h"
#include "link/port_name.h"

using namespace veltro9;
using fuzz::Input;
using fuzz::Require;

namespace {

QString Text(Input& in) {
    const std::string bytes = in.Bytes(in.Byte() % 32);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The list takes a port's name back up to its first blank: a name with none comes back whole.
bool Blankless(const std::string& name) {
    return !name.empty() && name.find_first_of(" \t") == std::string::npos;
}

void CheckItems(const std::vector<PresentPort>& ports, const std::vector<SimAnnouncement>& sims) {
    const QStringList items = FormatPortItems(ports, sims);
    Require(items.size() == static_cast<qsizetype>(ports.size() + sims.size()));
    for (size_t i = 0; i < ports.size(); ++i) {
        const std::string name = ports[i].name.toStdString();
        if (Blankless(name)) Require(PortNameFromItem(items[qsizetype(i)].toStdString()) == name);
    }
    for (size_t i = 0; i < sims.size(); ++i) {
        const std::string path = QString::fromStdString(sims[i].devicePath).toStdString();
        if (Blankless(path))
            Require(PortNameFromItem(items[qsizetype(ports.size() + i)].toStdString()) == path);
    }
}

void CheckReturn(const DeviceIdentity& gone, const QString& locationNow, const std::vector<PresentSerial>& present) {
    const std::string found = FindReturnedDevice(gone, locationNow, present);
    if (found.empty()) return;
    Require(!QString::fromStdString(gone.port).startsWith(QStringLiteral("/dev/pts/")));
    // Back where it was (something is there now), or an adapter known by its serial number at a
    // port the system lists with that number.
    bool listed = false;
    for (const PresentSerial& device : present)
        listed = listed || (!gone.serialNumber.isEmpty() && device.name.toStdString() == found &&
                            device.serialNumber == gone.serialNumber);
    Require(listed || (found == gone.port && !locationNow.isEmpty()));
}

}  // namespace

// Input: up to 8 present devices (name, description, maker, location, serial number), up to 2
// announced simulators (a device path), then the device that went away (its port, its serial
// number) and the device file its path leads to now.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    std::vector<PresentPort> ports;
    std::vector<PresentSerial> present;
    for (int n = in.Byte() % 9; n > 0; --n) {
        const QString name = Text(in), description = Text(in), maker = Text(in);
        const QString location = Text(in), serial = Text(in);
        ports.push_back({name, description, maker});
        present.push_back({location, name, serial});
    }
    std::vector<SimAnnouncement> sims;
    for (int n = in.Byte() % 3; n > 0; --n) sims.push_back({1, Text(in).toStdString()});
    CheckItems(ports, sims);

    DeviceIdentity gone;
    gone.port = Text(in).toStdString();
    gone.serialNumber = Text(in);
    // Often the location of one of the present devices, so that the paths meet.
    const uint8_t pick = in.Byte();
    const QString locationNow = pick < present.size() ? present[pick].location : Text(in);
    CheckReturn(gone, locationNow, present);
    return 0;
}
