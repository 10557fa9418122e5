// Time for animation and delays. GearCounter is the frame clock that the application
// publishes once (under IID_IGCounter) and advances once a frame; GearTimeCounter is a
// cheap stopwatch that reads it. Both run on plat::CurrentClock(), so tests drive them
// with a virtual clock.
#pragma once
#include <cstdint>

#include "engine/base/object.h"

inline constexpr GUID CLSID_GearCounter = MakeGUID("{BD0A6D6D-AAEE-413F-8653-865D6DE5D461}");

inline constexpr GUID IID_IGCounter = MakeGUID("{1DDAD520-4295-4A58-9A2F-D17803209C3D}");

struct IGCounter : IUnknown {
    // Total = time; the next Update yields 0.
    virtual void Reset(int32_t time) = 0;
    // Milliseconds counted so far.
    virtual int32_t GetTime() = 0;
    // Milliseconds the last Update added.
    virtual int32_t GetDelta() = 0;
    // While paused, time passes uncounted: it is dropped, not caught up later.
    virtual void SetPause(bool paused) = 0;
    virtual bool IsPaused() = 0;
    // Adds the time since the last Update and answers it.
    virtual int32_t Update() = 0;
};

class GearCounter final : public GearUnknownImpl<IGCounter> {
public:
    void Reset(int32_t time) override;
    int32_t GetTime() override { return total_; }
    int32_t GetDelta() override { return delta_; }
    void SetPause(bool paused) override { paused_ = paused; }
    bool IsPaused() override { return paused_; }
    int32_t Update() override;

private:
    bool firstTick_ = true;
    int32_t total_ = 0;
    int32_t delta_ = 0;
    bool paused_ = false;
    uint32_t lastReading_ = 0;
};

// A stopwatch on the published frame clock (borrowed: the clock outlives every user).
// It moves in frame-clock steps and follows the clock's pause. Made while no clock is
// published, it reports that once and then always reads 0.
class GearTimeCounter : public GearObject {
public:
    GearTimeCounter();

    int32_t GetPhase() const { return phase_; }
    // Elapsed milliseconds since the last Set.
    int32_t GetTime();
    // Restarts at time with the given phase (the owner's step number).
    void Set(int32_t time, int32_t phase);

private:
    int32_t phase_ = 0;
    int32_t elapsed_ = 0;
    int32_t lastBase_ = 0;
    bool paused_ = false;
    IGCounter* base_ = nullptr;
};
