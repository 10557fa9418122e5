/*
 * Checks the shading-off fade against reference pictures built with its own BoxBlur and BorderFill
 * steps and with plain blits. The fixture builds seeded noise pictures and the blur stack a fade
 * should hold: pictures 11 pixels larger than the source, with the source at 5,5. It also builds
 * the mixed stack of type 2, and draws a stack picture at -5,-5 as the fade does. The tests
 * compare the blur kernel pixel by pixel, each stack level, stack reuse across fades, the step,
 * mix and overlay values at chosen times, and the last frame of very short fades.
 */
#include "engine/fader/sf_shading_off_fade.h"
#include "transition_fixture.h"

namespace {

class ShadingOff : public Transition {
protected:
    static ref_ptr<IGBg> Noise(int w, int h, uint32_t seed) {
        auto bg = Bg(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Each pixel takes the next value of a linear congruential sequence, so every
                // byte, alpha included, is noise, and a seed always gives the same picture.
                seed = seed * 1664525u + 1013904223u;
                bg->GetLineTable()[y][x] = seed;
            }
        return bg;
    }
    // Three, eleven and nineteen passes of the whole framed picture, each pass followed
    // by a border fill, on pictures of its own.
    static std::vector<ref_ptr<IGBg>> PlainLevels(IGBg* picture) {
        // The frame has a margin of 5 pixels on the left and top and 6 on the right and bottom,
        // which BorderFill fills before each pass.
        const int w = picture->GetSize()->cx + 11, h = picture->GetSize()->cy + 11;
        auto a = Bg(w, h), b = Bg(w, h);
        a->Blt(picture, 5, 5, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
        std::vector<ref_ptr<IGBg>> levels;
        int done = 0;
        // done carries over between levels, so the passes are cumulative: 3, then 8 more, then 8
        // more. a and b swap after each pass, so a always holds the latest result.
        for (int passes : {3, 11, 19}) {
            for (; done < passes; ++done) {
                SfShadingOffFade::BorderFill(a.Get());
                SfShadingOffFade::BoxBlur(b.Get(), a.Get());
                std::swap(a, b);
            }
            SfShadingOffFade::BorderFill(a.Get());
            levels.push_back(Bg(w, h));
            // The level is copied into a picture of its own because a keeps being blurred for the
            // next level.
            levels.back()->Blt(a.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
        }
        return levels;
    }
    // The mixed levels of type 2 the same way: the old picture blurred once, twice more
    // and six times more, each level then mixed with the new picture's levels, deepest first.
    static std::vector<ref_ptr<IGBg>> PlainMixed(IGBg* from, IGBg* to) {
        // deep holds the new picture's levels after 3, 11 and 19 passes.
        std::vector<ref_ptr<IGBg>> deep = PlainLevels(to);
        const int w = from->GetSize()->cx + 11, h = from->GetSize()->cy + 11;
        auto a = Bg(w, h), b = Bg(w, h);
        a->Blt(from, 5, 5, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
        std::vector<ref_ptr<IGBg>> levels;
        for (int r = 0; r < 3; ++r) {
            // r + 1 passes for the first two levels and 6 for the last, so 1, 3 and 9 passes in
            // all.
            for (int pass = 0; pass < (r == 2 ? 6 : r + 1); ++pass) {
                SfShadingOffFade::BorderFill(a.Get());
                SfShadingOffFade::BoxBlur(b.Get(), a.Get());
                std::swap(a, b);
            }
            SfShadingOffFade::BorderFill(a.Get());
            // The mix lands in a itself, so later levels blur the mixed picture. Level 0 takes
            // deep[2] at 63, level 1 takes deep[1] at 127 and level 2 takes deep[0] at 191.
            a->Blt(deep[size_t(2 - r)].Get(), 0, 0, (r + 1) * 255 / 4, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
            levels.push_back(Bg(w, h));
            levels.back()->Blt(a.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
        }
        return levels;
    }
    // The stack picture drawn where the fade draws it.
    static ref_ptr<IGBg> Placed(IGBg* stacked, int w, int h) {
        auto bg = Bg(w, h);
        // Drawing at -5,-5 drops the margin, so the picture area of the stack lines up with a
        // target the size of the picture.
        bg->Blt(stacked, -5, -5, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
        return bg;
    }
};

TEST_F(ShadingOff, BoxBlurAveragesElevenByElevenAndLeavesTheBorder) {
    // An odd width too: the columns are summed two pixels at a time, the last one alone.
    for (SIZE size : {SIZE{37, 20}, SIZE{40, 31}}) {
        const int w = size.cx, h = size.cy;
        auto source = Noise(w, h, 7);
        auto blurred = Bg(w, h, 0xDEADBEEFu);
        SfShadingOffFade::BoxBlur(blurred.Get(), source.Get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Border pixels must keep the fill: BoxBlur writes x from 5 to w - 6 and y from 5
                // to h - 7, so for h = 31 the last row written is 24.
                if (x < 5 || x > w - 6 || y < 5 || y > h - 7) {
                    ASSERT_EQ(At(blurred.Get(), x, y), 0xDEADBEEFu) << x << "," << y;
                    continue;
                }
                uint32_t want = 0;
                // Each byte lane is summed over the 11x11 window and scaled by 541 / 65536, close
                // to 1/121. A window of 100s sums to 12100, and 12100 * 541 >> 16 = 99.
                for (int c = 0; c < 32; c += 8) {
                    uint32_t sum = 0;
                    for (int dy = -5; dy <= 5; ++dy)
                        for (int dx = -5; dx <= 5; ++dx) sum += At(source.Get(), x + dx, y + dy) >> c & 0xFF;
                    want |= ((sum * 541) >> 16) << c;
                }
                ASSERT_EQ(At(blurred.Get(), x, y), want) << w << "x" << h << " at " << x << "," << y;
            }
    }
    auto blurred = Bg(40, 31, 0xDEADBEEFu);
    SfShadingOffFade::BoxBlur(blurred.Get(), Noise(40, 31, 7).Get());
    // In this 40x31 picture, the left and top border come from column and row 5, the right border
    // from column 33 and the bottom border from row 24.
    SfShadingOffFade::BorderFill(blurred.Get());
    EXPECT_EQ(At(blurred.Get(), 0, 0), At(blurred.Get(), 5, 5));
    EXPECT_EQ(At(blurred.Get(), 39, 0), At(blurred.Get(), 33, 5));
    EXPECT_EQ(At(blurred.Get(), 39, 30), At(blurred.Get(), 33, 24));
    EXPECT_EQ(At(blurred.Get(), 12, 27), At(blurred.Get(), 12, 24));
    EXPECT_EQ(At(blurred.Get(), 36, 12), At(blurred.Get(), 33, 12));
    EXPECT_EQ(At(blurred.Get(), 2, 12), At(blurred.Get(), 5, 12));
}

TEST_F(ShadingOff, StackHoldsThreeBlursOfGrowingDepth) {
    auto picture = Noise(60, 90, 3);
    auto stack = SfShadingOffFade::BlurStack(picture.Get());
    ASSERT_EQ(stack.size(), 3u);
    // Each level is 11 pixels larger in both directions: 60x90 becomes 71x101.
    EXPECT_EQ(stack[0]->GetSize()->cx, 71);
    EXPECT_EQ(stack[0]->GetSize()->cy, 101);
    auto want = PlainLevels(picture.Get());
    for (size_t level = 0; level < 3; ++level) EXPECT_TRUE(Same(stack[level].Get(), want[level].Get())) << level;
    // Deeper blurs flatten the noise: the spread of a row shrinks.
    auto spread = [](IGBg* bg) {
        int lo = 255, hi = 0;
        // Columns 5 to 64 are the picture's own area inside the margin, and only the green byte of
        // row 25 is measured.
        for (int x = 5; x < 65; ++x) {
            const int v = int(At(bg, x, 25) >> 8 & 0xFF);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return hi - lo;
    };
    EXPECT_GT(spread(stack[0].Get()), spread(stack[1].Get()));
    EXPECT_GT(spread(stack[1].Get()), spread(stack[2].Get()));
}

// Stack pictures go on from one fade to the next: the next fade's stack is rewritten
// whole, and a picture that someone still holds is left alone.
TEST_F(ShadingOff, StackPicturesKeptBetweenFadesComeBackRewrittenOnlyWhenFree) {
    auto first = Noise(60, 40, 1), second = Noise(60, 40, 2);
    ref_ptr<SfShadingOffFade> a(new SfShadingOffFade(0, 0));
    // The same picture is both old and new, so only the stack matters here.
    a->Prepare(999, first.Get(), first.Get());
    ASSERT_EQ(a->Stack().size(), 3u);
    // Copying a level out of the stack gives held a reference that outlives End.
    ref_ptr<IGBg> held = std::vector<ref_ptr<IGBg>>(a->Stack())[1];
    const std::vector<uint32_t> heldPixels = Pixels(held.Get());
    a->End();
    // The second round builds its stack after the first round's fade has gone out of scope.
    for (int round = 0; round < 2; ++round) {
        ref_ptr<SfShadingOffFade> b(new SfShadingOffFade(0, 0));
        b->Prepare(999, second.Get(), second.Get());
        std::vector<ref_ptr<IGBg>> stack = b->Stack();
        ASSERT_EQ(stack.size(), 3u);
        auto want = PlainLevels(second.Get());
        for (size_t level = 0; level < 3; ++level)
            EXPECT_TRUE(Same(stack[level].Get(), want[level].Get())) << round << " " << level;
        // held must keep the pixels it had before End, whatever the later fades wrote.
        EXPECT_EQ(Pixels(held.Get()), heldPixels);
    }
}

TEST_F(ShadingOff, MixedStackEqualsPlainPassesAndMixes) {
    auto from = Noise(70, 45, 4), to = Noise(70, 45, 5);
    ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(2, 0));
    fade->Prepare(999, from.Get(), to.Get());
    std::vector<ref_ptr<IGBg>> stack = fade->Stack();
    ASSERT_EQ(stack.size(), 3u);
    auto want = PlainMixed(from.Get(), to.Get());
    for (size_t level = 0; level < 3; ++level) EXPECT_TRUE(Same(stack[level].Get(), want[level].Get())) << level;
}

TEST_F(ShadingOff, FramesAtTheStartHalfAndEnd) {
    auto from = Old(120, 90), to = New(120, 90);
    for (int type : {0, 1}) {
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(type, 0));
        auto start = Frame(fade.Get(), 999, 0, from.Get(), to.Get());
        if (type == 0) {
            EXPECT_EQ(fade->Step(), 0);
            EXPECT_EQ(fade->Overlay(), 0);
            EXPECT_TRUE(Same(start.Get(), from.Get())) << "the old picture unchanged";
        } else {
            EXPECT_TRUE(Same(start.Get(), from.Get())) << "the old picture fully over the blurred new one";
        }
        fade->Update(999, 999, to.Get());
        // At the full time, types 0 and 1 both reach step 3 with the overlay at 255, and the frame
        // is the new picture alone.
        EXPECT_EQ(fade->Step(), 3);
        EXPECT_EQ(fade->Overlay(), 255);
        EXPECT_TRUE(Same(DrawOnly(fade.Get(), to.Get()).Get(), to.Get())) << "type " << type;
    }
    // Type 0 at one half: e = trunc(1000 (1 - cos(pi/4))) = 292, c = 333: step 0.
    ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(0, 0));
    auto half = Frame(fade.Get(), 1000, 500, from.Get(), to.Get());
    EXPECT_EQ(fade->Step(), 0);
    // In integer division, 292 * 255 / 333 = 223.
    EXPECT_EQ(fade->Mix(), 292 * 255 / 333);
    EXPECT_EQ(fade->Overlay(), 127);
    auto want = Bg(120, 90);
    want->Blt(from.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    // The reference draws the old picture, then the first stack level at the mix, then the new
    // picture at half opacity, in that order.
    want->Blt(fade->Stack()[0].Peek(), -5, -5, fade->Mix(), nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    want->Blt(to.Get(), 0, 0, 127, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    EXPECT_TRUE(Same(half.Get(), want.Get()));
}

TEST_F(ShadingOff, MixedStackAtOneHalfShowsItsMiddlePicture) {
    auto from = Old(80, 60), to = New(80, 60);
    ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(2, 0));
    auto half = Frame(fade.Get(), 1000, 500, from.Get(), to.Get());
    // At one half, type 2 is on step 2 with no mix, so the frame is the middle stack level alone,
    // placed back at -5,-5.
    EXPECT_EQ(fade->Step(), 2);
    EXPECT_EQ(fade->Mix(), 0);
    ASSERT_EQ(fade->Stack().size(), 3u);
    EXPECT_TRUE(Same(half.Get(), Placed(fade->Stack()[1].Peek(), 80, 60).Get()));
    fade->Update(1000, 1000, to.Get());
    // Type 2 ends on step 4, one step past the last step of types 0 and 1.
    EXPECT_EQ(fade->Step(), 4);
    EXPECT_TRUE(Same(DrawOnly(fade.Get(), to.Get()).Get(), to.Get()));
    fade->End();
    EXPECT_TRUE(fade->Stack().empty());
}

TEST_F(ShadingOff, VeryShortFadesShowTheNewPictureWithoutDividingByZero) {
    auto from = Old(40, 30), to = New(40, 30);
    for (int type : {0, 1, 2}) {
        // Durations of 0 to 5 ms are tried at every elapsed time up to them; a duration of 0 makes
        // the first frame also the last.
        for (int ms : {0, 1, 2, 3, 5}) {
            ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(type, 0));
            for (int elapsed = 0; elapsed <= ms; ++elapsed) {
                auto got = Frame(fade.Get(), ms, elapsed, from.Get(), to.Get());
                ASSERT_LE(fade->Step(), type == 2 ? 4 : 3) << "the step stays inside the stack";
                if (elapsed == ms) {
                    EXPECT_TRUE(Same(got.Get(), to.Get())) << type << " " << ms;
                }
            }
        }
    }
}

}  // namespace
