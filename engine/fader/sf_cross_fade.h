// SfCrossFade: blends the frozen old picture into the new one, evenly or through a rule
// map whose grey levels give the order in which pixels change over (dark pixels last),
// with a soft edge of `vague` levels.
#pragma once
#include <array>
#include <cstdint>

#include "engine/base/ref_ptr.h"
#include "engine/codec/alpha_map.h"
#include "engine/display/i_fader_plugin.h"

class SfCrossFade final : public GearUnknownImpl<IGFaderPlugin> {
public:
    // Full weight of the old picture in the ramp.
    static constexpr int16_t kFullWeight = 32640;

    explicit SfCrossFade(int curve);
    // A rule map (a reference is added); offset anchors its tiling (null: 0, 0).
    SfCrossFade(IGAlphaMap* rule, int vague, bool invert, const POINT* offset, int curve);
    // The rule made from a picture's grey levels.
    SfCrossFade(IGBg* ruleImage, int vague, bool invert, const POINT* offset, int curve);

    int32_t GetFlags() override { return 0xE001; }
    void Begin(int ms, IGBg* from) override;
    void Prepare(int, IGBg*, IGBg*) override {}
    void Update(int ms, int elapsed, IGBg* picture) override;
    void End() override { from_.Release(); }
    void Draw(IGBg* target, const RECT* clip, IGBg* picture) override;
    void DrawPlain(IGBg* target, const RECT* clip, IGBg* picture);
    void DrawMasked(IGBg* target, const RECT* clip, IGBg* picture);

    uint8_t Level() const { return level_; }
    const std::array<int16_t, 256>& Ramp() const { return ramp_; }
    IGAlphaMap* Mask() { return mask_.Get(); }
    IGAlphaMap* Rule() { return rule_.Get(); }
    int Curve() const { return curve_; }
    int Vague() const { return vague_; }
    bool Inverted() const { return invert_; }
    // One channel: old o over new n at weight w.
    static int Blend(int o, int n, int w) {
        const int t = ((o - n) * w) >> 16;
        const int v = n + 2 * t;
        return v < 0 ? 0 : v > 255 ? 255 : v;
    }

private:
    void SetLevel(uint8_t level);
    void BuildRamp();

    int curve_;
    uint8_t level_ = 255;
    ref_ptr<IGBg> from_;
    ref_ptr<IGAlphaMap> mask_;
    ref_ptr<IGAlphaMap> rule_;
    POINT offset_{0, 0};
    std::array<int16_t, 256> ramp_{};
    uint8_t vague_ = 1;
    bool invert_ = false;
};
