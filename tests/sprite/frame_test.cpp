// Whole frames: sprites in the application's job tree, drawn by the root job, presented
// by the display to the headless presenter, which keeps the picture and the rectangles
// it was given. A failing test leaves its frame as a PNG in the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

#include "engine/app/app.h"
#include "engine/display/display.h"
#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/sprite/sprite_effector.h"
#include "tests/support/pictures.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"

namespace {

// An application with nothing of its own to run: the tests drive its frames through FrameStep.
class SceneApp final : public GearApp {
public:
    HRESULT Main() override { return S_OK; }
};

using Rects = std::vector<plat::Rect>;

class Scene : public ::testing::Test {
protected:
    void SetUp() override {
        // The headless platform is current for the whole test; TearDown puts the previous one
        // back.
        previous = plat::SetCurrentPlatform(&platform);
        GearCreateInterfaceMng();
        app = ref_ptr<SceneApp>(new SceneApp());
        GearAppInfo info;
        info.appName = "scene";
        info.enableD3D = true;
        app->SetAppInfo(&info, nullptr);
        ASSERT_EQ(app->Init(), S_OK);
        root = app->GetRootJob();
        auto* display = dynamic_cast<GearDisplayDx9*>(app->GetDisplay());
        ASSERT_TRUE(display && display->Presenter());
        // The headless presenter keeps each presented picture and its upload rectangles for the
        // checks below.
        presenter = static_cast<plat::HeadlessPresenter*>(display->Presenter()->Device());
        // A screen that refreshes with every 5 ms frame: each frame's changes are presented
        // by themselves.
        presenter->refreshHz = 200;
        // The first picture is the whole buffer, black; the next shows it once more. The
        // first frame does not wait, so that second picture goes out a refresh later.
        Frame();
        Frame();
        Frame();
    }
    void TearDown() override {
        // Only a failing test that got as far as a presented picture saves it.
        if (HasFailure() && presenter && !presenter->frame.empty())
            gear_test::SaveTestPicture({presenter->frame}, presenter->width, presenter->height);
        // The test's references to jobs are dropped before the application shuts down.
        held.clear();
        app->Shutdown();
        app.Release();
        GearReleaseInterfaceMng();
        plat::SetCurrentPlatform(previous);
    }

    // One frame; what the presenter was given in it (nothing when nothing was presented).
    Rects Frame() {
        const int before = presenter->presents;
        app->FrameStep();
        // The rectangles are read only when the present count rose, so a frame that presented
        // nothing answers an empty list, not the last frame's.
        return presenter->presents == before ? Rects{} : presenter->presentedUploads;
    }
    // The row stride is the 800-pixel screen width; the top byte is masked off, so checks compare
    // RGB only.
    uint32_t Pixel(int x, int y) const { return presenter->frame[size_t(y) * 800 + size_t(x)] & 0xFFFFFFu; }
    // Every pixel of r has colour c.
    ::testing::AssertionResult Filled(RECT r, uint32_t c) const {
        // Stops at the first wrong pixel and names it; an empty rectangle passes.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (Pixel(x, y) != c)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is " << std::hex << Pixel(x, y) << ", not " << c;
        return ::testing::AssertionSuccess();
    }

    static ref_ptr<IGBg> Picture(int w, int h, std::initializer_list<uint32_t> pixels, bool alpha = false) {
        ref_ptr<IGBg> bg;
        GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
        bg->Create(w, h, alpha, false);
        // A single value fills the whole picture; otherwise the values are copied in row order
        // from the start of the bits.
        if (pixels.size() == 1)
            bg->Fill(*pixels.begin(), nullptr);
        else
            std::copy(pixels.begin(), pixels.end(), bg->GetBits());
        return bg;
    }
    // A job of that class under parent, kept by the test: the tree drops a child that
    // nobody else refers to.
    template <class T>
    ref_ptr<T> Add(const GUID& clsid, GearJob* parent, int key) {
        ref_ptr<T> job;
        GearGetInterfaceMng()->CreateInstance(clsid, job.ReceiveUnknown());
        EXPECT_NE(job.Get(), nullptr);
        if (job.Get()) parent->AddChild(job.Get(), key);
        // held keeps every job alive until it is cleared; several tests clear it to let the tree
        // own or drop jobs.
        held.push_back(ref_ptr<GearJob>(job.Get()));
        return job;
    }
    // What the picture library makes of source drawn at (x, y) over black: the reference
    // a sprite's drawing is compared with.
    static ref_ptr<IGBg> Reference(IGBg* source, int x, int y, int opacity, const SIZE* size) {
        ref_ptr<IGBg> ref = Picture(800, 600, {0});
        // The same Blt with the same opacity and optional stretch size gives the pixels the
        // sprite's drawing must match.
        ref->Blt(source, x, y, opacity, nullptr, size, nullptr, GEAR_BLT_NORMAL);
        return ref;
    }
    ::testing::AssertionResult Matches(IGBg* ref, RECT r) const {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                // The reference is read through its row table, row y then column x, with alpha
                // masked as in Pixel.
                const uint32_t want = ref->GetLineTableConst()[y][x] & 0xFFFFFFu;
                if (Pixel(x, y) != want)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                         << Pixel(x, y) << ", not " << want;
            }
        return ::testing::AssertionSuccess();
    }
    ref_ptr<GearSpriteBox> Box(GearJob* parent, int key, RECT r, uint32_t abgr) {
        auto box = Add<GearSpriteBox>(CLSID_GearSpriteBox, parent, key);
        box->SetPosition(r.left, r.top, 0);
        box->SetSize(r.right - r.left, r.bottom - r.top);
        // The colour is alpha in the top byte, then blue, green and red; kRed 0xFF0000FF reads
        // back from Pixel as 0xFF0000.
        box->SetColor(abgr);
        return box;
    }

