/*
 * Tests of three geometric transitions. The panel fade cuts the screen into square panels, gives
 * each one a start from its rank in the chosen order, and turns, grows and fades each in turn. The
 * rotate fade turns or zooms both pictures about the centre, and the zoom fade moves one camera
 * from an old view to a new one. Reference frames are rebuilt from the transitions' formulas with
 * Blt and QuadBlt and compared pixel for pixel; further checks cover the ends of int and a wide
 * screen.
 */
#include <climits>
#include <cmath>

#include "engine/fader/sf_panel_fade.h"
#include "transition_fixture.h"

namespace {

constexpr float kPi = 3.141592f;

class Geometric : public Transition {};

TEST_F(Geometric, PanelStartsFollowTheirRanks) {
    auto from = Old(), to = New();
    ref_ptr<SfPanelFade> panel(new SfPanelFade(0));
    panel->Begin(1000, from.Get());
    // Half of the 1000 ms animates each panel and the other half spreads the starts; 100-pixel
    // sides give 8 by 6 panels on 800 by 600.
    EXPECT_EQ(panel->AnimTime(), 500);
    EXPECT_EQ(panel->Spread(), 500);
    EXPECT_EQ(panel->Side(), 100);
    const auto& panels = panel->Panels();
    ASSERT_EQ(panels.size(), 48u);
    // Panels are kept with the latest start first, so the panel that starts first is drawn last
    // and lies on top.
    EXPECT_EQ(panels.back().start, 10) << "the top-left panel starts first and is drawn last";
    EXPECT_EQ(panels.back().cx, 50);
    EXPECT_EQ(panels.front().start, 489);
    // This is the centre of the bottom-right panel: column 7 * 100 + 50 and row 5 * 100 + 50.
    EXPECT_EQ(panels.front().cx, 750);
    EXPECT_EQ(panels.front().cy, 550);
    for (size_t i = 1; i < panels.size(); ++i) ASSERT_GE(panels[i - 1].start, panels[i].start);
    panel->Update(1000, 900, to.Get());
    // The front panel is 900 - 489 = 411 ms into its 500 ms. q = 1 - 89² / 250000 is about 0.968,
    // so alpha is int(0.0317 * 255) = 8.
    EXPECT_EQ(panels.front().alpha, int((1.0f - (1.0f - 89.0f * 89.0f / 250000.0f)) * 255.0f));
    EXPECT_GT(panels.front().alpha, 0);
    panel->Update(1000, 989, to.Get());
    EXPECT_EQ(panels.front().alpha, 0) << "gone at 989 ms";

    // Unknown order types give every panel rank 48.
    for (int type : {9, -1}) EXPECT_EQ(SfPanelFade::Rank(type, 5, 7), 48);
    ref_ptr<SfPanelFade> spiral(new SfPanelFade(2));
    spiral->Begin(1000, from.Get());
    EXPECT_EQ(spiral->Panels().back().start, 0);
    EXPECT_EQ(spiral->Panels().back().cx, 250) << "rank 0 sits in row 3, column 2";
    EXPECT_EQ(spiral->Panels().back().cy, 350);
    EXPECT_EQ(SfPanelFade::Rank(6, 1, 4), 20);
    EXPECT_EQ(SfPanelFade::Rank(6, 4, 5), 14);
}

TEST_F(Geometric, PanelsOnAWideScreenAndInOneMillisecond) {
    auto wide = Old(1280, 720);
    ref_ptr<SfPanelFade> panel(new SfPanelFade(0));
    panel->Begin(1000, wide.Get());
    // A height of 720 with 160-pixel sides needs 5 rows, so the canvas is 800 high with the
    // picture centred 40 rows down. Centres move up by those 40 rows, so the top row's centre is
    // at 80 - 40.
    EXPECT_EQ(panel->Side(), 160);
    EXPECT_EQ(panel->Panels().size(), 40u);
    EXPECT_EQ(panel->Canvas()->GetSize()->cy, 800);
    EXPECT_EQ(At(panel->Canvas(), 0, 40), At(wide.Get(), 0, 0)) << "the picture 40 rows down";
    EXPECT_EQ(panel->Panels().back().cy, 40) << "centres shifted up by those rows";

    auto from = Old(), to = New();
    ref_ptr<SfPanelFade> quick(new SfPanelFade(3));
    // With a duration of 1 ms, even the frame at 0 shows the new picture.
    EXPECT_TRUE(Same(Frame(quick.Get(), 1, 0, from.Get(), to.Get()).Get(), to.Get()));
}

TEST_F(Geometric, PanelTimesAtTheEndsOfInt) {
    auto from = Old();
    ref_ptr<SfPanelFade> panel(new SfPanelFade(0));
    // Even at INT_MAX ms, starts must stay within 0 to Spread and in order. Times of INT_MIN and
    // INT_MAX must give panels that are whole and gone.
    panel->Begin(INT_MAX, from.Get());
    const auto& panels = panel->Panels();
    ASSERT_EQ(panels.size(), 48u);
    for (size_t i = 0; i < panels.size(); ++i) {
        EXPECT_GE(panels[i].start, 0) << i;
        EXPECT_LE(panels[i].start, panel->Spread()) << i;
        if (i > 0) {
            EXPECT_GE(panels[i - 1].start, panels[i].start) << i;
        }
    }
    panel->Update(INT_MAX, INT_MIN, nullptr);  // long before: every panel still whole
    for (const auto& p : panels) EXPECT_EQ(p.alpha, 255);
    panel->Update(INT_MAX, INT_MAX, nullptr);
    for (const auto& p : panels) EXPECT_EQ(p.alpha, 0);
}

TEST_F(Geometric, PanelFrameAtHalfAndEnd) {
    auto from = Old(), to = New();
    ref_ptr<SfPanelFade> panel(new SfPanelFade(1));
    auto got = Frame(panel.Get(), 1000, 500, from.Get(), to.Get());
    // The reference: every panel placed by the transition's formulas, latest start first.
    auto canvas = Bg(800, 600);
    canvas->Blt(from.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    struct Placed {
        int start, r, c;
    };
    std::vector<Placed> order;
    int maxRank = 0;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) maxRank = std::max(maxRank, SfPanelFade::Rank(1, r, c));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) order.push_back({SfPanelFade::Rank(1, r, c) * 500 / (maxRank + 1), r, c});
    std::stable_sort(order.begin(), order.end(), [](const Placed& a, const Placed& b) { return a.start > b.start; });
    auto want = Bg(800, 600);
    want->Blt(to.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    int drawn = 0;
    for (const Placed& p : order) {
        // f is the time into the panel's own 500 ms; at 500 the panel is gone and is skipped.
        const int f = std::max(0, std::min(500 - p.start, 500));
        if (f == 500) continue;
        // q eases out from 0 to 1, the angle runs up to pi / 6, and the scale swells from 1 to 1.2
        // along a sine.
        const float q = 1.0f - float(f - 500) * float(f - 500) / 250000.0f;
        const float angle = q * 0.5235987f, scale = 1.0f + 0.2f * std::sin(float(f) / 500.0f * kPi / 2.0f);
        const int alpha = int((1.0f - q) * 255.0f);
        const int cx = p.c * 100 + 50, cy = p.r * 100 + 50;
        const int d[4][2] = {{-50, -50}, {50, -50}, {-49, 50}, {50, 51}};
        POINT dest[4], source[4] = {{p.c * 100, p.r * 100}, {p.c * 100 + 100, p.r * 100},
                                    {p.c * 100, p.r * 100 + 100}, {p.c * 100 + 100, p.r * 100 + 100}};
        for (int k = 0; k < 4; ++k)
            dest[k] = POINT{int((float(d[k][0]) * std::cos(angle) - float(d[k][1]) * std::sin(angle)) * scale + float(cx)),
                            int((float(d[k][0]) * std::sin(angle) + float(d[k][1]) * std::cos(angle)) * scale + float(cy))};
        if (alpha > 0) {
            // Panels are cut from a copy of the old picture and drawn over the new one in sorted
            // order, latest start first.
            want->QuadBlt(canvas.Get(), source, dest, alpha, nullptr, false, GEAR_BLT_NORMAL);
            ++drawn;
        }
    }
    EXPECT_GT(drawn, 5) << "a fair share of the panels is on its way at one half";
    EXPECT_TRUE(Same(got.Get(), want.Get()));
    panel->Update(1000, 1000, to.Get());
    EXPECT_TRUE(Same(DrawOnly(panel.Get(), to.Get()).Get(), to.Get()));
}

TEST_F(Geometric, RotateFades) {
    auto from = Old(), to = New();
    // Flags 0: a plain fade of the new picture over the old; progress 0.75 at one half.
    ref_ptr<SfRotateFade> plain(new SfRotateFade(0, 0.5f));
    auto half = Frame(plain.Get(), 1000, 500, from.Get(), to.Get());
    // Progress 0.75 at one half shows as alpha int(0.75 * 255) = 191.
    EXPECT_FLOAT_EQ(plain->Progress(), 0.75f);
    auto want = Bg(800, 600);
    want->Blt(from.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    want->Blt(to.Get(), 0, 0, 191, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    EXPECT_TRUE(Same(half.Get(), want.Get()));

    // Both zoom about the centre without turning.
    ref_ptr<SfRotateFade> zoom(new SfRotateFade(0x30, 0.0f));
    auto zoomed = Frame(zoom.Get(), 1000, 500, from.Get(), to.Get());
    // Here l is 1 - 0.25² = 0.9375. The new picture's scale 2 - l shrinks toward 1 (now 1.0625,
    // giving 850 by 637), while the old picture's m grows (now about 1.62, giving 1293 by 970).
    const float l = 1.0f - 250.0f * 250.0f * 0.000001f;
    const float m = 1.0f + (1.0f - std::cos(750.0f / 1000.0f * kPi / 2.0f));
    const SIZE oldSize{int(800 * m), int(600 * m)}, newSize{int(800 * (2.0f - l)), int(600 * (2.0f - l))};
    want = Bg(800, 600, 0xFF123456u);
    want->Blt(from.Get(), 400 - oldSize.cx / 2, 300 - oldSize.cy / 2, 255, nullptr, &oldSize, nullptr, GEAR_BLT_NORMAL);
    want->Blt(to.Get(), 400 - newSize.cx / 2, 300 - newSize.cy / 2, 191, nullptr, &newSize, nullptr, GEAR_BLT_NORMAL);
    EXPECT_TRUE(Same(zoomed.Get(), want.Get()));

    plain->Update(1000, 1000, to.Get());
    EXPECT_TRUE(Same(DrawOnly(plain.Get(), to.Get()).Get(), to.Get()));

    // Half a turn, the other way; it ends with the new picture upright, 1:1 and opaque.
    ref_ptr<SfRotateFade> turn(new SfRotateFade(0x07, 0.5f));
    auto turning = Frame(turn.Get(), 1000, 500, from.Get(), to.Get());
    const float e = 0.5f * kPi * 2.0f;
    const float oldAngle = -e * (1.0f - std::cos(750.0f / 1200.0f * kPi / 2.0f)), newAngle = -e * (1.0f - l);
    // Computes the corners of the 800 by 600 picture about its centre, turned by a and scaled by
    // s, rounded by adding 0.5.
    auto corners = [](float a, float s, POINT out[4]) {
        const float base[4][2] = {{-400, -300}, {400, -300}, {-400, 300}, {400, 300}};
        for (int i = 0; i < 4; ++i)
            out[i] = POINT{int((std::cos(a) * base[i][0] - std::sin(a) * base[i][1]) * s + 0.5f + 400.0f),
                           int((std::sin(a) * base[i][0] + std::cos(a) * base[i][1]) * s + 0.5f + 300.0f)};
    };
    const POINT source[4] = {{0, 0}, {800, 0}, {0, 600}, {800, 600}};
    POINT oldCorners[4], newCorners[4];
    corners(oldAngle, m, oldCorners);
    corners(newAngle, 2.0f - l, newCorners);
    want = Bg(800, 600, 0xFF123456u);
    want->QuadBlt(from.Get(), source, oldCorners, 255, nullptr, false, GEAR_BLT_NORMAL);
    want->QuadBlt(to.Get(), source, newCorners, 191, nullptr, false, GEAR_BLT_NORMAL);
    EXPECT_TRUE(Same(turning.Get(), want.Get()));
    turn->Update(1000, 1000, to.Get());
    want = Bg(800, 600, 0xFF123456u);
    corners(-e * (1.0f - std::cos(1000.0f / 1200.0f * kPi / 2.0f)), 2.0f, oldCorners);
    want->QuadBlt(from.Get(), source, oldCorners, 255, nullptr, false, GEAR_BLT_NORMAL);
    // At the end the new picture's corners are its own, so it lands upright, at 1:1 and opaque,
    // over the old picture, which is still drawn at twice its size.
    want->QuadBlt(to.Get(), source, source, 255, nullptr, false, GEAR_BLT_NORMAL);
    EXPECT_TRUE(Same(DrawOnly(turn.Get(), to.Get()).Get(), want.Get()));
}

TEST_F(Geometric, ZoomFadeMovesOneCameraAndFadesTheNewViewIn) {
    auto from = Old(), to = New();
    SfZoomView still;
    still.image = ref_ptr<IGBg>(from.Get());
    SfZoomView next;
    next.image = ref_ptr<IGBg>(to.Get());
    ref_ptr<SfZoomFade> fade(new SfZoomFade(still, next, 0));
    auto half = Frame(fade.Get(), 1000, 500, from.Get(), to.Get());
    auto want = Bg(800, 600, 0);
    want->Blt(from.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    // Equal views move nothing, so only the new picture's alpha changes.
    want->Blt(to.Get(), 0, 0, 127, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    EXPECT_TRUE(Same(half.Get(), want.Get())) << "equal views: only the fade, 127 at one half";

    // A move from the centre at 1:1 to (100, -40) at 2:1.5.
    SfZoomView wide = still, close = next;
    close.x = 100;
    close.y = -40;
    close.zoomX = 2.0f;
    close.zoomY = 1.5f;
    ref_ptr<SfZoomFade> move(new SfZoomFade(wide, close, 0));
    auto moving = Frame(move.Get(), 1000, 250, from.Get(), to.Get());
    // The ease is cosine-shaped: at 0.25 of the time, progress is (cos(0.75 pi) + 1) / 2, about
    // 0.1464. Cut to steps of 1/10000, this gives a 917 by 643 picture at (-44, -26) and an alpha
    // of 37.
    const float progress = (std::cos(kPi - 0.25f * kPi) + 1.0f) * 0.5f;
    const int t = int(progress * 10000.0f);
    const float u = float(t) / 10000.0f;
    const SIZE size{int(800 * ((1 - u) * 1.0f + u * 2.0f)), int(600 * ((1 - u) * 1.0f + u * 1.5f))};
    const int px = 400 - size.cx / 2 + int(u * 100.0f), py = 300 - size.cy / 2 + int(u * -40.0f);
    want = Bg(800, 600, 0);
    want->Blt(from.Get(), px, py, 255, nullptr, &size, nullptr, GEAR_BLT_SMOOTH);
    want->Blt(to.Get(), px, py, int(u * 255.0f), nullptr, &size, nullptr, GEAR_BLT_SMOOTH);
    EXPECT_TRUE(Same(moving.Get(), want.Get()));

    fade->Update(1000, 1000, to.Get());
    EXPECT_TRUE(Same(DrawOnly(fade.Get(), to.Get()).Get(), to.Get()));

    // Without a new picture the old view is drawn to the end.
    ref_ptr<SfZoomFade> lone(new SfZoomFade(still, SfZoomView{}, 0));
    lone->Update(1000, 1000, to.Get());
    EXPECT_TRUE(Same(Frame(lone.Get(), 1000, 1000, from.Get(), to.Get()).Get(), from.Get()));
}

}  // namespace
