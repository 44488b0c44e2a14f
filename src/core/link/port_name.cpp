/*
 * Skips leading spaces and tabs, then cuts at the next one; text with nothing but blanks gives an
 * empty name.
 */
#include "link/port_name.h"

namespace veltro9 {

namespace {
constexpr const char* kBlanks = " \t";
}  // namespace

std::string PortNameFromItem(const std::string& text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return "";
    const auto end = text.find_first_of(kBlanks, first);
    return text.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

}  // namespace veltro9
