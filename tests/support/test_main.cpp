// Entry of every test program: the headless backend as the platform and glyph source,
// the engine's registration table for every registry a test makes, then the tests, each in a
// current folder of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "platform/headless/headless_glyphs.h"
#include "platform/headless/headless_platform.h"
#include "tests/support/files.h"

namespace {

// What a test writes by a bare name (the logs of an application given no log folder) lands in
// a temporary folder that goes with the test, not in the folder the tests are run from.
class FolderPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        folder_.emplace();
        current_.emplace(folder_->path());
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        current_.reset();
        folder_.reset();
    }

    std::optional<gear_test::TempFolder> folder_;
    std::optional<gear_test::ScopedCurrentFolder> current_;
};

// Tests of a suite share one process, so the run's own limit is the suite's: each test
// still has its own, and one that runs past it ends the process naming it, instead of the
// suite holding the run until its far larger limit. The watch lives as long as the process
// and is never torn down: a death test's child, forked while it waited, runs the exit
// handlers without the thread.
class TimeLimitPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit TimeLimitPerTest(std::chrono::seconds limit) : watch_(new Watch(limit)) {
        std::thread([watch = watch_] { watch->Run(); }).detach();
    }

private:
    struct Watch {
        explicit Watch(std::chrono::seconds l) : limit(l) {}
        void Run() {
            std::unique_lock lock(mutex);
            for (;;) {
                if (name.empty()) {
                    changed.wait(lock);
                } else if (changed.wait_until(lock, deadline) == std::cv_status::timeout && !name.empty() &&
                           std::chrono::steady_clock::now() >= deadline) {
                    std::fprintf(stderr, "%s ran past its limit of %lld s\n", name.c_str(),
                                 static_cast<long long>(limit.count()));
                    std::fflush(stderr);
                    std::_Exit(1);
                }
            }
        }
        const std::chrono::seconds limit;
        std::mutex mutex;
        std::condition_variable changed;
        std::string name;
        std::chrono::steady_clock::time_point deadline;
    };

    void OnTestStart(const ::testing::TestInfo& test) override {
        std::lock_guard lock(watch_->mutex);
        watch_->name = std::string(test.test_suite_name()) + "." + test.name();
        watch_->deadline = std::chrono::steady_clock::now() + watch_->limit;
        watch_->changed.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard lock(watch_->mutex);
        watch_->name.clear();
        watch_->changed.notify_all();
    }

    Watch* watch_;  // never freed (above); the thread keeps it reachable
};

// "--gear_test_time_limit=N" (seconds), which the test framework leaves in the arguments.
std::optional<std::chrono::seconds> TimeLimitArgument(int argc, char** argv) {
    static const char kFlag[] = "--gear_test_time_limit=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0)
            if (const long seconds = std::strtol(argv[i] + sizeof kFlag - 1, nullptr, 10); seconds > 0)
                return std::chrono::seconds(seconds);
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FolderPerTest);
    if (const auto limit = TimeLimitArgument(argc, argv))
        ::testing::UnitTest::GetInstance()->listeners().Append(new TimeLimitPerTest(*limit));
    plat::HeadlessPlatform platform;
    plat::SetCurrentPlatform(&platform);
    plat::HeadlessGlyphSource glyphs;
    plat::SetCurrentGlyphSource(&glyphs);
    GearSetClassRegistrar(GearRegisterFactories);
    const int result = RUN_ALL_TESTS();
    plat::SetCurrentGlyphSource(nullptr);
    plat::SetCurrentPlatform(nullptr);
    return result;
}