    // Declared first, the virtual clock is made before the platform and the app and goes after
    // them.
    plat::ScopedVirtualClock clock{1000};
    plat::HeadlessPlatform platform;
    plat::Platform* previous = nullptr;
    ref_ptr<SceneApp> app;
    GearRootJob* root = nullptr;
    plat::HeadlessPresenter* presenter = nullptr;
    std::vector<ref_ptr<GearJob>> held;
};

// In the boxes' byte order: kBlue 0xFFFF0000 shows as 0x0000FF, kGreen as 0x00FF00.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

TEST_F(Scene, PictureSpriteShowsItsPixelsAtItsPlace) {
    ref_ptr<IGBg> bg = Picture(3, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112});
    auto sprite = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, 0);
    sprite->SetBg(bg.Get());
    sprite->SetPosition(10, 20, 0);
    Frame();
    EXPECT_EQ(Pixel(10, 20), 0x010203u);
    EXPECT_EQ(Pixel(12, 20), 0x070809u);
    EXPECT_EQ(Pixel(11, 21), 0x0D0E0Fu);
    EXPECT_EQ(Pixel(12, 21), 0x101112u);
    // One pixel past each edge is still black: the 3 × 2 picture covers x 10–12 and y 20–21.
    EXPECT_EQ(Pixel(9, 20), 0u);
    EXPECT_EQ(Pixel(13, 21), 0u);
    EXPECT_EQ(Pixel(10, 22), 0u);
}

TEST_F(Scene, BoxesFillWithColourAndOpacityAndNestedSpritesAddUp) {
    Box(root, 0, {0, 0, 8, 8}, kWhite);
    // White at half alpha over black reads 0x808080.
    Box(root, 1, {8, 0, 16, 8}, 0x80FFFFFFu);  // white at alpha 128
    auto parent = Add<GearSprite>(CLSID_GearSpriteBox, root, 2);  // a box is a sprite too
    static_cast<GearSpriteBox*>(parent.Get())->SetColor(0);       // ... that paints nothing
    parent->SetPosition(100, 100, 0);
    // The parent's alpha scales its child: full blue at 128 reads 0x000080.
    parent->SetAlpha(128);
    // The child's rectangle is relative to the parent, so at (100, 100) it lands at 110–114.
    Box(parent.Get(), 0, {10, 10, 14, 14}, kBlue);
    Frame();
    EXPECT_TRUE(Filled({0, 0, 8, 8}, 0xFFFFFF));
    EXPECT_TRUE(Filled({8, 0, 16, 8}, 0x808080));
    EXPECT_TRUE(Filled({110, 110, 114, 114}, 0x000080)) << "moved by the parent, at its opacity";
    EXPECT_TRUE(Filled({114, 110, 120, 120}, 0));
    // The parent's own box paints nothing, having colour 0, so around the child stays black.
    EXPECT_TRUE(Filled({100, 100, 110, 110}, 0));
}

TEST_F(Scene, ScaledAndTurnedPicturesLandWhereTheMatrixSays) {
    // 2 x 2 picture doubled about its own top-left: each pixel a 2 x 2 block.
    ref_ptr<IGBg> small = Picture(2, 2, {0x110000, 0x220000, 0x330000, 0x440000});
    auto scaled = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, 0);
    scaled->SetBg(small.Get());
    scaled->SetPosition(50, 60, 0);
    // Anchor (0, 0) makes the scale grow right and down from the position, not about the centre.
    scaled->SetAnchorPoint(0, 0, 0);
    scaled->MatrixBuilder().SetScale(2, 2);
    scaled->MatrixBuilder().Apply(scaled.Get());
    // 20 x 20 picture of four quadrants, turned a quarter clockwise about its centre.
    ref_ptr<IGBg> quads = Picture(20, 20, {0});
    const RECT q[4] = {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}, {10, 10, 20, 20}};
    const uint32_t c[4] = {0x0000AA, 0x00BB00, 0xCC0000, 0xDDDDDD};
    for (int i = 0; i < 4; ++i) quads->Fill(c[i], &q[i]);
    auto turned = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, 1);
    turned->SetBg(quads.Get());
    turned->SetPosition(200, 200, 0);
    // A quarter turn about the default anchor: the picture stays on 200–220 and turns about (210,
    // 210).
    turned->MatrixBuilder().SetRotation(std::numbers::pi_v<float> / 2, 0, 0);
    turned->MatrixBuilder().Apply(turned.Get());
    Frame();
    // Upright after scaling: the picture stretched to 4 x 4 at the corner, no more.
    const SIZE doubled{4, 4};
    ref_ptr<IGBg> expected = Reference(small.Get(), 50, 60, 255, &doubled);
    // The check reaches 10 pixels past the 4 × 4 on each side, so anything drawn outside it fails
    // too.
    EXPECT_TRUE(Matches(expected.Get(), {40, 50, 64, 74}));
    // (53, 63) is the last pixel of the doubled block, from 0x440000, so the picture was
    // stretched, not drawn once at 2 × 2.
    EXPECT_NE(Pixel(53, 63), 0u);
    // Clockwise: top-left goes top-right, bottom-left goes top-left.
    EXPECT_TRUE(Filled({212, 202, 218, 208}, 0x0000AA));
    EXPECT_TRUE(Filled({212, 212, 218, 218}, 0x00BB00));
    EXPECT_TRUE(Filled({202, 202, 208, 208}, 0xCC0000));
    EXPECT_TRUE(Filled({202, 212, 208, 218}, 0xDDDDDD));
}

