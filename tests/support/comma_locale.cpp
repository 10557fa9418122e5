#include "tests/support/comma_locale.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace gear_test {

namespace {

constexpr const char* kName = "de_DE.UTF-8";

// Where the locale loads from: "" for the system's own, a folder for LOCPATH, nothing
// when it cannot be had. Found or built once per process.
const std::optional<std::string>& CommaLocaleFolder() {
    static const std::optional<std::string> folder = []() -> std::optional<std::string> {
        if (std::setlocale(LC_NUMERIC, kName)) {
            std::setlocale(LC_NUMERIC, "C");
            return std::string();
        }
        if (!fs::exists("/usr/share/i18n/locales/de_DE")) return std::nullopt;
        const fs::path built = fs::path(GEAR_BUILD_DIR) / "test-locales";
        const fs::path target = built / kName;
        std::error_code ec;
        fs::create_directories(built, ec);
        // Test programs run side by side: the first to take the lock builds, the others
        // wait for it. The build is renamed into place whole, so a run that was killed
        // part way leaves nothing that looks finished.
        const int lock = open((built / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock >= 0) flock(lock, LOCK_EX);
        if (!fs::exists(target / "LC_NUMERIC")) {
            const fs::path scratch = built / (std::string(kName) + ".part" + std::to_string(getpid()));
            fs::remove_all(scratch, ec);
            const std::string command =
                "localedef -i de_DE -f UTF-8 '" + scratch.string() + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) fs::rename(scratch, target, ec);
            fs::remove_all(scratch, ec);
        }
        if (lock >= 0) close(lock);
        if (!fs::exists(target / "LC_NUMERIC")) return std::nullopt;
        return built.string();
    }();
    return folder;
}

}  // namespace

ScopedCommaLocale::ScopedCommaLocale(int category) : category_(category) {
    const std::optional<std::string>& folder = CommaLocaleFolder();
    if (!folder) return;
    if (!folder->empty()) {
        if (const char* old = std::getenv("LOCPATH")) previousLocPath_ = old;
        setenv("LOCPATH", folder->c_str(), 1);
        setLocPath_ = true;
    }
    std::setlocale(category_, kName);
}

ScopedCommaLocale::~ScopedCommaLocale() {
    std::setlocale(category_, "C");
    if (!setLocPath_) return;
    if (previousLocPath_) {
        setenv("LOCPATH", previousLocPath_->c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
}

bool ScopedCommaLocale::Active() const {
    return std::localeconv()->decimal_point[0] == ',';
}

}  // namespace gear_test
