#include "util/c_locale.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace veltro9 {
namespace {

// The C runtime's locale made this thread's own for the scope, then set to "C" for numbers: the
// counterpart of uselocale, which the Windows runtime lacks.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread() : previousMode_(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        previous_ = current ? current : "C";
        std::setlocale(LC_NUMERIC, "C");
    }
    ~CNumbersOnThisThread() {
        std::setlocale(LC_NUMERIC, previous_.c_str());
        if (previousMode_ != _ENABLE_PER_THREAD_LOCALE) _configthreadlocale(previousMode_);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    int previousMode_;
    std::string previous_;
};

}  // namespace

int FormatCLocale(char* buffer, size_t size, const char* format, ...) {
    const CNumbersOnThisThread cNumbers;
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return length;
}

long double ParseLongDoubleC(const std::string& text) {
    const CNumbersOnThisThread cNumbers;
    return std::strtold(text.c_str(), nullptr);
}

}  // namespace veltro9