TEST_F(Scene, AlphaFadeRedrawsEachStepAndGoneMeansBackground) {
    ref_ptr<IGBg> white = Picture(16, 16, {0xFFFFFF});
    auto sprite = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, 0);
    sprite->SetBg(white.Get());
    sprite->SetPosition(40, 40, 0);
    // Alpha steps down to 0; each frame's drawing must equal the reference Blt at that opacity.
    for (int alpha : {255, 192, 128, 64, 0}) {
        sprite->SetAlpha(uint8_t(alpha));
        const Rects uploads = Frame();
        ref_ptr<IGBg> expected = Reference(white.Get(), 40, 40, alpha, nullptr);
        EXPECT_TRUE(Matches(expected.Get(), {30, 30, 66, 66})) << "alpha " << alpha;
        // This frame's change and the last one's: the same area.
        EXPECT_EQ(uploads, (Rects{{40, 40, 56, 56}})) << "alpha " << alpha;
    }
    // At alpha 0 nothing of the sprite is left; only the black background shows.
    EXPECT_TRUE(Filled({40, 40, 56, 56}, 0));
}

TEST_F(Scene, OneMovedSpriteUploadsItsOldAndNewAreaAndAStillSceneNothing) {
    Box(root, 0, {300, 300, 340, 340}, kGreen);
    auto mover = Box(root, 1, {100, 100, 110, 110}, kRed);
    Frame();
    // Two frames: one presents the new boxes, the next shows that change once more.
    Frame();
    EXPECT_EQ(Frame(), Rects{}) << "still scene";
    EXPECT_EQ(Frame(), Rects{});
    mover->SetPosition(130, 100, 0);
    // One rectangle: the old place 100–110 and the new 130–140 are joined into 100–140.
    EXPECT_EQ(Frame(), (Rects{{100, 100, 140, 110}}));
    EXPECT_TRUE(Filled({100, 100, 110, 110}, 0)) << "the old place is background again";
    EXPECT_TRUE(Filled({130, 100, 140, 110}, 0xFF0000));
    EXPECT_EQ(Frame(), (Rects{{100, 100, 140, 110}})) << "last frame's change is shown once more";
    // After the repeat, a frame with no change presents nothing.
    EXPECT_EQ(Frame(), Rects{});
    EXPECT_TRUE(Filled({300, 300, 340, 340}, 0x00FF00));
}

