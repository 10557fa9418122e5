// The title screen's parts: the background with its flat cover, the logo, the edition
// logo, the standing picture and the five buttons with their manager. Each part is a
// sprite under the root job that animates one picture sprite from a time counter in
// three phases (waiting, entering, shown); SetEntrance schedules the entrance with a
// duration and a delay. A button zooms in from twice its size, and the focused one
// carries a highlight that slides in from the left and out again when the focus leaves.
//
// Main thread only; everything moves in the frame step.
#pragma once
#include <array>

#include "engine/base/ref_ptr.h"
#include "engine/image/i_bg.h"
#include "engine/registry/counter.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/widget/sprite_parts.h"
#include "engine/widget/ui_button.h"

// The two curves of the entrances, in single precision, results truncated by the callers.
// 255 at or after duration, 0 before 0, linear between.
int TitleLinearFade(int duration, int time);
// b at or after duration, a before 0; between, k = 1 - ((t - D) / D)^2 mixes a into b.
float TitleEaseOut(float a, float b, int duration, int time);

enum TITLE_PART_PHASE : int32_t {
    TITLE_PART_WAITING = 0,
    TITLE_PART_ENTERING = 1,
    TITLE_PART_SHOWN = 2,
};

class TitleParts : public GearSprite {
public:
    // Without a picture (the button manager).
    TitleParts();
    // The picture goes on a picture sprite under child key 0.
    explicit TitleParts(IGBg* picture);

    void Step() override;
    void SetClipRect(const RECT* clip) override;

    // Entering from now: transparent for delay ms, then over duration ms.
    virtual void SetEntrance(int duration, int delay);
    // The base position from the layout picture's layer entry.
    virtual void SetPosFromLayout(IGBg* layout, const char* layer, int index);
    virtual void SetPos(int x, int y);
    virtual void ResetFrameState();
    virtual void ApplyFrameState();
    virtual void OnWait() {}
    virtual void OnEnter() {}
    virtual void OnShown() {}

    GearSpriteBg* Picture() { return picture_.Get(); }
    GearTimeCounter& Counter() { return counter_; }
    int BaseX() const { return baseX_; }
    int BaseY() const { return baseY_; }

protected:
    // A picture sprite under the given child key.
    TitleParts(IGBg* picture, int key);

    // Rebuilt every frame, then given to the picture.
    bool visible_ = false;
    int x_ = 0, y_ = 0;
    uint8_t alpha_ = 255;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    float rotation_ = 0.0f;

    ref_ptr<GearSpriteBg> picture_;
    int baseX_ = 0, baseY_ = 0;
    GearTimeCounter counter_;
    int duration_ = 0;
    // The counter read at the start of the frame.
    int time_ = 0;
    int phase_ = 0;
};

// The title picture under a flat cover that fades away over the entrance.
class TitleBg final : public TitleParts {
public:
    static constexpr uint32_t kCoverColour = 0xFFF0E6FFu;

    TitleBg();
    void Step() override;
    GearSpriteBox* Cover() { return cover_.Get(); }

private:
    ref_ptr<GearSpriteBox> cover_;
};

// The title logo: zooms down from three times its size while fading in.
class TitleLogo final : public TitleParts {
public:
    TitleLogo();
    void Step() override;
};

// The edition logo over the picture it is given, cut to its 141 x 60 corner.
class TrialLogo final : public TitleParts {
public:
    explicit TrialLogo(IGBg* picture);
    void Step() override;
};

// The standing picture: rises into place with an ease-out while fading in along a sine
// curve over the first 60 % of the entrance; shown again, it only fades in.
class TitleStand final : public TitleParts {
public:
    static constexpr int kRise = 300;

    explicit TitleStand(bool again);
    void OnEnter() override;

private:
    int startOffset_;
};

class AvgTitleButton;

// The five buttons, index 0 to 4; button i starts its zoom i / 5 of the entrance after
// the first.
class TitleButtonManager final : public TitleParts {
public:
    static constexpr int kButtons = 5;

    TitleButtonManager();
    void Step() override;

    // The first button, in index order, that is on; -1 when none is.
    int GetDecided();
    void ResetButtons(bool on);
    AvgTitleButton* Button(int index) { return buttons_[index].Get(); }

    // Place of button 0 and the step to the next; the title sets them.
    int x0 = 0, y0 = 0, dx = 0, dy = 0;

private:
    std::array<ref_ptr<AvgTitleButton>, kButtons> buttons_;
};

enum TITLE_BUTTON_PHASE : int32_t {
    TITLE_BUTTON_ZOOMING = 0,
    TITLE_BUTTON_SHOWN = 1,
    TITLE_BUTTON_HIDDEN = 2,
};

enum TITLE_HIGHLIGHT_PHASE : int32_t {
    TITLE_HIGHLIGHT_IN = 0,
    TITLE_HIGHLIGHT_OUT = 2,
};

class AvgTitleButton final : public GearBasicButton {
public:
    static constexpr int kZoomMs = 800;
    static constexpr int kSlideInMs = 250;
    static constexpr int kSlideOutMs = 450;
    static constexpr int kSlideOutOffset = -40;

    explicit AvgTitleButton(int index);

    void Step() override;
    void UpdateAppearance() override;

    int Index() const { return index_; }
    GearTimeCounter& EntranceCounter() { return entrance_; }
    GearTimeCounter& HighlightCounter() { return highlightCounter_; }
    GearSpriteBg* Highlight() { return highlight_.Get(); }

private:
    int index_;
    GearTimeCounter entrance_;
    ref_ptr<GearSpriteBg> highlight_;
    GearTimeCounter highlightCounter_;
    // Where the current highlight phase started from.
    uint8_t highlightAlpha_ = 0;
    int highlightOffset_ = 0;
};
