#pragma once
// Numbers written and read with the decimal point ".", whatever the process locale says: Qt sets
// that locale from the environment, which turns the point into a comma for some operators. The
// "C" locale is taken on the calling thread only; one implementation per platform.

#include <cstddef>
#include <string>

namespace veltro9 {

// snprintf under the "C" locale.
int FormatCLocale(char* buffer, size_t size, const char* format, ...);

// strtold under the "C" locale.
long double ParseLongDoubleC(const std::string& text);

}  // namespace veltro9
