#pragma once
// The items of the port list: every present serial port with its device's name, then every
// running simulated driver. An item starts with the port's name and a blank, so the name can be
// taken back out of it (PortNameFromItem).

#include <QString>
#include <QStringList>

#include <vector>

#include "serial/sim_announcement.h"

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

}  // namespace veltro9
