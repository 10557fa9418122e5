#include "tests/support/comma_locale.h"

#include <cstdlib>

namespace gear_test {

namespace {

// Made once with the other dependencies (scripts/setup-deps), never while tests run.
constexpr const char* kName = "de_DE.UTF-8";

}  // namespace

ScopedCommaLocale::ScopedCommaLocale(int category) : category_(category) { std::setlocale(category_, kName); }

ScopedCommaLocale::~ScopedCommaLocale() { std::setlocale(category_, "C"); }

bool ScopedCommaLocale::Active() const {
    return std::localeconv()->decimal_point[0] == ',';
}

}  // namespace gear_test
