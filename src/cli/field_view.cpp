#include "field_view.h"

#include "device/register_display.h"

namespace veltro9::cli {
namespace {

// How many registers before the showing one belong to its field.
uint16_t RegistersBefore(Shown shown) {
    switch (shown) {
        case Shown::SignedPair:
        case Shown::GainPair:
            return 1;
        case Shown::PhaseLast:
            return 2;
        default:
            return 0;
    }
}

std::string FieldName(const RegisterRow& row) {
    if (row.shown == Shown::PhaseLast) return "phase";
    std::string key = row.key;
    if (RegistersBefore(row.shown) == 1 && key.size() > 2) key.resize(key.size() - 2);  // "_l"
    return key;
}

// The row of the field's registers that carries its caption, unit and items.
const RegisterRow& LabelRow(const RegisterRow& shownRow) {
    for (uint16_t address = uint16_t(shownRow.address - RegistersBefore(shownRow.shown)); address < shownRow.address;
         ++address)
        if (const RegisterRow* row = FindRegister(address); row && *row->caption) return *row;
    return shownRow;
}

// The window's caption names the unit, "额定电流(A)"; the terminal puts it after the value instead.
std::string WithoutUnit(std::string caption, const std::string& unit) {
    if (unit.empty()) return caption;
    for (const std::string& suffix : {"(" + unit + ")", " (" + unit + ")"})
        if (caption.size() > suffix.size() && caption.compare(caption.size() - suffix.size(), suffix.size(), suffix) == 0)
            return caption.substr(0, caption.size() - suffix.size());
    return caption;
}

std::string ItemText(const ItemList& items, int item) {
    if (item < 0 || item >= items.count) return "";
    return items.texts[item];
}

std::string ShownText(const ShownValue& shown, const RegisterRow& label) {
    switch (shown.kind) {
        case ShownValue::Kind::Text:
            return shown.text;
        case ShownValue::Kind::Item: {
            const std::string item = ItemText(label.items, shown.item);
            return std::to_string(shown.item) + (item.empty() ? "" : " (" + item + ")");
        }
        case ShownValue::Kind::Check:
            return shown.checked ? "1 (on)" : "0 (off)";
        case ShownValue::Kind::Nothing:
            break;
    }
    return "";
}

FieldValue Describe(const RegisterRow& row, const ShownValue& shown) {
    const RegisterRow& label = LabelRow(row);
    FieldValue field;
    field.name = FieldName(row);
    field.unit = label.unit;
    field.caption = *label.caption ? WithoutUnit(label.caption, field.unit) : row.key;
    field.text = ShownText(shown, label);
    field.last = row.address;
    field.first = uint16_t(row.address - RegistersBefore(row.shown));
    return field;
}

}  // namespace

std::vector<FieldValue> DescribeBlock(const RegisterImage& image, RegisterBlock block) {
    RegisterDisplay display;
    display.StartReply();
    std::vector<FieldValue> fields;
    for (const RegisterRow& row : kRegisterMap) {
        if (!block.Holds(row.address)) continue;
        const ShownValue shown = display.Show(image, row.address);
        if (shown.kind != ShownValue::Kind::Nothing) fields.push_back(Describe(row, shown));
    }
    return fields;
}

FieldValue DescribeFieldOf(const RegisterImage& image, uint16_t address) {
    for (const RegisterRow& row : kRegisterMap) {
        const uint16_t before = RegistersBefore(row.shown);
        if (address > row.address || address + before < row.address) continue;
        if (row.shown == Shown::StoredOnly || row.shown == Shown::PhaseFirst || row.shown == Shown::PhaseNext)
            continue;
        for (const FieldValue& field : DescribeBlock(image, {uint16_t(row.address - before), uint16_t(before + 1)}))
            if (field.last == row.address) return field;
    }
    FieldValue none;
    none.first = none.last = address;
    if (const RegisterRow* row = FindRegister(address)) none.name = none.caption = row->key;
    return none;
}

std::string WithUnit(const FieldValue& field) {
    return field.unit.empty() || field.text.empty() ? field.text : field.text + " " + field.unit;
}

}  // namespace veltro9::cli
