/*
 * Tests of the block transition. A model reseeds the shared random generator and redraws each
 * block's delay, duration, angle, drift and spin in the same order the fade draws them, so each
 * test calls GearSrand with the model's seed just before Begin and Prepare or the first frame.
 * Schedules are compared field by field, and a middle frame is rebuilt from the model and compared
 * with what the fade draws. Other tests cover direction names, clamped arguments, times too short
 * for jitter, block sizes below 1, and clipping with and without rotation.
 */
#include <cmath>

#include "engine/base/random.h"
#include "engine/fader/sf_block_fade.h"
#include "transition_fixture.h"

namespace {

class BlockFade : public Transition {};

// The schedule a block should get, drawn independently from the same generator.
struct ModelBlock {
    int delay, duration, floatDistance;
    double angle, spin;
};

// Blocks come in row-major order, with five GearRand draws each. blockTime is the share of ms each
// block animates, and span is the rest, spread as start offsets: 1 and 2 spread over rows, 3 and 4
// over columns, and any other value starts all blocks together. The tests pass 4 for a fade made
// with "right" and 2 for "down".
std::vector<ModelBlock> ModelSchedule(uint32_t seed, int ms, float ratio, int columns, int rows, int dir, int fl) {
    GearSrand(seed);
    const int blockTime = int(float(ms) * ratio);
    const int span = ms - blockTime;
    std::vector<ModelBlock> out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            int base = 0;
            // The division comes first, so offsets are whole steps: 600 / 37 gives 16 ms per
            // column, not 16.2.
            if (dir == 1) base = span / rows * (rows - r - 1);
            if (dir == 2) base = span / rows * r;
            if (dir == 3) base = span / columns * (columns - c - 1);
            if (dir == 4) base = span / columns * c;
            ModelBlock b;
            const int a = GearRand();
            // The jitter value is drawn even when blockTime / 20 is 0, which keeps the later draws
            // in step. With 1400 ms of block time the jitter stays below 70 ms and only moves a
            // start earlier.
            b.delay = blockTime / 20 ? base - a % (blockTime / 20) : base;
            // The divisor runs from 100 to 119, so with 1400 ms a duration lies between 1176 and
            // 1400.
            b.duration = blockTime * 100 / (GearRand() % 20 + 100);
            b.angle = (GearRand() % 1000) / 1000.0 * 6.283184;
            // Drift is scaled the same way, so 60 pixels becomes 50 to 60.
            b.floatDistance = fl * 100 / (GearRand() % 20 + 100);
            b.spin = (GearRand() % 100) / 100.0 * 3.141592 * 2.0;
            out.push_back(b);
        }
    return out;
}

// Direction names match regardless of case, unknown names and null give kNone, and the time ratio
// is clamped into 0 to 1.
TEST_F(BlockFade, ArgumentsAndDirections) {
    EXPECT_EQ(SfBlockFade::DirectionOf("RIGHT"), SfBlockFade::kRight);
    EXPECT_EQ(SfBlockFade::DirectionOf("Up"), SfBlockFade::kUp);
    EXPECT_EQ(SfBlockFade::DirectionOf("sideways"), SfBlockFade::kNone);
    EXPECT_EQ(SfBlockFade::DirectionOf(nullptr), SfBlockFade::kNone);
    EXPECT_EQ(SfBlockFade(10, 0, 0, 2.0f, false, "").TimeRatio(), 1.0f);
    EXPECT_EQ(SfBlockFade(10, 0, 0, -0.5f, false, "").TimeRatio(), 0.0f);
    ref_ptr<SfBlockFade> fade(new SfBlockFade(10, 0, 0, 0.5f, false, ""));
    EXPECT_EQ(fade->GetFlags(), 0x3001);
}

