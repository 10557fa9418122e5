// A process locale whose decimal point is a comma, for showing that number parsing and
// formatting keep to the C rules whatever the process locale is.
#pragma once

#include <clocale>

namespace gear_test {

// Switches the category (LC_ALL or one of its parts) to de_DE.UTF-8, which
// scripts/setup-deps makes. Back to the C locale at the end of the scope.
class ScopedCommaLocale {
public:
    explicit ScopedCommaLocale(int category = LC_ALL);
    ~ScopedCommaLocale();
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    // False where no such locale can be had; the test then has nothing to show.
    bool Active() const;

private:
    int category_;
};

}  // namespace gear_test
