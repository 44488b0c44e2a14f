#include "device/register_map.h"

#include <algorithm>
#include <cstring>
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

const RegisterRow* FindField(const char* control) {
    for (const RegisterRow& row : kRegisterMap)
        if (row.StartsField() && std::strcmp(row.control, control) == 0) return &row;
    return nullptr;
}

std::vector<const RegisterRow*> WriteOrder(RegisterBlock block) {
    std::vector<const RegisterRow*> fields;
    for (const RegisterRow& row : kRegisterMap)
        if (block.Holds(row.address) && row.writeStep != 0) fields.push_back(&row);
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
