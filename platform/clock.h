// One millisecond clock for the whole program. Real time while playing,
// virtual time in tests, so timing rules can be checked exactly without sleeping.
#pragma once
#include <cstdint>

namespace plat {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps at 2^32 like a tick count.
    virtual uint32_t NowMs() const = 0;
    // Microseconds for fine measures; a clock of milliseconds only reads them as such.
    virtual uint64_t NowUs() const { return uint64_t(NowMs()) * 1000u; }
};

// Monotonic system time.
class SystemClock final : public Clock {
public:
    uint32_t NowMs() const override;
    uint64_t NowUs() const override;
};

// Time moves only when told to.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint32_t start = 0) : now_(start) {}
    uint32_t NowMs() const override { return now_; }
    void Advance(uint32_t ms) { now_ += ms; }
    void Set(uint32_t ms) { now_ = ms; }

private:
    uint32_t now_;
};

// The clock the engine reads; the system clock unless a test installed another.
Clock& CurrentClock();
// Installs a clock (borrowed; null goes back to the system clock). Returns the previous one.
Clock* SetCurrentClock(Clock* clock);

// Installs a virtual clock for the life of the scope.
class ScopedVirtualClock {
public:
    explicit ScopedVirtualClock(uint32_t start = 0) : clock_(start), previous_(SetCurrentClock(&clock_)) {}
    ~ScopedVirtualClock() { SetCurrentClock(previous_); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
    VirtualClock& clock() { return clock_; }

private:
    VirtualClock clock_;
    Clock* previous_;
};

}  // namespace plat
