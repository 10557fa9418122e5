// SfPanelFade: the old picture cut into square panels that, in the order of a pattern,
// turn, grow and fade away over the new picture. SfRotateFade: the old picture, the new
// one or both turn and zoom about the screen centre while the new one fades in.
// SfZoomFade: a camera move from one view of a picture to another, the new view's
// picture fading in over the old one's.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/fader/fader_pictures.h"

struct SfPanel {
    int cx = 0, cy = 0;  // centre on the screen
    int start = 0;       // ms
    uint8_t alpha = 255;
    POINT source[4]{};   // top-left, top-right, bottom-left, bottom-right on the canvas
    POINT dest[4]{};     // current corners on the screen, same order
};

class SfPanelFade final : public SfHoldFrom<GearUnknownImpl<IGFaderPlugin>> {
public:
    static constexpr int kPatternRows = 6;
    static constexpr int kPatternColumns = 8;

    // A type outside 0 to 7 uses pattern 0.
    explicit SfPanelFade(int type) : type_(type) {}

    void Begin(int ms, IGBg* from) override;
    void Update(int ms, int elapsed, IGBg* picture) override;
    void Draw(IGBg* target, const RECT* clip, IGBg* picture) override;

    // Rank of the panel in row r, column c of the pattern of type.
    static int Rank(int type, int r, int c);
    int Type() const { return type_; }
    int Side() const { return side_; }
    int AnimTime() const { return animTime_; }
    int Spread() const { return spread_; }
    IGBg* Canvas() { return canvas_.Get(); }
    const std::vector<SfPanel>& Panels() const { return panels_; }

private:
    int side_ = 0;
    int animTime_ = 0;
    int spread_ = 0;
    ref_ptr<IGBg> canvas_;
    std::vector<SfPanel> panels_;
    int type_;
};

enum SfRotateFlag : int {
    SF_ROTATE_NEW = 0x01,       // the new picture turns back from the full angle, 2x to 1x
    SF_ROTATE_OLD = 0x02,       // the old picture turns away, 1x to 2x
    SF_ROTATE_REVERSE = 0x04,   // both turn the other way
    SF_ROTATE_ZOOM_NEW = 0x10,  // a new picture that does not turn zooms from 2x to 1x
    SF_ROTATE_ZOOM_OLD = 0x20,  // an old picture that does not turn zooms from 1x to 2x
};

class SfRotateFade final : public SfHoldFrom<GearUnknownImpl<IGFaderPlugin>> {
public:
    // turns: the full angle in turns (0.5 is half a turn).
    SfRotateFade(int flags, float turns) : flags_(flags), turns_(turns) {}

    void Update(int ms, int elapsed, IGBg* picture) override;
    void Draw(IGBg* target, const RECT* clip, IGBg* picture) override;
    float Progress() const { return progress_; }
    int Flags() const { return flags_; }
    float Turns() const { return turns_; }

private:
    float progress_ = 0;
    int flags_;
    float turns_;
};

// One camera view: the offset of the picture's centre from the screen centre, its
// scale and its picture.
struct SfZoomView {
    int x = 0, y = 0;
    float zoomX = 1.0f, zoomY = 1.0f;
    ref_ptr<IGBg> image;
};

class SfZoomFade final : public SfHoldFrom<GearUnknownImpl<IGFaderPlugin>> {
public:
    // Both views are copied, their pictures held.
    SfZoomFade(const SfZoomView& oldView, const SfZoomView& newView, int time)
        : old_(oldView), new_(newView), time_(time) {}

    void Update(int ms, int elapsed, IGBg* picture) override;
    void Draw(IGBg* target, const RECT* clip, IGBg* picture) override;
    float Progress() const { return progress_; }
    const SfZoomView& OldView() const { return old_; }
    const SfZoomView& NewView() const { return new_; }

private:
    float progress_ = 0;
    SfZoomView old_;
    SfZoomView new_;
    // Kept as given; the pace comes from Update's times.
    [[maybe_unused]] int time_;
};
