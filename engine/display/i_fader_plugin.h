// IGFaderPlugin: one scene transition. The scene fader drives it through its phases:
// Begin with the frozen old picture at the first step, Prepare with the old picture and
// the first picture of the new scene two drawn frames later, Update every step after
// that (elapsed clamped to the duration), Draw for every drawn frame from the third on,
// End when the fade sprite leaves the tree. A transition composes each frame from the
// pictures it is handed and never keeps the target.
#pragma once
#include <cstdint>

#include "engine/base/object.h"
#include "engine/base/win_types.h"
#include "engine/image/i_bg.h"

struct IGFaderPlugin : IUnknown {
    // Handed on as the fade sprite's effector flags.
    virtual int32_t GetFlags() = 0;
    virtual void Begin(int ms, IGBg* from) = 0;
    virtual void Prepare(int ms, IGBg* from, IGBg* to) = 0;
    virtual void Update(int ms, int elapsed, IGBg* picture) = 0;
    virtual void End() = 0;
    // The whole transition frame into target, inside clip; picture is the new scene.
    virtual void Draw(IGBg* target, const RECT* clip, IGBg* picture) = 0;
};
