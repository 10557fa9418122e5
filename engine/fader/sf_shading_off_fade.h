// SfShadingOffFade: the transition through focus. Type 0 blurs the old picture away
// under the new one fading in; type 1 brings the new picture into focus under the old
// one fading out; type 2 passes through pictures that mix the blurred old picture with
// the blurred new one. The blurred pictures are built once, in Prepare.
#pragma once
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/display/i_fader_plugin.h"

class SfShadingOffFade final : public GearUnknownImpl<IGFaderPlugin> {
public:
    // Stack pictures are this much larger than the screen and drawn at (-5, -5).
    static constexpr int kMargin = 11;

    SfShadingOffFade(int type, int flush) : flush_(flush), type_(type) {}
    // Hands the stack pictures on to the next fade, as End does.
    ~SfShadingOffFade() override { End(); }

    int32_t GetFlags() override { return 0x3001; }
    void Begin(int, IGBg*) override {}
    void Prepare(int ms, IGBg* from, IGBg* to) override;
    void Update(int ms, int elapsed, IGBg* picture) override;
    void End() override;
    void Draw(IGBg* target, const RECT* clip, IGBg* picture) override;

    int Type() const { return type_; }
    int Flush() const { return flush_; }
    int Step() const { return step_; }
    int Mix() const { return mix_; }
    int Overlay() const { return overlay_; }
    const std::vector<ref_ptr<IGBg>>& Stack() const { return stack_; }

    // The 11 x 11 box blur of source into destination (same size), one pass as written:
    // the pixels from (5, 5) to (W - 6, H - 7); the border around them is not written.
    static void BoxBlur(IGBg* destination, IGBg* source);
    // Stretches the outermost kept pixels over that border.
    static void BorderFill(IGBg* picture);
    // The three ever more blurred pictures (3, 11 and 19 passes) of a screen picture.
    static std::vector<ref_ptr<IGBg>> BlurStack(IGBg* picture);

private:
    void BuildMixed(IGBg* from, IGBg* to);

    ref_ptr<IGBg> from_;
    std::vector<ref_ptr<IGBg>> stack_;
    int flush_;
    int type_;
    int step_ = 0;
    int mix_ = 0;
    int overlay_ = 0;
};
