#pragma once
// The registers of a block as the window's fields show them: caption, unit and the decoded text,
// one entry per field (a pair or the phase text counts once).

#include <cstdint>
#include <string>
#include <vector>

#include "device/register_image.h"
#include "device/register_map.h"

namespace veltro9::cli {

struct FieldValue {
    std::string name;     // the field's key: a pair's without "_h"/"_l", "phase" for the phase text
    std::string caption;  // the window's caption
    std::string unit;
    std::string text;     // as the window shows it; a list's item with its text, "2 (自由停止)"
    uint16_t first = 0;   // the field's registers
    uint16_t last = 0;
};

// The fields of the block's registers as `image` holds them (the driver's byte order).
std::vector<FieldValue> DescribeBlock(const RegisterImage& image, RegisterBlock block);

// The field holding the register, described from `image`; its text is "" for a register of no field.
FieldValue DescribeFieldOf(const RegisterImage& image, uint16_t address);

// "3000 RPM", or the text alone when the field has no unit.
std::string WithUnit(const FieldValue& field);

}  // namespace veltro9::cli