// Still frames keep the sprites' states as they are; whatever changes after them, on the
// sprite itself or on a sprite above it, shows in the next frame.
TEST_F(Scene, ChangesAfterStillFramesShowInTheNextFrame) {
    auto outer = Box(root, 0, {0, 0, 1, 1}, 0);
    auto middle = Box(outer.Get(), 0, {100, 100, 101, 101}, 0);
    auto inner = Box(middle.Get(), 0, {10, 10, 20, 20}, kRed);
    // Four frames with no change, past the repeat of the last change.
    auto still = [&] {
        for (int i = 0; i < 4; ++i) Frame();
    };
    still();
    ASSERT_TRUE(Filled({110, 110, 120, 120}, 0xFF0000));

    // Positions add down the chain: outer 50 + middle 100 + inner 10 puts the red box at 160–170
    // across and 110–120 down. Alone it sits at its own 10–20; under outer only, at 60–70. Middle
    // at alpha 128 makes the red 0x800000.
    const struct {
        const char* change;
        std::function<void()> make;
        RECT red;  // where the inner box shows now
        uint32_t colour;
    } steps[] = {
        {"the outermost sprite moves", [&] { outer->SetPosition(50, 0, 0); }, {160, 110, 170, 120}, 0xFF0000},
        {"the middle one fades", [&] { middle->SetAlpha(128); }, {160, 110, 170, 120}, 0x800000},
        {"the box itself stops inheriting", [&] { inner->SetInheritFlags(0); }, {10, 10, 20, 20}, 0xFF0000},
        {"and inherits again", [&] { inner->SetInheritFlags(GEAR_SPRITE_INHERIT_ALL); }, {160, 110, 170, 120},
         0x800000},
        {"it moves to another parent", [&] { outer->AddChild(inner.Get(), 1); }, {60, 10, 70, 20}, 0xFF0000},
        {"that parent is clipped", [&] {
             // The clip 0–65 across cuts the box at 60–70 down to 60–65.
             const RECT clip{0, 0, 65, 600};
             outer->SetClipRect(&clip);
         }, {60, 10, 65, 20}, 0xFF0000},
    };
    RECT before{110, 110, 120, 120};
    for (const auto& step : steps) {
        step.make();
        Frame();
        EXPECT_TRUE(Filled(step.red, step.colour)) << step.change;
        // Only steps that move the box check that its old place went back to black.
        if (step.red.left != before.left) {
            EXPECT_TRUE(Filled(before, 0)) << step.change << ": the old place";
        }
        before = step.red;
        still();
        EXPECT_TRUE(Filled(step.red, step.colour)) << step.change << ", still frames after it";
    }
    EXPECT_TRUE(Filled({65, 10, 70, 20}, 0)) << "clipped off";
    inner->SetVisible(false);
    Frame();
    // Hiding the box leaves black even in the part the clip had kept.
    EXPECT_TRUE(Filled({60, 10, 65, 20}, 0)) << "hidden";
}

// What a painting sprite paints, set after still frames, shows in the next frame too.
TEST_F(Scene, NewPicturesAndColoursAfterStillFramesShowInTheNextFrame) {
    // 8 × 4, each row four red pixels then four green: the left 4 × 4 cell is red, the right one
    // green.
    ref_ptr<IGBg> strip = Picture(8, 4, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00,
                                         0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00,
                                         0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00,
                                         0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00});
    ref_ptr<IGBg> blue = Picture(4, 4, {0x0000FF});
    auto sprite = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, 0);
    const RECT left{0, 0, 4, 4}, right{4, 0, 8, 4};
    sprite->SetBgRect(strip.Get(), &left);
    sprite->SetPosition(200, 200, 0);
    auto box = Box(root, 1, {300, 300, 310, 310}, kRed);
    const struct {
        const char* change;
        std::function<void()> make;
        RECT where;
        uint32_t colour;
    } steps[] = {
        {"the first cell", [] {}, {200, 200, 204, 204}, 0xFF0000},
        {"another cell of the picture", [&] { sprite->SetSourceRect(&right); }, {200, 200, 204, 204}, 0x00FF00},
        {"another picture", [&] { sprite->SetBg(blue.Get()); }, {200, 200, 204, 204}, 0x0000FF},
        {"the box's colour", [&] { box->SetColor(kWhite); }, {300, 300, 310, 310}, 0xFFFFFF},
    };
    for (const auto& step : steps) {
        // Four still frames before every change, so each change lands after frames in which
        // nothing changed.
        for (int i = 0; i < 4; ++i) Frame();
        step.make();
        // The change must show in the very next frame.
        Frame();
        EXPECT_TRUE(Filled(step.where, step.colour)) << step.change;
    }
}

// A small change over part of a sprite redraws that sprite there, whether its area comes
// from its rectangle, its matrix or its clip, and nothing of a sprite outside its clip.
TEST_F(Scene, ASmallChangeRedrawsThePartsOfSpritesUnderIt) {
    ref_ptr<IGBg> white = Picture(40, 40, {0xFFFFFF});
    auto doubled = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, 0);
    doubled->SetBg(white.Get());
    doubled->SetPosition(200, 200, 0);
    doubled->SetAnchorPoint(0, 0, 0);
    doubled->MatrixBuilder().SetScale(2, 2);
    doubled->MatrixBuilder().Apply(doubled.Get());
    auto clipped = Box(root, 1, {400, 400, 500, 500}, kGreen);
    const RECT clip{400, 400, 450, 450};
    clipped->SetClipRect(&clip);
    auto mover = Box(root, 2, {600, 10, 604, 14}, kRed);
    // The white 40 × 40 is doubled onto 200–280, so (270, 270) lies only in its scaled part. The
    // green box spans 400–500 but is clipped to 400–450, so (420, 420) shows green and (470, 470)
    // black.
    const struct {
        const char* over;
        POINT at;
        uint32_t left;  // what shows where the mover was, once it has gone
    } steps[] = {
        {"the doubled part of a scaled picture", {270, 270}, 0xFFFFFF},
        {"a clipped box inside its clip", {420, 420}, 0x00FF00},
        {"a clipped box outside its clip", {470, 470}, 0},
    };
    for (const auto& step : steps) {
        mover->SetPosition(step.at.x, step.at.y, 0);
        // Three frames draw the mover and let its change settle before the check.
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_TRUE(Filled({step.at.x, step.at.y, step.at.x + 4, step.at.y + 4}, 0xFF0000)) << step.over;
        // Back to its starting place, so the spot under it must be redrawn from what lies below.
        mover->SetPosition(600, 10, 0);
        Frame();
        EXPECT_TRUE(Filled({step.at.x, step.at.y, step.at.x + 4, step.at.y + 4}, step.left)) << step.over;
    }
}

