// Environment variables a test sets or clears, each put back at the end of the scope to what
// it held before the first change, whatever the test or the code it called did to it meanwhile.
// Header only: the playthrough's driver, which the benchmarks share, uses it too.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gear_test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    // Each pair is a name and its value for the scope; a null value clears the variable.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) Set(name, value);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // A null value clears the variable.
    void Set(const std::string& name, const char* value) {
        Keep(name);
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }
    void Set(const std::string& name, const std::string& value) { Set(name, value.c_str()); }
    void Clear(const std::string& name) { Set(name, nullptr); }

private:
    void Keep(const std::string& name) {
        if (std::any_of(saved_.begin(), saved_.end(), [&](const auto& s) { return s.first == name; })) return;
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace gear_test
