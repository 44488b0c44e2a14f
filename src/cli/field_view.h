#pragma once
// The registers of a block as the window's fields show them: caption, unit and the decoded text,
// one entry per field (a pair or the phase text counts once), in the language chosen for the
// output.

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/register_image.h"
#include "device/register_map.h"

namespace veltro9::cli {

// The language of captions, units, list items and fixed wordings: the window's source texts, or
// their English through the window's own translation.
enum class Language { Chinese, English };
void UseLanguage(Language language);
Language CurrentLanguage();
// A source text of the register map or a fixed wording, in the current language.
std::string Translated(const char* context, const char* text);

struct FieldValue {
    std::string name;     // the field's key: a pair's without "_h"/"_l", "phase" for the phase text
    std::string caption;  // the window's caption
    std::string unit;
    std::string text;     // as the window shows it; a list's item with its text, "2 (自由停止)"
    uint16_t first = 0;   // the field's registers
    uint16_t last = 0;
    uint32_t raw = 0;     // the registers' value: a pair's 32 bits, high half first
    std::optional<double> number;  // the value as its text shows it (10.00 A is 10.0, 12.34 A 12.34)
    std::optional<int> code;       // lists, check boxes and fixed wordings: the register's code...
    std::string codeText;          // ...and its text ("自由停止", "开启"/"on", "无")
};

// The fields of the block's registers as `image` holds them (the driver's byte order).
std::vector<FieldValue> DescribeBlock(const RegisterImage& image, RegisterBlock block);

// The field holding the register, described from `image`; its text is "" for a register of no field.
FieldValue DescribeFieldOf(const RegisterImage& image, uint16_t address);

// "3000 RPM", or the text alone when the field has no unit.
std::string WithUnit(const FieldValue& field);

// The field as JSON: key, register, raw, value (a number where it is one, else the text), unit,
// caption, text, and code + code_text for lists, check boxes and fixed wordings.
QJsonObject FieldJson(const FieldValue& field);
// The value alone: the number, else the code, else the text.
QJsonValue FieldValueJson(const FieldValue& field);

}  // namespace veltro9::cli
