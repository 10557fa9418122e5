// The user's folders point into a test's own folder for the length of the scope.
#pragma once
#include <filesystem>

#include "tests/support/scoped_environment.h"

class ScopedHome {
public:
    explicit ScopedHome(const std::filesystem::path& home)
        : variables_{{"HOME", (home / "home").c_str()},
                     {"XDG_CONFIG_HOME", nullptr},
                     {"XDG_DATA_HOME", nullptr},
                     {"XDG_RUNTIME_DIR", home.c_str()}} {}

private:
    gear_test::ScopedEnvironment variables_;
};