// A small change that crosses rows of the dirty grid (cells 32 high) over scaled, turned,
// translucent and clipped sprites leaves the picture a whole redraw makes, pixel for pixel.
TEST_F(Scene, ASmallChangeAcrossGridRowsPaintsWhatAWholeRedrawPaints) {
    ref_ptr<IGBg> ramp = Picture(37, 29, {0});
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x) ramp->GetLineTable()[y][x] = 0xFF000000u | uint32_t(x * 7) << 16 | uint32_t(y * 9) << 8 | uint32_t(x + y);
    auto scaled = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, 0);
    scaled->SetBg(ramp.Get());
    scaled->SetPosition(101, 37, 0);
    scaled->SetAnchorPoint(0, 0, 0);
    scaled->MatrixBuilder().SetScale(2.7f, 3.3f);
    scaled->MatrixBuilder().Apply(scaled.Get());
    auto turned = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, 1);
    turned->SetBg(ramp.Get());
    turned->SetPosition(180, 70, 0);
    turned->MatrixBuilder().SetRotation(0.5f, 0, 0);
    turned->MatrixBuilder().SetScale(1.9f, 1.9f);
    turned->MatrixBuilder().Apply(turned.Get());
    auto faint = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, 2);
    faint->SetBg(ramp.Get());
    faint->SetPosition(150, 50, 0);
    faint->SetAlpha(100);
    auto clipped = Box(root, 3, {120, 40, 230, 150}, 0x6040C0E0u);
    const RECT clip{133, 61, 207, 119};
    clipped->SetClipRect(&clip);
    auto mark = Box(root, 4, {0, 0, 24, 25}, 0xC0FFE0A0u);
    // Each position puts the 24 × 25 mark across one or more edges of the sprites above and of the
    // 32-high grid rows.
    for (const POINT at : {POINT{141, 53}, POINT{150, 80}, POINT{187, 90}, POINT{203, 119}, POINT{130, 40}}) {
        mark->SetPosition(at.x, at.y, 0);
        Frame();
        const std::vector<uint32_t> changed = presenter->frame;
        // Marking the whole target makes the next frame a full redraw; its picture must match the
        // one the small change left.
        root->GetDrawTarget()->GetRects()->AddRect(nullptr);
        Frame();
        for (size_t i = 0; i < changed.size(); ++i)
            ASSERT_EQ(changed[i], presenter->frame[i])
                << "pixel (" << i % 800 << ", " << i / 800 << ") with the mark at " << at.x << ", " << at.y;
    }
}

// Varied pixels, and with alpha every level from clear to opaque, so that a layer drawn
// wrongly, cleared or left out shows somewhere.
ref_ptr<IGBg> Varied(int w, int h, bool alpha, uint32_t seed) {
    ref_ptr<IGBg> bg;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
    bg->Create(w, h, alpha, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Mixing x and y through multiplications and xoring the seed gives each picture its
            // own varied pattern.
            const uint32_t v = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u) ^ seed;
            // (v >> 3) % 5 runs 0 to 4, giving alphas 0, 63, 127, 191 and 255; without alpha every
            // pixel is opaque.
            const uint32_t a = alpha ? (v >> 3) % 5 * 255 / 4 : 255;
            bg->GetLineTable()[y][x] = a << 24 | (v & 0xFFFFFFu);
        }
    return bg;
}

