/*
 * Answers questions about kRegisterMap by scanning it from the top. The lookups return the first
 * row that matches, while the two order functions keep the rows with a non-zero step and sort them
 * by it. Returned pointers lead into the constant table, so callers neither free them nor see them
 * expire. Ranges and link registers are recognised by key text, so a key renamed in the table has
 * to be renamed here too.
 */
#include "device/register_map.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <strings.h>

namespace veltro9 {

const RegisterRow* FindRegister(uint32_t address) {
    for (const RegisterRow& row : kRegisterMap)
        if (row.address == address) return &row;
    return nullptr;
}

const RegisterRow* FindRegisterByKey(const char* key) {
    for (const RegisterRow& row : kRegisterMap)
        if (::strcasecmp(row.key, key) == 0) return &row;
    return nullptr;
}

// A pair names its control on both rows, so StartsField picks the one to encode from: "Edit3"
// gives register 33, not 34. A read-only label such as "Label28" gives nullptr.
const RegisterRow* FindField(const char* control) {
    for (const RegisterRow& row : kRegisterMap)
        if (row.StartsField() && std::strcmp(row.control, control) == 0) return &row;
    return nullptr;
}

std::vector<const RegisterRow*> WriteOrder(RegisterBlock block) {
    std::vector<const RegisterRow*> fields;
    for (const RegisterRow& row : kRegisterMap)
        if (block.Holds(row.address) && row.writeStep != 0) fields.push_back(&row);
    // Steps restart at 1 in each block and std::sort keeps no order among equals, so pass a single
    // block. kSystem comes out as 64, 65, 67, 66, 69, 68, 72, 71, 70.
    std::sort(fields.begin(), fields.end(),
              [](const RegisterRow* a, const RegisterRow* b) { return a->writeStep < b->writeStep; });
    return fields;
}

std::vector<const RegisterRow*> BackupOrder() {
    std::vector<const RegisterRow*> keys;
    for (const RegisterRow& row : kRegisterMap)
        if (row.backupStep != 0) keys.push_back(&row);
    std::sort(keys.begin(), keys.end(),
              [](const RegisterRow* a, const RegisterRow* b) { return a->backupStep < b->backupStep; });
    return keys;
}

namespace {

struct FixedRange {
    const char* key;
    ValueRange range;
};
constexpr FixedRange kFixedRanges[] = {
    {"device_add", {1, 247}},  // 0 is the broadcast, which no driver answers
    {"polse", {1, 0xFFFF}},    // the speed is divided by it
};

constexpr const char* kLinkKeys[] = {"device_add", "usart_baudrate", "usart_check", "can_id"};

}  // namespace

// The fixed ranges go first because their rows are plain Word fields, which would otherwise fall
// through to 0 to 65535.
ValueRange AllowedValues(const RegisterRow& row) {
    for (const FixedRange& fixed : kFixedRanges)
        if (std::strcmp(fixed.key, row.key) == 0) return fixed.range;
    // Five baud rates give 0 to 4. An empty list must not get here, since 0 - 1 would wrap to
    // 65535.
    if (row.encoding == Encoding::Index && row.items.count > 0) return {0, uint16_t(row.items.count - 1)};
    if (row.encoding == Encoding::Flag) return {0, 1};
    return {0, 0xFFFF};
}

bool IsLinkRegister(const RegisterRow& row) {
    return std::any_of(std::begin(kLinkKeys), std::end(kLinkKeys),
                       [&](const char* key) { return std::strcmp(key, row.key) == 0; });
}

const char* ExampleText(Encoding encoding) {
    switch (encoding) {
        case Encoding::Word:
        case Encoding::Long:
            return "100";
        case Encoding::Hundredths:
            return "1.50";
        case Encoding::Gain:
            return "0.500";
        case Encoding::Phase:
            return "1,2,3,4,5,6";
        case Encoding::ReadOnly:
        case Encoding::Index:
        case Encoding::Flag:
            break;
    }
    return "";
}

}  // namespace veltro9