TEST_F(BlockFade, TitleScreenScheduleFollowsTheGenerator) {
    // 22-pixel blocks, 150 px slide right, 60 px drift, 0.7 of the time, spinning.
    auto from = Old(), to = New();
    ref_ptr<SfBlockFade> fade(new SfBlockFade(22, 150, 60, 0.7f, true, "right"));
    const auto model = ModelSchedule(77, 2000, 0.7f, 37, 28, 4, 60);
    // Building the model used up seed 77, so the generator is reseeded so the fade draws the same
    // numbers.
    GearSrand(77);
    fade->Begin(2000, from.Get());
    fade->Prepare(2000, from.Get(), to.Get());
    // 800 / 22 and 600 / 22 round up to 37 columns and 28 rows, with the last ones partial; 2000 *
    // 0.7 gives 1400 ms of block time.
    EXPECT_EQ(fade->Columns(), 37);
    EXPECT_EQ(fade->Rows(), 28);
    EXPECT_EQ(fade->BlockTime(), 1400);
    ASSERT_EQ(fade->Blocks().size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
        const BlockPiece& b = fade->Blocks()[i];
        ASSERT_EQ(b.delay, model[i].delay) << i;
        ASSERT_EQ(b.duration, model[i].duration) << i;
        ASSERT_EQ(b.floatDistance, model[i].floatDistance) << i;
        ASSERT_FLOAT_EQ(b.angle, float(model[i].angle)) << i;
        ASSERT_FLOAT_EQ(b.spin, float(model[i].spin)) << i;
        // Columns start from the left, 600 / 37 = 16 ms apart, less a jitter below 70 ms.
        const int base = 16 * int(i % 37);
        ASSERT_LE(b.delay, base);
        ASSERT_GT(b.delay, base - 70);
        ASSERT_GE(b.duration, 1400 * 100 / 119);
        ASSERT_LE(b.duration, 1400);
    }
    // Index 38 is row 1, column 1 when there are 37 columns, so the block's corner is (22, 22) and
    // its fourth source corner lies at x = 22 + 22.
    EXPECT_EQ(fade->Blocks()[38].x, 22);
    EXPECT_EQ(fade->Blocks()[38].y, 22);
    EXPECT_EQ(fade->Blocks()[38].source[3].x, 44);
}

