/*
 * Parses numbers in the C locale, whatever the process locale is, using one C locale made on first
 * use. CLocaleScope switches the calling thread to that locale and back.
 */
#include "platform/c_locale.h"

#include <locale.h>

#include <cstdlib>

namespace plat {
namespace {
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}
}  // namespace

CLocaleScope::CLocaleScope() {
    if (locale_t c = CLocale()) previous_ = uselocale(c);
}

CLocaleScope::~CLocaleScope() {
    if (previous_) uselocale(static_cast<locale_t>(previous_));
}

long long ParseIntegerC(const char* text) { return strtoll_l(text, nullptr, 10, CLocale()); }

double ParseDoubleC(const char* text) { return strtod_l(text, nullptr, CLocale()); }

}  // namespace plat
