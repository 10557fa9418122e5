/*
 * Checks the wipe and raster-fade transitions against expected strip tables and against reference
 * frames drawn with plain blits. The wipe tests read the strips a wipe prepares (line, source
 * rectangle, start and end times, alpha) for each direction name, band count and extreme int
 * value. They also compare frames at the start, halfway point and end. The raster-fade tests
 * rebuild a halfway frame row by row from the same sine ripple, opacity and additive flash
 * formulas, and check the amplitude, opacity and flash values as well.
 */
#include <climits>
#include <cmath>

#include "engine/fader/sf_wipe.h"
#include "transition_fixture.h"

namespace {

class Wipe : public Transition {};

// Every reference formula below uses this truncated pi, and the expected integers depend on it.
constexpr float kWipePi = 3.141592f;

TEST_F(Wipe, DirectionsByNameInAnyCase) {
    EXPECT_EQ(SfWipe::DirectionOf("up"), 1);
    EXPECT_EQ(SfWipe::DirectionOf("UP"), 1);
    EXPECT_EQ(SfWipe::DirectionOf("Both_V2"), 8);
    EXPECT_EQ(SfWipe::DirectionOf("both_h"), 5);
    // Empty, unknown and null names all give direction 0.
    EXPECT_EQ(SfWipe::DirectionOf(""), 0);
    EXPECT_EQ(SfWipe::DirectionOf("sideways"), 0);
    EXPECT_EQ(SfWipe::DirectionOf(nullptr), 0);
}

TEST_F(Wipe, DownRevealsRowsOnTheirTimes) {
    auto from = Old(), to = New();
    ref_ptr<SfWipe> wipe(new SfWipe(16, "down", 0));
    EXPECT_TRUE(Same(Frame(wipe.Get(), 1000, 0, from.Get(), to.Get()).Get(), from.Get()));
    const auto& strips = wipe->Strips();
    ASSERT_EQ(strips.size(), 600u);
    // Each row waits row * g / 16 and then takes g to appear. Here g = 1000 * 16 / 616, about
    // 25.97 ms, where 616 is 600 rows plus the width 16.
    const float g = 1000.0f * 16.0f / 616.0f;
    EXPECT_EQ(strips[0].start, 0);
    EXPECT_EQ(strips[0].end, 25);
    EXPECT_EQ(strips[599].y, 599);
    // Row 599 starts at int(599 * 1000 / 616) = 972 and ends at int(972 + 25.97) = 997.
    EXPECT_EQ(strips[599].start, 972);
    EXPECT_EQ(strips[599].end, 997) << "the formula's end, before the time is over";

    wipe->Update(1000, 500, to.Get());
    auto half = DrawOnly(wipe.Get(), to.Get());
    auto want = Bg(800, 600);
    want->Blt(from.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    for (int row = 0; row < 600; ++row) {
        const int start = int(float(row) * g / 16.0f), end = int(float(start) + g);
        int alpha = 0;
        if (500 >= end) alpha = 255;
        else if (500 >= start) alpha = int(float(500 - start) / float(end - start) * 255.0f);
        const RECT line{0, row, 800, row + 1};
        if (alpha > 0) want->Blt(to.Get(), 0, row, alpha, &line, nullptr, nullptr, GEAR_BLT_NORMAL);
    }
    EXPECT_TRUE(Same(half.Get(), want.Get()));
    wipe->Update(1000, 1000, to.Get());
    EXPECT_TRUE(Same(DrawOnly(wipe.Get(), to.Get()).Get(), to.Get()));
}

TEST_F(Wipe, LinesOfEveryDirection) {
    struct Case {
        const char* name;
        bool rows;
        int first[2];  // the line(s) of index 0
        size_t count;
    };
    const Case cases[] = {
        {"up", true, {599, 599}, 600},     {"left", false, {799, 799}, 800}, {"right", false, {0, 0}, 800},
        {"both_h", false, {0, 799}, 800},  {"both_v", true, {0, 599}, 600},  {"both_h2", false, {399, 400}, 800},
        {"both_v2", true, {299, 300}, 600},
    };
    auto from = Old(), to = New();
    for (const Case& c : cases) {
        ref_ptr<SfWipe> wipe(new SfWipe(8, c.name, 0));
        wipe->Prepare(1000, from.Get(), to.Get());
        const auto& s = wipe->Strips();
        ASSERT_EQ(s.size(), c.count) << c.name;
        const int line0 = c.rows ? s[0].y : s[0].x;
        EXPECT_EQ(line0, c.first[0]) << c.name;
        if (c.first[0] != c.first[1]) {
            EXPECT_EQ(c.rows ? s[1].y : s[1].x, c.first[1]) << c.name;
            EXPECT_EQ(s[1].start, s[0].start) << "the pair shares its times";
        }
        // Every strip copies a single line of the picture.
        EXPECT_EQ(c.rows ? s[0].source.bottom - s[0].source.top : s[0].source.right - s[0].source.left, 1);
    }
}

TEST_F(Wipe, BandsRunBackwardsAndAnUnknownNameEndsWithTheWholePicture) {
    auto from = Old(), to = New();
    ref_ptr<SfWipe> bands(new SfWipe(4, "down", 10));
    bands->Prepare(1000, from.Get(), to.Get());
    const auto& s = bands->Strips();
    // With 10 bands, each band of 10 rows runs backwards: row 9 comes first and row 0 tenth, and
    // the next band starts at row 19.
    EXPECT_EQ(s[0].y, 9);
    EXPECT_EQ(s[9].y, 0);
    EXPECT_EQ(s[10].y, 19);

    ref_ptr<SfWipe> other(new SfWipe(4, "", 0));
    Frame(other.Get(), 1000, 999, from.Get(), to.Get());
    // An unknown name gives one strip for the whole picture plus 800 column strips.
    ASSERT_EQ(other->Strips().size(), 801u);
    EXPECT_EQ(other->Strips()[0].start, 1000);
    EXPECT_EQ(other->Strips()[0].alpha, 0) << "the whole picture waits for the end";
    EXPECT_EQ(other->Strips()[1].x, 0) << "then columns as to the right";
    other->Update(1000, 1000, to.Get());
    EXPECT_TRUE(Same(DrawOnly(other.Get(), to.Get()).Get(), to.Get()));

    ref_ptr<SfWipe> zero(new SfWipe(0, "up", 0));
    zero->Prepare(600, from.Get(), to.Get());
    // With width 1 each row adds 600 / 601 ms, so row 599 starts at int(598.003) = 598.
    EXPECT_EQ(zero->Strips()[599].start, int(599.0f * (600.0f / 601.0f))) << "a width of 0 acts as 1";
}

TEST_F(Wipe, TimesAndWidthsAtTheEndsOfInt) {
    auto from = Old(), to = New();
    for (const char* direction : {"down", "both_h2", ""}) {
        SCOPED_TRACE(direction);
        // INT_MAX for width, bands and duration: even then, no time may turn negative and no strip
        // may end before it starts.
        ref_ptr<SfWipe> wipe(new SfWipe(INT_MAX, direction, INT_MAX));
        wipe->Prepare(INT_MAX, from.Get(), to.Get());
        ASSERT_FALSE(wipe->Strips().empty());
        for (const auto& strip : wipe->Strips()) {
            ASSERT_GE(strip.start, 0);
            ASSERT_LE(strip.start, strip.end);
        }
        wipe->Update(INT_MAX, INT_MAX, to.Get());
        // At the full time every strip has reached its final alpha.
        for (const auto& strip : wipe->Strips()) ASSERT_EQ(strip.alpha, strip.alphaEnd);
    }
}

// Raster fade rows, as the transition defines them.
int ShiftOf(int i, int rows, int amplitude, float phase, float wavelength) {
    // Odd rows add pi to the phase, so neighbouring rows shift in opposite directions.
    const float s = std::sin(float(i) / wavelength * 2.0f * kWipePi + phase + ((i & 1) ? kWipePi : 0.0f));
    // The amplitude is scaled from 0.1 at i = 0 up toward 1 at i = rows.
    return int(float(amplitude) * s * (0.1f + 0.9f * float(i) / float(rows)));
}

TEST_F(Wipe, RasterFadeRipplesRowsAndFlashesHalfWay) {
    auto from = Old(), to = New();
    ref_ptr<SfRasterFade> raster(new SfRasterFade(400, 60, 40, 30));
    EXPECT_TRUE(Same(Frame(raster.Get(), 1000, 0, from.Get(), to.Get()).Get(), from.Get()))
        << "level 0: the old picture unshifted, the new one invisible";

    raster->Update(1000, 500, to.Get());
    // Half of 1000 ms is level 127.5, which gives p = 127.5 * 1000 / 255000 = 0.5.
    const float level = 127.5f, p = level * 1000.0f / 255000.0f;
    const float phase = 500.0f / 400.0f * 2.0f * kWipePi;
    // With p = 0.5, the old amplitude is int(40 * (1 - cos(pi/4))) = 11 and the new one int(30 *
    // (1 - sin(pi/4))) = 8. The opacity is 127, and the flash is int(80 * (1 - cos(about 1.565)))
    // = 79.
    const int oldAmp = int(40.0f * (1.0f - std::cos(p * kWipePi / 2.0f)));
    const int newAmp = int(30.0f * (1.0f - std::sin(p * kWipePi / 2.0f)));
    const int opacity = int(255.0f * (std::cos(kWipePi - p * kWipePi) + 1.0f) / 2.0f);
    const int flash = int(80.0f * (1.0f - std::cos(level * 1000.0f / 128000.0f * kWipePi / 2.0f)));
    EXPECT_EQ(raster->OldAmplitude(), oldAmp);
    EXPECT_EQ(raster->NewOpacity(), opacity);
    EXPECT_EQ(raster->Flash(), flash);
    auto half = DrawOnly(raster.Get(), to.Get());
    auto want = Bg(800, 600, 0xFF123456u);
    for (int i = 0; i < 600; ++i) {
        // Index i counts rows up from the bottom, so the ripple is weakest at row 599 and
        // strongest near the top.
        const int r = 599 - i;
        const RECT line{0, r, 800, r + 1};
        const int shift = ShiftOf(i, 600, oldAmp, phase, 60.0f);
        want->Blt(from.Get(), shift, r, 255, &line, nullptr, nullptr, GEAR_BLT_NORMAL);
        // The strip the shift uncovers is filled with colour 0: on the left for a positive shift,
        // on the right otherwise. A shift of 0 gives an empty rectangle, which is skipped.
        const RECT gap = shift >= 1 ? RECT{0, r, shift, r + 1} : RECT{800 + shift, r, 800, r + 1};
        if (gap.left < gap.right) want->FillRect(0, 255, &gap, nullptr, GEAR_BLT_NORMAL);
    }
    for (int i = 0; i < 600; ++i) {
        const int r = 599 - i;
        const RECT line{0, r, 800, r + 1};
        want->Blt(to.Get(), ShiftOf(i, 600, newAmp, phase, 60.0f), r, opacity, &line, nullptr, nullptr, GEAR_BLT_NORMAL);
    }
    // A white flash is added over the whole frame.
    want->FillRect(0xFFFFFF, flash, nullptr, nullptr, GEAR_BLT_ADD);
    EXPECT_TRUE(Same(half.Get(), want.Get()));

    raster->Update(1000, 1000, to.Get());
    EXPECT_EQ(raster->Flash(), 0);
    EXPECT_TRUE(Same(DrawOnly(raster.Get(), to.Get()).Get(), to.Get()));
}

TEST_F(Wipe, RasterFlashPeaksAtLevel128AndIsGoneFrom192) {
    ref_ptr<SfRasterFade> raster(new SfRasterFade(400, 60, 40, 30));
    // With a 255 ms fade the elapsed time serves as the level, so 128 gives the peak of 80.
    raster->Update(255, 128, nullptr);
    EXPECT_EQ(raster->Flash(), 80);
    raster->Update(255, 192, nullptr);
    EXPECT_EQ(raster->Flash(), 0);
    raster->Update(255, 64, nullptr);
    // At level 64 the cosine's argument is 0.5 * pi / 2, since 64 * 1000 / 128000 = 0.5.
    EXPECT_EQ(raster->Flash(), int(80.0f * (1.0f - std::cos(0.5f * kWipePi / 2.0f))));
}

}  // namespace
