// The frame clock: milliseconds counted on plat::CurrentClock() (so tests drive it with
// a virtual clock). The application makes one (CLSID_GearCounter), publishes it once
// under IID_IGCounter and advances it once a frame; stopwatches read it.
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
