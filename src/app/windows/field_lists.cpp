#include "windows/field_lists.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include <cstring>

#include "device/register_map.h"

namespace {

// The register map's lists are translated in this context.
constexpr const char* kFieldContext = "Fields";

// The program's line is set with the codes of the driver's own line registers.
struct LineList {
    const char* control;
    const char* key;
};
constexpr LineList kProgramLine[] = {
    {"ComboBox2", "usart_baudrate"},
    {"ComboBox5", "usart_check"},
};

QString ItemText(const veltro9::ItemList& items, int index) {
    return QCoreApplication::translate(kFieldContext, items.texts[index]);
}

// Calls `each(combo, items)` for every list control the window has.
template <typename Each>
void ForEachList(QWidget& window, Each each) {
    auto visit = [&](const char* control, const veltro9::ItemList& items) {
        if (auto* combo = window.findChild<QComboBox*>(QString::fromUtf8(control))) each(*combo, items);
    };
    for (const veltro9::RegisterRow& row : veltro9::kRegisterMap)
        if (row.items.count > 0 && std::strlen(row.control) > 0) visit(row.control, row.items);
    for (const LineList& line : kProgramLine)
        if (const veltro9::RegisterRow* row = veltro9::FindRegisterByKey(line.key)) visit(line.control, row->items);
}

}  // namespace

void FillFieldLists(QWidget& window) {
    ForEachList(window, [](QComboBox& combo, const veltro9::ItemList& items) {
        QStringList texts;
        for (int i = 0; i < items.count; ++i) texts << ItemText(items, i);
        combo.clear();
        combo.addItems(texts);  // one insertion: each row alone would update the box again
    });
}

void RewordFieldLists(QWidget& window) {
    ForEachList(window, [](QComboBox& combo, const veltro9::ItemList& items) {
        for (int i = 0; i < items.count && i < combo.count(); ++i) combo.setItemText(i, ItemText(items, i));
    });
}
