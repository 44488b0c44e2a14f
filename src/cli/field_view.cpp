#include "field_view.h"

#include <QCoreApplication>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "device/register_display.h"

namespace veltro9::cli {
namespace {

// Plain shared state without a lock. Fields already described keep the language they were built
// in.
Language gLanguage = Language::Chinese;

constexpr const char* kFieldContext = "Fields";

// How many registers before the showing one belong to its field.
uint16_t RegistersBefore(Shown shown) {
    // A field of several registers is shown at its last one, so its first is the row's address
    // minus this count: a pair shown at 51 starts at 50.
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
    // Drops the two-character suffix of the pair's showing half, so "speed_l" would become
    // "speed". The size test keeps a key of two characters or fewer whole.
    if (RegistersBefore(row.shown) == 1 && key.size() > 2) key.resize(key.size() - 2);  // "_l"
    return key;
}

// The row of the field's registers that carries its caption, unit and items.
const RegisterRow& LabelRow(const RegisterRow& shownRow) {
    // Goes from the field's first register upwards and takes the first row with a caption. For a
    // field of one register the loop does not run and the row is its own label.
    for (uint16_t address = uint16_t(shownRow.address - RegistersBefore(shownRow.shown)); address < shownRow.address;
         ++address)
        if (const RegisterRow* row = FindRegister(address); row && *row->caption) return *row;
    return shownRow;
}

// The window's caption names the unit, "额定电流(A)"; the terminal puts it after the value instead.
std::string WithoutUnit(std::string caption, const std::string& unit) {
    if (unit.empty()) return caption;
    // The form with the space comes first; otherwise "Current (A)" would match "(A)" and keep a
    // trailing space. A caption that is nothing but the suffix is left as it is.
    for (const std::string& suffix : {" (" + unit + ")", "(" + unit + ")"})
        if (caption.size() > suffix.size() && caption.compare(caption.size() - suffix.size(), suffix.size(), suffix) == 0)
            return caption.substr(0, caption.size() - suffix.size());
    return caption;
}

// "mS" is millisiemens: a time is written "ms" here whatever the window's caption says.
std::string UnitAsWritten(const std::string& unit) { return unit == "mS" ? "ms" : unit; }

// A check box's state in words, in the output's language.
std::string CheckText(bool checked) {
    if (CurrentLanguage() == Language::Chinese) return checked ? "开启" : "关闭";
    return checked ? "on" : "off";
}

// The number its text shows, with the field's own digits: "12.34" is 12.34, not the 12.3400001525
// of the single-precision product it was formatted from. nullopt for a text that is no number
// ("V2.50", a phase sequence).
std::optional<double> NumberAsShown(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // from_chars reads "." as the point whatever the locale; a leading "+" is no number to it.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string ItemText(const ItemList& items, int item) {
    // An item outside the list gives "", which Fill takes as a sign to show the bare number.
    if (item < 0 || item >= items.count) return "";
    return Translated(kFieldContext, items.texts[item]);
}

// The number, code and texts of what the control shows.
void Fill(FieldValue& field, const ShownValue& shown, const RegisterRow& label, const RegisterImage& image,
          const RegisterRow& row) {
    switch (shown.kind) {
        case ShownValue::Kind::Text:
            field.text = shown.text;
            if (shown.wording) {
                field.code = image.Get(row.address);
                field.codeText = field.text = Translated(kWordingContext, shown.wording);
            } else {
                field.number = NumberAsShown(shown.text);
            }
            break;
        case ShownValue::Kind::Item:
            field.code = shown.item;
            field.codeText = ItemText(label.items, shown.item);
            field.text = std::to_string(shown.item) + (field.codeText.empty() ? "" : " (" + field.codeText + ")");
            break;
        case ShownValue::Kind::Check:
            field.code = shown.checked ? 1 : 0;
            field.codeText = CheckText(shown.checked);
            field.text = std::to_string(*field.code) + " (" + field.codeText + ")";
            break;
        case ShownValue::Kind::Nothing:
            break;
    }
}

FieldValue Describe(const RegisterRow& row, const ShownValue& shown, const RegisterImage& image) {
    const RegisterRow& label = LabelRow(row);
    FieldValue field;
    field.name = FieldName(row);
    const std::string unit = *label.unit ? Translated(kFieldContext, label.unit) : "";
    field.unit = UnitAsWritten(unit);
    field.caption = *label.caption
                        ? WithoutUnit(WithoutUnit(Translated(kFieldContext, label.caption), unit), field.unit)
                        : row.key;
    field.last = row.address;
    field.first = uint16_t(row.address - RegistersBefore(row.shown));
    field.raw = field.first == field.last ? image.Get(row.address) : image.Pair(field.first);
    Fill(field, shown, label, image, row);
    return field;
}

}  // namespace

std::vector<FieldValue> DescribeBlock(const RegisterImage& image, RegisterBlock block) {
    RegisterDisplay display;
    // One display serves the whole block, started before the first row and fed in the map's order.
    // Rows that show nothing add no entry.
    display.StartReply();
    std::vector<FieldValue> fields;
    for (const RegisterRow& row : kRegisterMap) {
        if (!block.Holds(row.address)) continue;
        const ShownValue shown = display.Show(image, row.address);
        if (shown.kind != ShownValue::Kind::Nothing) fields.push_back(Describe(row, shown, image));
    }
    return fields;
}

FieldValue DescribeFieldOf(const RegisterImage& image, uint16_t address) {
    for (const RegisterRow& row : kRegisterMap) {
        const uint16_t before = RegistersBefore(row.shown);
        // Passes over rows whose field does not hold the address. For a pair shown at 51, address
        // 50 is kept since 50 + 1 is not below 51, while 49 is skipped.
        if (address > row.address || address + before < row.address) continue;
        if (row.shown == Shown::StoredOnly || row.shown == Shown::PhaseFirst || row.shown == Shown::PhaseNext)
            continue;
        // Describes the whole field even when the address is only its first half, so the image
        // must hold the field's other registers too.
        for (const FieldValue& field : DescribeBlock(image, {uint16_t(row.address - before), uint16_t(before + 1)}))
            if (field.last == row.address) return field;
    }
    // Reached when no field shows the register: the map's key serves as name and caption, and both
    // stay empty for an address the map lacks.
    FieldValue none;
    none.first = none.last = address;
    if (const RegisterRow* row = FindRegister(address)) none.name = none.caption = row->key;
    return none;
}

void UseLanguage(Language language) { gLanguage = language; }
Language CurrentLanguage() { return gLanguage; }

std::string Translated(const char* context, const char* text) {
    if (gLanguage == Language::Chinese) return text;
    // The shorter forms after U+009C are for the window's narrow labels: a terminal says the full one.
    return QCoreApplication::translate(context, text).section(QChar(0x9C), 0, 0).toStdString();
}

QJsonValue FieldValueJson(const FieldValue& field) {
    if (field.number) return *field.number;
    if (field.code) return *field.code;
    return QString::fromStdString(field.text);
}

QJsonObject FieldJson(const FieldValue& field) {
    // The cast to qint64 keeps a raw value above 2147483647 positive in the JSON.
    QJsonObject json{{"key", QString::fromStdString(field.name)},
                     {"register", field.first},
                     {"raw", qint64(field.raw)},
                     {"caption", QString::fromStdString(field.caption)},
                     {"unit", QString::fromStdString(field.unit)},
                     {"text", QString::fromStdString(field.text)}};
    json["value"] = FieldValueJson(field);
    // Tests whether a code is present, not its value, so code 0 is written too.
    if (field.code) {
        json["code"] = *field.code;
        json["code_text"] = QString::fromStdString(field.codeText);
    }
    return json;
}

std::string WithUnit(const FieldValue& field) {
    // An empty text stays empty rather than becoming a lone unit.
    return field.unit.empty() || field.text.empty() ? field.text : field.text + " " + field.unit;
}

}  // namespace veltro9::cli
