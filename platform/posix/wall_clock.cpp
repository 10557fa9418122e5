/*
 * Reads the system's real-time clock as seconds, milliseconds and local time. It also keeps a
 * process-wide current clock that any other WallClock can replace, falling back to the system
 * clock while none is set.
 */
#include "platform/wall_clock.h"

#include <ctime>

namespace plat {

int64_t SystemWallClock::NowSeconds() const { return static_cast<int64_t>(std::time(nullptr)); }

int64_t SystemWallClock::NowMilliseconds() const {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

LocalTime SystemWallClock::Local() const {
    LocalTime local;
    ToLocalTime(static_cast<int64_t>(std::time(nullptr)), &local);
    return local;
}

namespace {
SystemWallClock g_systemWallClock;
WallClock* g_currentWallClock = nullptr;
}  // namespace

WallClock& CurrentWallClock() { return g_currentWallClock ? *g_currentWallClock : g_systemWallClock; }

// Returns the clock it replaces so the caller can restore it; passing null brings back the system
// clock.
WallClock* SetCurrentWallClock(WallClock* clock) {
    WallClock* previous = g_currentWallClock;
    g_currentWallClock = clock;
    return previous;
}

}  // namespace plat
