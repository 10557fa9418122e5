/*
 * Formats printf-style text under the C locale by measuring the length first, then writing into a
 * string of exactly that size.
 */
#include "engine/base/format_string.h"

#include <cstdio>

#include "platform/c_locale.h"

std::string GearFormatStringV(const char* format, va_list args) {
    if (!format) return {};
    plat::CLocaleScope cLocale;
    va_list measure;
    // Measuring consumes a va_list, so it runs on a copy and args stays fresh for the write.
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