// Where an opaque picture covers a changed rectangle whole, nothing under it is cleared or
// painted there; wherever it does not, the picture is the one a whole redraw paints with every
// layer drawn in every changed rectangle, pixel for pixel.
TEST_F(Scene, PaintingOnlyAboveWhatCoversAChangePaintsWhatEveryLayerPaints) {
    ref_ptr<IGBg> scene = Varied(800, 600, false, 1), window = Varied(300, 120, true, 2), text = Varied(200, 40, true, 3),
                  mark = Varied(24, 25, true, 4), strip = Varied(80, 60, false, 5);
    struct Layers {
        // button and turned stay null unless a case makes them; the loop at the end skips null
        // layers.
        ref_ptr<GearSpriteBg> back, window, text, face, glow, button, turned;
    };
    auto picture = [&](int key, IGBg* image, int x, int y) {
        auto sprite = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, key);
        sprite->SetBg(image);
        sprite->SetPosition(x, y, 0);
        return sprite;
    };
    // Opaque and standing still, its corners leave the change partly to what lies under it.
    auto turn = [&](Layers& l, float angle) {
        l.turned = picture(3, strip.Get(), 136, 62);
        // The left 40 × 60 cell of the 80 × 60 strip.
        const RECT cell{0, 0, 40, 60};
        l.turned->SetSourceRect(&cell);
        l.turned->MatrixBuilder().SetRotation(angle, 0, 0);
        l.turned->MatrixBuilder().Apply(l.turned.Get());
    };
    // Each case changes one thing under the moving mark: the back's opacity, clip, size or source,
    // or an opaque picture fully or partly under the change, turned, or blended additively.
    const struct {
        const char* scene;
        std::function<void(Layers&)> make;
    } cases[] = {
        {"the mark turning over text on a half-transparent window over the back", [](Layers&) {}},
        {"the back fading in", [](Layers& l) { l.back->SetAlpha(180); }},
        {"a lit opaque button under the mark", [&](Layers& l) { l.button = picture(3, strip.Get(), 140, 60); }},
        {"a lit button short of the change on its left", [&](Layers& l) { l.button = picture(3, strip.Get(), 152, 60); }},
        {"a lit button short of the change at its top", [&](Layers& l) { l.button = picture(3, strip.Get(), 140, 80); }},
        {"a lit button short of the change on its right", [&](Layers& l) { l.button = picture(3, strip.Get(), 128, 60); }},
        {"a lit button short of the change at its bottom",
         [&](Layers& l) { l.button = picture(3, strip.Get(), 140, 40); }},
        {"the back clipped short of the change",
         [](Layers& l) {
             const RECT clip{0, 0, 161, 600};
             l.back->SetClipRect(&clip);
         }},
        {"the back stretched", [](Layers& l) { l.back->SetSize(1200, 900); }},
        {"the back taken partly from outside its picture",
         [&](Layers& l) {
             // The source starts 160 pixels left of the picture, so part of it lies outside the
             // picture.
             const RECT beyond{-160, 0, 640, 600};
             l.back->SetBgRect(scene.Get(), &beyond);
         }},
        {"an opaque picture turned a little under the mark", [&](Layers& l) { turn(l, 0.5f); }},
        {"an opaque picture turned a quarter under the mark",
         [&](Layers& l) { turn(l, std::numbers::pi_v<float> / 2); }},
        {"an opaque picture in the additive mode",
         [&](Layers& l) {
             l.button = picture(3, strip.Get(), 140, 60);
             l.button->SetBlendMode(GEAR_BLT_ADD);
         }},
    };
    for (const auto& c : cases) {
        Layers l;
        l.back = picture(0, scene.Get(), 0, 0);
        l.window = picture(1, window.Get(), 100, 40);
        l.window->SetAlpha(200);
        l.text = picture(2, text.Get(), 120, 70);
        l.face = picture(4, mark.Get(), 150, 75);
        // The glow is the same picture at the same place, added over the face.
        l.glow = picture(5, mark.Get(), 150, 75);
        l.glow->SetBlendMode(GEAR_BLT_ADD);
        c.make(l);
        Frame();
        for (int i = 0; i < 6; ++i) {
            // Turning about its upright middle, and stepping down across a row of the grid.
            for (GearSpriteBg* s : {l.face.Get(), l.glow.Get()}) {
                // Each frame the pair moves 1 right and 4 down, and the width scale 1.0 − 0.3i
                // runs 1.0, 0.7, 0.4, 0.1, −0.2 and −0.5. Through zero this flips the mark about x
                // 12, the middle of its 24 columns.
                s->SetPosition(150 + i, 75 + 4 * i, 0);
                s->SetAnchorPoint(12, 0, 0);
                // A fresh matrix each frame, so only this frame's post-scale applies.
                s->MatrixBuilder() = GearSpriteMatrix();
                s->MatrixBuilder().SetPostScale(1.0f - 0.3f * float(i), 1.0f);
                s->MatrixBuilder().Apply(s);
            }
            // The glow's alpha climbs 0, 40, … 200, so the added layer changes every frame.
            l.glow->SetAlpha(uint8_t(40 * i));
            if (l.button) {
                // Alternates between the strip's left and right cells, so the button's picture
                // changes every frame.
                const RECT cell{(i % 2) * 40, 0, (i % 2) * 40 + 40, 60};
                l.button->SetSourceRect(&cell);
            }
            Frame();
            const std::vector<uint32_t> changed = presenter->frame;
            // With covers ignored, the full redraw paints every layer in every changed rectangle;
            // it is the reference, and covers are honoured again before the next frame.
            GearRootJob::SetCoversHonoured(false);
            root->GetDrawTarget()->GetRects()->AddRect(nullptr);
            Frame();
            GearRootJob::SetCoversHonoured(true);
            for (size_t p = 0; p < changed.size(); ++p)
                ASSERT_EQ(changed[p], presenter->frame[p])
                    << "pixel (" << p % 800 << ", " << p / 800 << ") in frame " << i << ": " << c.scene;
        }
        // Detaching every layer, clearing held and running a frame leaves an empty tree for the
        // next case.
        for (GearSpriteBg* s :
             {l.back.Get(), l.window.Get(), l.text.Get(), l.face.Get(), l.glow.Get(), l.button.Get(), l.turned.Get()})
            if (s) s->Detach();
        held.clear();
        Frame();
    }
}

