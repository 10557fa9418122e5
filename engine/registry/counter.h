// Time for animation and delays. GearCounter is the frame clock (IGCounter);
// GearTimeCounter is a cheap stopwatch that reads it.
#pragma once
#include <cstdint>

#include "engine/base/object.h"
#include "engine/registry/i_counter.h"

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
