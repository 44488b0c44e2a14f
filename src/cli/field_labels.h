#pragma once
// The window's captions, units and list items of the controls that show registers, so that the
// terminal names a value as the window's page does.

#include <cstddef>
#include <string>

namespace veltro9::cli {

struct FieldLabel {
    const char* control;   // the control of kRegisterMap's rows
    const char* caption;   // the window's caption beside it
    const char* unit;      // "" when it has none
    const char* const* items = nullptr;  // a list's items, for the controls that are lists
    size_t itemCount = 0;
};

// The label of a control, or nullptr for one without a caption.
const FieldLabel* FindFieldLabel(const char* control);

// The text of a list's item; "" when the item is not in the list.
std::string ItemText(const FieldLabel& label, int item);

}  // namespace veltro9::cli