// A sprite that moved, by its place or by its matrix, is redrawn where it is now when a
// later change below it lies there, frames after the move itself was drawn.
TEST_F(Scene, AChangeUnderASpriteThatMovedEarlierRedrawsItWhereItIsNow) {
    auto under = Box(root, 0, {100, 100, 160, 160}, kGreen);
    auto cover = Box(root, 1, {400, 400, 410, 410}, kRed);
    for (int i = 0; i < 3; ++i) Frame();
    const struct {
        const char* move;
        std::function<void()> make;
        RECT now;  // where the cover shows after the move
    } steps[] = {
        {"to another place", [&] { cover->SetPosition(110, 110, 0); }, {110, 110, 120, 120}},
        {"by a matrix that doubles it",
         [&] {
             cover->SetAnchorPoint(0, 0, 0);
             // From anchor (0, 0) at (110, 110), doubling the 10 × 10 cover spans 110–130.
             cover->MatrixBuilder().SetScale(2, 2);
             cover->MatrixBuilder().Apply(cover.Get());
         },
         {110, 110, 130, 130}},
    };
    uint32_t colour = kGreen;
    for (const auto& step : steps) {
        step.make();
        for (int i = 0; i < 3; ++i) Frame();
        ASSERT_TRUE(Filled(step.now, 0xFF0000)) << step.move;
        // The colour alternates each step, so every step makes a real change under the cover.
        colour = colour == kGreen ? kBlue : kGreen;
        under->SetColor(colour);
        Frame();
        EXPECT_TRUE(Filled(step.now, 0xFF0000)) << step.move;
        // 140–160 is the part of under that the cover never reaches; it must show the new colour.
        EXPECT_TRUE(Filled({140, 140, 160, 160}, colour == kGreen ? 0x00FF00 : 0x0000FF)) << step.move;
    }
}

TEST_F(Scene, RemovedSpriteLeavesBackgroundBehind) {
    ref_ptr<GearSpriteBox> box = Box(root, 0, {20, 20, 30, 30}, kRed);
    // After clearing held, only the tree and the local box refer to the box.
    held.clear();
    Frame();
    ASSERT_TRUE(Filled({20, 20, 30, 30}, 0xFF0000));
    box->Detach();
    Frame();  // removed at the root's flush, its area marked
    // Removal from the tree released the tree's reference, leaving the local one.
    EXPECT_EQ(box->RefCount(), 1) << "only the test holds it now";
    EXPECT_TRUE(Filled({20, 20, 30, 30}, 0));
}

TEST_F(Scene, SpriteAddedDuringAStepIsDrawnInTheSameFrame) {
    struct Spawner : GearJob {
        void Step() override {
            // Runs the spawn once, then clears it so later steps add nothing.
            if (spawn) spawn(), spawn = nullptr;
        }
        std::function<void()> spawn;
    };
    ref_ptr<Spawner> spawner(new Spawner());
    root->AddChild(spawner.Get(), 0);
    Frame();
    ref_ptr<GearSpriteBox> late;
    // The box is added under the spawner from inside its Step, during the frame it must be drawn
    // in.
    spawner->spawn = [&] { late = Box(spawner.Get(), 0, {60, 0, 70, 10}, kWhite); };
    Frame();
    EXPECT_TRUE(Filled({60, 0, 70, 10}, 0xFFFFFF));
}

TEST_F(Scene, EffectorDrawsItsLayerOverThePictureBelow) {
    auto below = Box(root, 0, {0, 0, 10, 10}, kRed);
    auto effector = Add<GearSpriteEffector>(CLSID_GearSpriteEffector, root, 5);
    effector->SetPosition(300, 300, 0);  // its children still start at (0, 0) of its target
    Box(effector.Get(), 0, {20, 0, 30, 10}, kGreen);
    Frame();
    // Only the draw flag while disabled: it draws its children into the main picture like any
    // container.
    EXPECT_EQ(effector->GetFlags(), GEAR_JOB_DRAW) << "disabled: a plain container";
    EXPECT_TRUE(Filled({20, 0, 30, 10}, 0x00FF00));

    effector->SetEnabled(true);
    EXPECT_EQ(effector->GetFlags(), 0x10000B) << "paint, draw, own target, effect target";
    Frame();
    // Two draw targets this frame: the main one and the effector's layer.
    ASSERT_EQ(root->DrawTargetStack().size(), 2u);
    EXPECT_EQ(root->GetCurrentDrawTarget(), effector->GetTarget()) << "the picture is the layer's";
    EXPECT_EQ(effector->GetOutputTarget(), root->GetDrawTarget());
    // The box below was drawn into the main picture and copied into the layer, which is what gets
    // presented.
    EXPECT_TRUE(Filled({0, 0, 10, 10}, 0xFF0000)) << "copied from the target below";
    EXPECT_TRUE(Filled({20, 0, 30, 10}, 0x00FF00)) << "drawn into the layer";
    // The effector's own position does not move its layer or its children: nothing appears at
    // (300, 300).
    EXPECT_TRUE(Filled({300, 300, 310, 310}, 0));

    // A change below reaches the layer through the dirty areas it follows.
    below->SetColor(kBlue);
    Frame();
    // Blue shows in the frame the change was made.
    EXPECT_TRUE(Filled({0, 0, 10, 10}, 0x0000FF));
    Frame();
    EXPECT_EQ(Frame(), Rects{}) << "the layer rests with the scene";

    effector->SetEnabled(false);
    below->SetPosition(400, 0, 0);
    Frame();
    // The box moved away from 0–10 while the effector was off, so the picture shown is the main
    // one and current.
    EXPECT_TRUE(Filled({0, 0, 10, 10}, 0)) << "the main picture again, up to date";
    EXPECT_TRUE(Filled({400, 0, 410, 10}, 0x0000FF));
    EXPECT_TRUE(Filled({20, 0, 30, 10}, 0x00FF00));
}