TEST_F(BlockFade, FramesWithoutRotateMatchTheModel) {
    auto from = Old(), to = New();
    const int ms = 1000;
    ref_ptr<SfBlockFade> fade(new SfBlockFade(10, 30, 8, 0.5f, false, "down"));
    const auto model = ModelSchedule(5, ms, 0.5f, 80, 60, 2, 8);
    GearSrand(5);
    // Frame 0: rows from the fourth on have not started and still show the old picture.
    auto first = Frame(fade.Get(), ms, 0, from.Get(), to.Get());
    // With 10-pixel blocks and "down", row r starts at 8 * r ms less a jitter below 25. From row 4
    // (y = 40) the earliest start is 32 - 24 = 8 ms, which is after frame 0. Stepping by 13 and 7
    // samples the screen instead of reading every pixel.
    for (int y = 40; y < 600; y += 7)
        for (int x = 0; x < 800; x += 13) ASSERT_EQ(At(first.Get(), x, y), At(from.Get(), x, y)) << x << "," << y;

    // A middle frame: each block drawn alone at its model place and opacity.
    const int elapsed = 230;
    fade->Update(ms, elapsed, to.Get());
    auto mid = DrawOnly(fade.Get(), to.Get());
    auto want = Bg(800, 600);
    want->Blt(to.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    int moving = 0;
    for (int i = 0; i < 80 * 60; ++i) {
        const ModelBlock& m = model[size_t(i)];
        const int x = i % 80 * 10, y = i / 80 * 10;
        // t is the time into the block's own animation: below 0 the block sits whole and opaque,
        // and from d on it is gone.
        const int t = elapsed - m.delay, d = m.duration;
        int alpha = 255, ox = 0, oy = 0;
        if (t >= d) {
            alpha = 0;
        } else if (t >= 0) {
            // e eases from 0 to 1, fastest at first. With d = 250 and t = 125, e is 0.75 and alpha
            // is int(255 * cos(pi / 4)) = 180.
            const double e = 1.0 - double(t - d) * double(t - d) / (double(d) * d);
            ox = int(std::sin(m.angle) * e * m.floatDistance);
            // The extra int(e * 30) is the constructor's 30-pixel slide, added downward.
            oy = int(std::cos(m.angle) * e * m.floatDistance) + int(e * 30);
            alpha = int(255.0 * std::cos(3.141592 / 2.0 * t / d));
            ++moving;
        }
        const RECT src{x, y, x + 10, y + 10};
        if (alpha > 0) want->Blt(from.Get(), x + ox, y + oy, alpha, &src, nullptr, nullptr, GEAR_BLT_NORMAL);
    }
    EXPECT_GT(moving, 80) << "the frame must catch blocks in motion";
    EXPECT_TRUE(Same(mid.Get(), want.Get()));

    // At the end only the new picture is left.
    fade->Update(ms, ms, to.Get());
    EXPECT_TRUE(Same(DrawOnly(fade.Get(), to.Get()).Get(), to.Get()));
    fade->End();
    // End lets go of the old picture.
    EXPECT_EQ(fade->From(), nullptr);
}

TEST_F(BlockFade, UnknownDirectionStartsTogetherWithoutSlide) {
    auto from = Old(80, 60), to = New(80, 60);
    // "diagonal" names no direction, so every base is 0 and only the jitter, below 500 / 20 = 25
    // ms, moves starts earlier. A drift of 0 leaves each block's x where it is.
    ref_ptr<SfBlockFade> fade(new SfBlockFade(10, 50, 0, 0.5f, false, "diagonal"));
    GearSrand(3);
    fade->Begin(1000, from.Get());
    fade->Prepare(1000, from.Get(), to.Get());
    for (const BlockPiece& b : fade->Blocks()) {
        EXPECT_LE(b.delay, 0);
        EXPECT_GT(b.delay, -25);
    }
    fade->Update(1000, 100, to.Get());
    for (const BlockPiece& b : fade->Blocks()) EXPECT_EQ(b.drawnTopLeft.x, b.x) << "no drift, no slide";
}

TEST_F(BlockFade, ShortTimesAndBadSizesAreSafe) {
    auto from = Old(25, 15), to = New(25, 15);
    // 0.5 of 30 ms is 15 ms of block time: no divisor for a jitter, so none.
    ref_ptr<SfBlockFade> fade(new SfBlockFade(10, 0, 0, 0.5f, false, "right"));
    fade->Begin(30, from.Get());
    fade->Prepare(30, from.Get(), to.Get());
    // 25 by 15 pixels in 10-pixel blocks make 3 columns and 2 rows. With 15 ms of block time the
    // span is 15 ms, so the columns start 15 / 3 = 5 ms apart.
    ASSERT_EQ(fade->Blocks().size(), 6u) << "a last partial column and row";
    EXPECT_EQ(fade->Blocks()[0].delay, 0);
    EXPECT_EQ(fade->Blocks()[1].delay, 5);
    EXPECT_EQ(fade->Blocks()[2].delay, 10);
    // Before anything starts the partial blocks, cut to the picture, show it whole.
    fade->Update(30, -100, to.Get());
    EXPECT_TRUE(Same(DrawOnly(fade.Get(), to.Get()).Get(), from.Get()));

    // Sizes 0 and -4 both become 1-pixel blocks, one per pixel of the 25 by 15 picture, and a
    // ratio of 0 still ends on the new picture.
    for (int size : {0, -4}) {
        ref_ptr<SfBlockFade> tiny(new SfBlockFade(size, 0, 0, 0.0f, true, ""));
        tiny->Begin(100, from.Get());
        tiny->Prepare(100, from.Get(), to.Get());
        EXPECT_EQ(tiny->BlockSize(), 1);
        EXPECT_EQ(tiny->Blocks().size(), 25u * 15u);
        tiny->Update(100, 100, to.Get());
        EXPECT_TRUE(Same(DrawOnly(tiny.Get(), to.Get()).Get(), to.Get()));
    }
}

TEST_F(BlockFade, OnlyUnrotatedBlocksKeepToTheClip) {
    auto from = Old(40, 20), to = New(40, 20);
    const RECT left{0, 0, 20, 20};
    for (bool rotate : {false, true}) {
        ref_ptr<SfBlockFade> fade(new SfBlockFade(10, 0, 0, 0.5f, rotate, ""));
        fade->Begin(1000, from.Get());
        fade->Prepare(1000, from.Get(), to.Get());
        fade->Update(1000, -100, to.Get());
        auto target = Bg(40, 20, 0xFF123456u);
        fade->Draw(target.Get(), &left, to.Get());
        EXPECT_EQ(At(target.Get(), 5, 5), At(from.Get(), 5, 5));
        // The clip covers only the left half. Before any block starts, only rotated blocks reach
        // (30, 12), which lies outside it.
        EXPECT_EQ(At(target.Get(), 30, 12) != 0xFF123456u, rotate) << rotate;
    }
}

}  // namespace
