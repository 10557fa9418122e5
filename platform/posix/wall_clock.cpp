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
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    LocalTime local;
    if (!::localtime_r(&now, &parts)) return local;
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    return local;
}

namespace {
SystemWallClock g_systemWallClock;
WallClock* g_currentWallClock = nullptr;
}  // namespace

WallClock& CurrentWallClock() { return g_currentWallClock ? *g_currentWallClock : g_systemWallClock; }

WallClock* SetCurrentWallClock(WallClock* clock) {
    WallClock* previous = g_currentWallClock;
    g_currentWallClock = clock;
    return previous;
}

}  // namespace plat
