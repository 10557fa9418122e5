// A standing picture on the stage: the body of one costume as child 0 and, while the
// face has two or more frames, the current frame's patch as child 1 over it, switched
// on a blink schedule when the face set's option is "eye". The schedule's random
// lengths come from the engine's generator, drawn once per build.
#pragma once
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/registry/counter.h"
#include "engine/sprite/sprite.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/stx_file.h"

struct StxBlinkStep {
    int patch = 0;
    int duration = 0;  // ms; 0 ends the schedule
};

class GearStxSprite : public GearSprite {
public:
    GearStxSprite() = default;
    ~GearStxSprite() override = default;

    // E_FAIL for a file that was not opened; else takes the canvas as position and size.
    HRESULT SetFile(GearStxFile* file);
    // The costume and face's children; a set that cannot be read keeps what it held.
    // tint 0xRRGGBBAA (0: none) overlays the colour at the low byte's strength, on private
    // copies. Always 0.
    HRESULT Build(const char* cloth, int face, int reserved, unsigned tint);
    void Step() override;

    const StxLayerSet& GetSet() const { return set_; }
    const std::vector<StxBlinkStep>& GetBlink() const { return blink_; }
    GearSpriteBg* GetFaceSprite() { return face_.Get(); }
    GearSpriteBg* GetBodySprite() { return body_.Get(); }
    // The patch the schedule names at elapsed ms since the build (before mod of the count).
    int PatchAt(uint32_t elapsed) const;

private:
    void Tint(unsigned tint);

    ref_ptr<GearStxFile> file_;
    StxLayerSet set_;
    ref_ptr<GearSpriteBg> body_;
    ref_ptr<GearSpriteBg> face_;
    std::vector<StxBlinkStep> blink_;
    int cycle_ = 0;
    GearTimeCounter timer_;
};
