/*
 * Reads steady, monotonic time in milliseconds and microseconds. CurrentClock returns a
 * replacement clock while one is set, and otherwise falls back to the system clock.
 */
#include "platform/clock.h"

#include <chrono>

namespace plat {

uint32_t SystemClock::NowMs() const {
    using namespace std::chrono;
    // Truncated to 32 bits, the millisecond count wraps about every 49.7 days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t SystemClock::NowUs() const {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace {
SystemClock g_systemClock;
Clock* g_current = nullptr;
}  // namespace

Clock& CurrentClock() { return g_current ? *g_current : g_systemClock; }

Clock* SetCurrentClock(Clock* clock) {
    Clock* previous = g_current;
    g_current = clock;
    return previous;
}

}  // namespace plat
