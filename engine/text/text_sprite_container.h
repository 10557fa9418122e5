// GearTextSpriteContainer: the job behind one character of a text sprite. It makes the
// character's glyph images lazily, the first frame it runs, and shows them through image
// sprites that are children of the text sprite itself (front glyphs with key + 2, back
// glyphs with key + 1, so every back glyph lies beneath every front glyph); every frame
// that changed them it mirrors its own visibility, position and alpha onto them. It paints
// nothing itself.
#pragma once
#include <cstdint>

#include "engine/base/counted_ptr.h"
#include "engine/image/bg.h"
#include "engine/sprite/sprite.h"
#include "engine/sprite/sprite_bg.h"

class GearTextSprite;
struct GearTextRun;

class GearTextSpriteContainer : public GearSprite {
public:
    // The owner is borrowed: it holds the run that holds this container.
    explicit GearTextSpriteContainer(GearTextSprite* owner);

    // The run is borrowed; a new run is realized anew at the next step.
    virtual void SetRun(GearTextRun* run);
    virtual void SetRect(const int rect[4]);
    virtual const int* GetRect() { return rect_; }
    // The character's opacity and visibility, set by the timed display and mirrored onto
    // its glyphs; a change tells the owner, whose step stops looking once all is shown.
    void SetAlpha(uint8_t alpha) override;
    void SetVisible(bool visible) override;
    uint8_t GetAlpha() override { return alpha_; }
    virtual GearSprite* GetFrontSprite() { return front_.Get(); }
    virtual GearSprite* GetBackSprite() { return back_.Get(); }
    IGBg* GetFrontImage() { return frontImage_.Get(); }
    virtual void Realize();
    // Takes both glyph sprites out of the tree and lets the images go.
    virtual void Unrealize();

    void OnAttach() override;
    void Step() override;
    // Once its glyphs are made it follows its own setters.
    GearFrameDue FrameDue() override {
        return GearIsExactly<GearTextSpriteContainer>(this) && front_.Get() ? GearFrameDue::None()
                                                                            : GearFrameDue::EveryFrame();
    }

private:
    // The glyphs must show the container's state again at the next step.
    void Unmirror();

    // The glyphs show the container's visibility, alpha and place, which change only through
    // its setters: a still page's containers then read none of their own state, nor their
    // glyphs (a frame after a rest pays for every line of memory it reads). Made glyphs have
    // had nothing put on them.
    bool mirrored_ = false;
    uint8_t alpha_ = 0;
    int rect_[4] = {0, 0, 0, 0};
    GearTextRun* run_ = nullptr;
    GearCountedPtr<GearSpriteBg> front_;
    GearCountedPtr<IGBg> frontImage_;
    GearCountedPtr<GearSpriteBg> back_;
    GearCountedPtr<IGBg> backImage_;
    GearTextSprite* owner_;
};