TEST_F(Scene, EffectorAsFirstDrawnJobLeavesTheMainEntryEmpty) {
    auto effector = Add<GearSpriteEffector>(CLSID_GearSpriteEffector, root, 0);
    effector->SetEnabled(true);
    Box(effector.Get(), 0, {0, 0, 4, 4}, kWhite);
    Frame();
    const auto& stack = root->DrawTargetStack();
    ASSERT_EQ(stack.size(), 2u);
    // Nothing is drawn before the effector, so the main target's entry has no first or last job.
    EXPECT_EQ(stack[0].first, -1);
    EXPECT_EQ(stack[0].last, -1);
    EXPECT_EQ(stack[1].first, 0);
    EXPECT_EQ(stack[1].last, 1);
    EXPECT_TRUE(Filled({0, 0, 4, 4}, 0xFFFFFF));
}

TEST_F(Scene, KeptContentSkipsRedrawingTheLayersBelow) {
    auto below = Box(root, 0, {0, 0, 10, 10}, kRed);
    auto effector = Add<GearSpriteEffector>(CLSID_GearSpriteEffector, root, 5);
    effector->SetEnabled(true);
    Frame();
    effector->SetKeepContent(true);
    // Read right after switching it on, the keep flag is still absent; the very next read has it.
    EXPECT_EQ(effector->GetFlags() & GEAR_JOB_KEEP_TARGETS, 0) << "switching it on asks for one redraw";
    EXPECT_EQ(effector->GetFlags() & GEAR_JOB_KEEP_TARGETS, GEAR_JOB_KEEP_TARGETS);
    Frame();
    below->SetColor(kBlue);
    Frame();
    Frame();
    // With content kept, the change below is not redrawn: the layer still shows red.
    EXPECT_TRUE(Filled({0, 0, 10, 10}, 0xFF0000)) << "the kept picture";
    // A requested redraw brings the layer up to date with the blue below.
    effector->RequestRedraw();
    Frame();
    EXPECT_TRUE(Filled({0, 0, 10, 10}, 0x0000FF));
}

TEST_F(Scene, PluginThatEndsTheEffectTakesTheEffectorOutOfTheTree) {
    struct Counting : GearUnknownImpl<IGEffectorPlugin> {
        int32_t GetFlags() override { return 0x1001; }
        void Attach(GearSpriteEffector* e) override {
            ++attaches;
            // Attaching enables the effector, so the layer is drawn from the first frame.
            e->SetEnabled(true);
        }
        void Stop() override { ++stops; }
        // steps counts calls: true on the first and second, false on the third, which ends the
        // effect.
        bool Step(IGBg*) override { return ++steps < 3; }
        void BeginDraw(IGBg*, IGBg*) override {}
        void Draw(IGBg* target, const RECT* rect, IGBg*) override {
            // Fills each rectangle it is asked to draw with cyan; the whole screen turning cyan
            // shows it is asked for all of it.
            target->FillRect(0x00FFFF, 255, rect, rect, GEAR_BLT_NORMAL);
        }
        int attaches = 0, stops = 0, steps = 0;
    };
    ref_ptr<Counting> plugin(new Counting());
    ref_ptr<GearSpriteEffector> effector;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearSpriteEffector, effector.ReceiveUnknown());
    effector->SetPlugin(plugin.Get());
    root->AddChild(effector.Get(), 0);
    Frame();
    EXPECT_EQ(plugin->attaches, 1);
    EXPECT_TRUE(Filled({0, 0, 800, 600}, 0x00FFFF)) << "redrawn whole every frame";
    Frame();
    Frame();
    EXPECT_EQ(plugin->steps, 3) << "the third step says no";
    Frame();  // the removal it asked for is applied at its parent's next flush
    EXPECT_FALSE(effector->HasParent());
    EXPECT_EQ(plugin->stops, 1);
    EXPECT_EQ(plugin->steps, 3);
    // Once the effector is out of the tree, the black picture below shows again over the whole
    // screen.
    EXPECT_TRUE(Filled({0, 0, 800, 600}, 0)) << "the picture below shows again";
}

}  // namespace
