// The calendar: the local date and time that names save files and screenshots, and
// seconds since 1970 for their stamps. The system's clock while playing; tests install
// a fixed one, so names made "within one second" are exact and nothing sleeps.
#pragma once
#include <cstdint>

#include "platform/local_time.h"

namespace plat {

class WallClock {
public:
    virtual ~WallClock() = default;
    // Seconds since 1970-01-01 UTC.
    virtual int64_t NowSeconds() const = 0;
    // Milliseconds since 1970-01-01 UTC.
    virtual int64_t NowMilliseconds() const = 0;
    virtual LocalTime Local() const = 0;
};

// The system's time in the user's time zone.
class SystemWallClock final : public WallClock {
public:
    int64_t NowSeconds() const override;
    int64_t NowMilliseconds() const override;
    LocalTime Local() const override;
};

// Stands still until told; counts how often the local time was asked for.
class FixedWallClock final : public WallClock {
public:
    FixedWallClock(const LocalTime& local, int64_t seconds) : local_(local), seconds_(seconds) {}
    int64_t NowSeconds() const override { return seconds_; }
    int64_t NowMilliseconds() const override { return seconds_ * 1000 + milliseconds_; }
    LocalTime Local() const override {
        ++localReads_;
        return local_;
    }
    void Set(const LocalTime& local, int64_t seconds) {
        local_ = local;
        seconds_ = seconds;
        milliseconds_ = 0;
    }
    // The part of a second past NowSeconds (0 to 999).
    void SetMilliseconds(int milliseconds) { milliseconds_ = milliseconds; }
    int localReads() const { return localReads_; }

private:
    LocalTime local_;
    int64_t seconds_;
    int milliseconds_ = 0;
    mutable int localReads_ = 0;
};

// The calendar the engine reads; the system's unless a test installed another.
WallClock& CurrentWallClock();
// Installs a calendar (borrowed; null goes back to the system's). Returns the previous one.
WallClock* SetCurrentWallClock(WallClock* clock);

class ScopedFixedWallClock {
public:
    ScopedFixedWallClock(const LocalTime& local, int64_t seconds)
        : clock_(local, seconds), previous_(SetCurrentWallClock(&clock_)) {}
    ~ScopedFixedWallClock() { SetCurrentWallClock(previous_); }
    ScopedFixedWallClock(const ScopedFixedWallClock&) = delete;
    ScopedFixedWallClock& operator=(const ScopedFixedWallClock&) = delete;
    FixedWallClock& clock() { return clock_; }

private:
    FixedWallClock clock_;
    WallClock* previous_;
};

}  // namespace plat
