/*
 * Reference formulas for one channel's blend and for the soft-edged ramp are rebuilt here and
 * compared with the cross fade's level, ramp table, mask and drawn frames. Weights run from 0,
 * meaning the new picture, to 32640, meaning the old, and equal the level times 128. A rule
 * picture is tiled over the screen with its offset, or taken whole when it has the screen's size.
 * It is copied, optionally inverted, into a mask whose values index the ramp.
 */
#include <array>

#include "engine/codec/gear_alpha_map.h"
#include "engine/fader/sf_cross_fade.h"
#include "transition_fixture.h"

namespace {

// The blend of one channel and the ramp, as the transition defines them.
int Channel(int o, int n, int w) {
    // The weighted difference is doubled after the shift, so 32640 acts as almost one: old 200
    // over new 0 at 127 * 128 gives 2 * 49 = 98. The arithmetic shift floors negative values: old
    // 0 over new 255 at 32640 gives 255 - 256 = -1, which the clamp lifts to 0.
    const int v = n + 2 * (((o - n) * w) >> 16);
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

uint32_t Mixed(uint32_t o, uint32_t n, int w) {
    uint32_t out = 0;
    // All four bytes, alpha included, are blended the same way.
    for (int s = 0; s < 32; s += 8) out |= uint32_t(Channel(int(o >> s & 0xFF), int(n >> s & 0xFF), w)) << s;
    return out;
}

std::array<int, 256> RampOf(int level, int vague) {
    std::array<int, 256> ramp{};
    // e is where the edge sits for this level. Below f = e - vague the ramp holds the old picture,
    // then it steps down by g over vague entries, then it is 0. At level 255 and vague 64, e = 319
    // and f = 255, so entry 255 is ((65280 - 1020) >> 8) << 7 = 32128.
    const int e = ((level + 1) * (vague + 255)) >> 8;
    int f = e - vague, h = 65280;
    const int g = 65280 / vague;
    // When the soft part would begin below entry 0, h starts as far down as those cut-off entries
    // would have brought it.
    if (f < 0) {
        h = g * f + 65280;
        f = 0;
    }
    const int top = e < 256 ? e : 256;
    for (int k = 0; k < 256; ++k) {
        if (k < f)
            ramp[size_t(k)] = 32640;
        else if (k < top)
            ramp[size_t(k)] = ((h -= g) >> 8) << 7;
        else
            ramp[size_t(k)] = 0;
    }
    return ramp;
}

ref_ptr<IGAlphaMap> Rule(int w, int h) {
    ref_ptr<IGAlphaMap> map(new GearAlphaMap());
    map->Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) map->GetBits()[y * map->GetPitch() + x] = uint8_t((x * 4 + y) & 0xFF);
    return map;
}

class CrossFade : public Transition {};

TEST_F(CrossFade, PlainFadeFollowsTheLevelAtStartHalfAndEnd) {
    auto from = Old(), to = New();
    EXPECT_EQ(Channel(200, 0, 127 * 128), 98);
    EXPECT_EQ(Channel(255, 0, 32640), 254) << "full weight is the old picture within one step";
    for (int elapsed : {0, 500}) {
        ref_ptr<SfCrossFade> fade(new SfCrossFade(0));
        auto got = Frame(fade.Get(), 1000, elapsed, from.Get(), to.Get());
        const int level = elapsed == 0 ? 255 : 127;
        EXPECT_EQ(fade->Level(), level);
        auto want = Bg(800, 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                want->GetLineTable()[y][x] = Mixed(At(from.Get(), x, y), At(to.Get(), x, y), level * 128);
        EXPECT_TRUE(Same(got.Get(), want.Get())) << "at " << elapsed;
    }
    ref_ptr<SfCrossFade> fade(new SfCrossFade(4));
    EXPECT_TRUE(Same(Frame(fade.Get(), 1000, 1000, from.Get(), to.Get()).Get(), to.Get()));
}

TEST_F(CrossFade, RampSweepsFromTheBrightEndAndEndsAtZero) {
    ref_ptr<SfCrossFade> fade(new SfCrossFade(Rule(800, 600).Get(), 64, false, nullptr, 0));
    auto from = Old();
    fade->Begin(1000, from.Get());
    // Ready before the first update: the first frame shows the old picture.
    EXPECT_EQ(fade->Level(), 255);
    EXPECT_EQ(fade->Ramp()[254], 32640);
    EXPECT_EQ(fade->Ramp()[255], 32128);
    for (int elapsed : {1, 250, 500, 999}) {
        fade->Update(1000, elapsed, nullptr);
        const auto want = RampOf(fade->Level(), 64);
        for (int k = 0; k < 256; ++k) ASSERT_EQ(fade->Ramp()[size_t(k)], want[size_t(k)]) << elapsed << " " << k;
    }
    // At the end every ramp entry is 0 whatever the vague, so the new picture covers every pixel.
    for (int vague = 0; vague <= 255; ++vague) {
        ref_ptr<SfCrossFade> v(new SfCrossFade(Rule(8, 8).Get(), vague, false, nullptr, 0));
        v->Begin(100, from.Get());
        v->Update(100, 100, nullptr);
        for (int k = 0; k < 256; ++k) ASSERT_EQ(v->Ramp()[size_t(k)], 0) << "vague " << vague;
    }
    ref_ptr<SfCrossFade> zero(new SfCrossFade(Rule(8, 8).Get(), 0, false, nullptr, 0));
    zero->Begin(1000, from.Get());
    zero->Update(1000, 500, nullptr);
    const auto asOne = RampOf(zero->Level(), 1);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(zero->Ramp()[size_t(k)], asOne[size_t(k)]) << "a vague of 0 acts as 1";
}

TEST_F(CrossFade, SmallRuleIsTiledWithItsOffsetAndInvertedOnACopy) {
    auto rule = Rule(64, 64);
    const POINT offset{10, 0};
    for (bool invert : {false, true}) {
        ref_ptr<SfCrossFade> fade(new SfCrossFade(rule.Get(), 32, invert, &offset, 0));
        auto from = Old();
        fade->Begin(1000, from.Get());
        IGAlphaMap* mask = fade->Mask();
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(mask->GetSize()->cx, 800);
        ASSERT_EQ(mask->GetSize()->cy, 600);
        // With offset 10, x = 53 reads rule column 63 (value 252) and x = 54 wraps to column 0, so
        // (54, 7) reads 7.
        for (auto [x, y] : {std::pair{0, 0}, {53, 0}, {54, 7}, {799, 599}, {400, 130}}) {
            const int value = rule->GetBits()[((y % 64) * 64) + (x + 10) % 64];
            EXPECT_EQ(mask->GetBits()[y * mask->GetPitch() + x], invert ? 255 - value : value) << x << "," << y;
        }
    }
    EXPECT_EQ(rule->GetBits()[5], 20) << "the caller's rule is never changed";

    // A rule of the screen's size inverted: the dark pixels of the rule change first. It
    // is not tiled, so the offset moves nothing.
    auto same = Rule(800, 600);
    const POINT ignored{10, 3};
    ref_ptr<SfCrossFade> fade(new SfCrossFade(same.Get(), 1, true, &ignored, 0));
    auto from = Old(), to = New();
    fade->Begin(1000, from.Get());
    EXPECT_EQ(same->GetBits()[1], 4);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {795, 2}, {799, 599}}) {
        const int at = y * same->GetPitch() + x;
        EXPECT_EQ(fade->Mask()->GetBits()[y * fade->Mask()->GetPitch() + x], 255 - same->GetBits()[at]) << x << "," << y;
    }
    fade->Update(1000, 500, to.Get());
    auto got = DrawOnly(fade.Get(), to.Get());
    // Level 127, vague 1: mask values up to 127 still old, the rest new.
    EXPECT_EQ(At(got.Get(), 0, 0), Mixed(At(from.Get(), 0, 0), At(to.Get(), 0, 0), 0)) << "rule 0 -> mask 255: new";
    EXPECT_EQ(At(got.Get(), 63, 0), Mixed(At(from.Get(), 63, 0), At(to.Get(), 63, 0), 32640)) << "rule 252: old";
}

TEST_F(CrossFade, MaskedFrameAtHalfAndEnd) {
    auto from = Old(), to = New();
    auto rule = Rule(64, 64);
    const POINT offset{10, 0};
    ref_ptr<SfCrossFade> fade(new SfCrossFade(rule.Get(), 48, false, &offset, 4));
    auto got = Frame(fade.Get(), 1000, 500, from.Get(), to.Get());
    const auto ramp = RampOf(127, 48);
    auto want = Bg(800, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // The reference tiles the rule with its offset, without inverting, and looks the value
            // up in the ramp for level 127.
            const int m = rule->GetBits()[(y % 64) * 64 + (x + 10) % 64];
            want->GetLineTable()[y][x] = Mixed(At(from.Get(), x, y), At(to.Get(), x, y), ramp[size_t(m)]);
        }
    EXPECT_TRUE(Same(got.Get(), want.Get()));
    fade->Update(1000, 1000, to.Get());
    EXPECT_TRUE(Same(DrawOnly(fade.Get(), to.Get()).Get(), to.Get()));
}

}  // namespace
