/*
 * Fills a combo box from the discovered ports, swapping the discovery's fixed simulator label for
 * its translation and flagging that item, so that a later rewording finds it by the flag whatever
 * language its text is in.
 */
#include "session/port_items.h"

#include <QComboBox>
#include <QCoreApplication>

#include <string_view>

#include "port_discovery.h"
#include "link/port_name.h"

namespace {

constexpr const char* kSimulatorItem = QT_TRANSLATE_NOOP("PortList", "VELTRO-9 模拟驱动器");
static_assert(std::string_view(kSimulatorItem) == veltro9::kSimPortDescription,
              "the discovery's own wording is the one translated");

// Marks a simulator's item, whose text is reworded when the language changes.
constexpr int kSimulatorRole = Qt::UserRole + 1;

QString SimulatorItem(const QString& port) {
    return port + QLatin1Char(' ') + QCoreApplication::translate("PortList", kSimulatorItem) + QLatin1Char(' ');
}

}  // namespace

void AddPortItems(QComboBox& box) { AddPortItems(box, veltro9::DiscoverPortItems()); }

void AddPortItems(QComboBox& box, const QStringList& discovered) {
    // Both blanks belong to the match, so cutting the label's full length off "X label " leaves
    // the bare port name "X".
    const QString discoveredLabel = QLatin1Char(' ') + QString::fromUtf8(veltro9::kSimPortDescription) + QLatin1Char(' ');
    for (const QString& item : discovered) {
        if (!item.endsWith(discoveredLabel)) {
            box.addItem(item);
            continue;
        }
        box.addItem(SimulatorItem(item.left(item.size() - discoveredLabel.size())));
        // addItem appends, so the new item is the last one.
        box.setItemData(box.count() - 1, true, kSimulatorRole);
    }
}

void RewordSimulatorItems(QComboBox& box) {
    for (int i = 0; i < box.count(); ++i) {
        if (!box.itemData(i, kSimulatorRole).toBool()) continue;
        // The item keeps no separate port name, so it is taken back from the old text; the flag
        // survives setItemText for the next change.
        const std::string port = veltro9::PortNameFromItem(box.itemText(i).toStdString());
        box.setItemText(i, SimulatorItem(QString::fromStdString(port)));
    }
}
