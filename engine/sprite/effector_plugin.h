// IGEffectorPlugin: what a sprite effector hands its drawing to. It gets the picture of
// the target the tree was being drawn into when the walk met the effector, and says each
// frame whether the effect goes on.
#pragma once
#include <cstdint>

#include "engine/base/object.h"
#include "engine/base/win_types.h"

class GearSpriteEffector;
struct IGBg;

enum GEAR_EFFECTOR_FLAG : int32_t {
    GEAR_EFFECTOR_PAINT = 0x1,          // the effector paints
    GEAR_EFFECTOR_REDRAW_ALL = 0x1000,  // the whole own target is redrawn every frame
    GEAR_EFFECTOR_KEEP_DIRTY = 0x2000,  // the own target's dirty areas survive the frame
    GEAR_EFFECTOR_FOLLOW = 0x4000,      // the enclosing target's dirty areas are redrawn here too
    GEAR_EFFECTOR_REDRAW_FIRST = 0x8000,  // the whole own target is redrawn after attaching
};

struct IGEffectorPlugin : IUnknown {
    virtual int32_t GetFlags() = 0;
    // The effector entered the tree.
    virtual void Attach(GearSpriteEffector* effector) = 0;
    // The effector leaves the tree.
    virtual void Stop() = 0;
    // Once a frame with the picture below the effector; false ends the effect.
    virtual bool Step(IGBg* picture) = 0;
    virtual void BeginDraw(IGBg* own, IGBg* output) = 0;
    // Draws one dirty rectangle of target from picture (the output target's).
    virtual void Draw(IGBg* target, const RECT* rect, IGBg* picture) = 0;
};
