// The row form of the smooth blit against its per-pixel form: every kernel,
// over stretches, shrinks, mirrors, clips, offsets and widths that leave
// tails of every length, on random pictures with alpha runs at both ends.
#include <random>

#include "engine/image/bg_kernels.h"
#include "image_fixture.h"

namespace {

class SmoothRows : public ImageTest {
protected:
    std::mt19937 rng{515};
    uint32_t Rnd(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); }

    ref_ptr<IGBg> RandomBg(int w, int h, bool alpha) {
        ref_ptr<IGBg> bg = MakeBg(w, h, alpha);
        const uint32_t alphas[] = {0, 1, 127, 128, 254, 255};
        for (int i = 0; i < w * h; ++i) {
            uint32_t a = Rnd(0, 1) ? alphas[Rnd(0, 5)] : Rnd(0, 255);
            // Extreme colours reach the clamps of every interpolation.
            uint32_t rgb = Rnd(0, 2) ? Rnd(0, 0xFFFFFF) : (Rnd(0, 1) ? 0xFFFFFFu : 0u);
            bg->GetBits()[i] = a << 24 | rgb;
        }
        return bg;
    }
};

struct SmoothCase {
    int sw, sh;          // source picture
    RECT sourceRect;     // empty: the whole source
    int x, y;
    SIZE size;           // cx 0: no size given
    RECT clip;           // empty: no clip
};

TEST_F(SmoothRows, MatchThePerPixelFormOnEveryKernel) {
    const SmoothCase cases[] = {
        {8, 6, {}, 0, 0, {16, 12}, {}},                      // 2x stretch
        {7, 5, {}, 1, 2, {23, 17}, {}},                      // odd stretch, tails of 3
        {13, 9, {}, 0, 0, {5, 4}, {}},                       // shrink
        {40, 30, {}, -3, -2, {17, 11}, {}},                  // strong shrink, off the left and top
        {9, 7, {}, 20, 0, {-18, 14}, {}},                    // mirrored across
        {9, 7, {}, 0, 19, {18, -14}, {}},                    // mirrored down
        {9, 7, {}, 22, 17, {-21, -15}, {}},                  // both mirrored
        {10, 10, {2, 3, 7, 9}, 1, 1, {19, 13}, {}},          // part of the source
        {10, 10, {7, 9, 2, 3}, 0, 0, {14, 10}, {}},          // reversed source rectangle
        {6, 6, {}, -5, -4, {30, 29}, {2, 3, 21, 18}},        // clipped on every side
        {5, 1, {}, 0, 0, {22, 6}, {}},                       // a single source row
        {1, 5, {}, 0, 0, {3, 11}, {}},                       // a single source column
        {16, 16, {}, 0, 0, {0, 0}, {}},                      // no size: the destination's
        {11, 8, {}, 3, 1, {26, 19}, {4, 0, 9, 40}},          // narrow clip: widths below four
        {12, 12, {0, 0, 20, 20}, 0, 0, {25, 25}, {}},        // source rectangle beyond the picture
    };
    int index = 0;
    for (const SmoothCase& c : cases) {
        for (bool alpha : {false, true}) {
            ref_ptr<IGBg> src = RandomBg(c.sw, c.sh, alpha);
            for (int op : {255, 254, 128, 1, 0}) {
                ref_ptr<IGBg> fast = RandomBg(24, 20, false);
                ref_ptr<IGBg> model = MakeBg(24, 20, false);
                std::copy(fast->GetBitsConst(), fast->GetBitsConst() + 24 * 20, model->GetBits());
                const RECT* sr = c.sourceRect.right || c.sourceRect.left ? &c.sourceRect : nullptr;
                const SIZE* size = c.size.cx ? &c.size : nullptr;
                const RECT* clip = c.clip.right ? &c.clip : nullptr;
                gear_bg::SmoothBlt(fast.Get(), src.Get(), c.x, c.y, op, sr, size, clip);
                gear_bg::SmoothBltPixels(model.Get(), src.Get(), c.x, c.y, op, sr, size, clip);
                EXPECT_TRUE(SamePicture(fast, Pixels(model)))
                    << "case " << index << (alpha ? " alpha" : " opaque") << " op " << op;
            }
        }
        ++index;
    }
}

// Random geometries: widths of every tail length, fractions of every kind, through
// every vector form (the scalar rows, SSE2, and AVX2 where the processor has it).
TEST_F(SmoothRows, MatchThePerPixelFormOnRandomGeometries) {
    struct Restore {
        ~Restore() { gear_bg::SetVectorLimit(gear_bg::kWidestVectorLevel); }
    } restore;
    for (int round = 0; round < 600; ++round) {
        gear_bg::SetVectorLimit(round % 3);
        const int sw = int(Rnd(1, 20)), sh = int(Rnd(1, 20));
        const bool alpha = Rnd(0, 1);
        ref_ptr<IGBg> src = RandomBg(sw, sh, alpha);
        const int op = Rnd(0, 1) ? 255 : int(Rnd(0, 255));
        SIZE size{int32_t(Rnd(1, 40)), int32_t(Rnd(1, 40))};
        if (Rnd(0, 3) == 0) size.cx = -size.cx;
        if (Rnd(0, 3) == 0) size.cy = -size.cy;
        const int x = int(Rnd(0, 50)) - 10, y = int(Rnd(0, 50)) - 10;
        ref_ptr<IGBg> fast = RandomBg(33, 31, false);
        ref_ptr<IGBg> model = MakeBg(33, 31, false);
        std::copy(fast->GetBitsConst(), fast->GetBitsConst() + 33 * 31, model->GetBits());
        gear_bg::SmoothBlt(fast.Get(), src.Get(), x, y, op, nullptr, &size, nullptr);
        gear_bg::SmoothBltPixels(model.Get(), src.Get(), x, y, op, nullptr, &size, nullptr);
        ASSERT_TRUE(SamePicture(fast, Pixels(model)))
            << "round " << round << " source " << sw << "x" << sh << " size " << size.cx << "x" << size.cy
            << " at " << x << "," << y << " op " << op << (alpha ? " alpha" : "") << " vector form " << round % 3;
    }
}

// A picture stretched into itself takes the per-pixel form's result.
TEST_F(SmoothRows, PictureDrawnIntoItself) {
    ref_ptr<IGBg> a = RandomBg(12, 10, false);
    ref_ptr<IGBg> b = MakeBg(12, 10, false);
    std::copy(a->GetBitsConst(), a->GetBitsConst() + 120, b->GetBits());
    const SIZE size{20, 15};
    gear_bg::SmoothBlt(a.Get(), a.Get(), 1, 1, 255, nullptr, &size, nullptr);
    gear_bg::SmoothBltPixels(b.Get(), b.Get(), 1, 1, 255, nullptr, &size, nullptr);
    EXPECT_TRUE(SamePicture(a, Pixels(b)));
}

}  // namespace
