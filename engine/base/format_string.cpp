#include "engine/base/format_string.h"

#include <locale.h>

#include <cstdio>

namespace {

// Switches this thread to the "C" locale for the life of the scope.
class ScopedCLocale {
public:
    ScopedCLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (c) previous_ = uselocale(c);
    }
    ~ScopedCLocale() {
        if (previous_) uselocale(previous_);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace

std::string GearFormatStringV(const char* format, va_list args) {
    if (!format) return {};
    ScopedCLocale cLocale;
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string GearFormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = GearFormatStringV(format, args);
    va_end(args);
    return text;
}
