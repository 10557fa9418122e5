// The user's folders point into a test's own folder for the length of the scope.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedHome {
public:
    explicit ScopedHome(const std::filesystem::path& home) {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const char* v = std::getenv(name);
            saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
            unsetenv(name);
        }
        setenv("HOME", (home / "home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    }
    ~ScopedHome() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};
