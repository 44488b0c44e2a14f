/*
 * Formats and parses numbers under the "C" locale through POSIX locale objects, leaving the
 * process locale and other threads alone.
 */
#include "util/c_locale.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace veltro9 {
namespace {

locale_t CLocale() {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return cLocale;
}

}  // namespace

int FormatCLocale(char* buffer, size_t size, const char* format, ...) {
    // vsnprintf takes no locale argument, so the thread's own is swapped here and put back below.
    const locale_t previous = uselocale(CLocale());
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    uselocale(previous);
    return length;
}

long double ParseLongDoubleC(const std::string& text) { return strtold_l(text.c_str(), nullptr, CLocale()); }

}  // namespace veltro9
