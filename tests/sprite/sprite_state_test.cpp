/*
 * Checks how UpdateState builds a sprite's record for the frame from its own settings and, when
 * one is given, from the parent's record. It covers which fields the inherit flags take from the
 * parent and how positions, matrices and clip rectangles combine. It also checks how HitTest and
 * ToLocal use the result and when UpdateState reports a change. The previous record kept beside
 * the current one, the anchor mode bits and the bounds GearMultiRects takes from a record are
 * checked too. Pair always updates the parent before the child and hands the child the parent's
 * fresh record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/image/multi_rects.h"
#include "engine/sprite/sprite.h"
#include "engine/sprite/sprite_math.h"

namespace {

// A parent and a child updated as the root job does it: parent first, then the child
// with the parent's absolute state.
struct Pair {
    // With position inherited, the child at (5, 6) lands at (105, 56) on screen.
    Pair() {
        parent.SetSize(200, 100);
        parent.SetPosition(100, 50, 7);
        child.SetSize(20, 10);
        child.SetPosition(5, 6, 3);
    }
    bool Update() {
        parent.UpdateState(nullptr, nullptr);
        // The return value is the child's change report only; the parent's own report is dropped.
        return child.UpdateState(parent.GetState(), nullptr);
    }
    const GearSpriteState& C() { return *child.GetState(); }
    GearSprite parent, child;
};

TEST(SpriteState, InheritFlagsChooseWhatComesFromTheParent) {
    // With the parent's alpha at 200 and the child's at 128, inherited alpha is 200 x 128 >> 8 =
    // 100; inherited position adds x and y (5 + 100, 6 + 50) but keeps the child's own z of 3.
    struct Case {
        int32_t flags;
        bool visible;
        uint8_t alpha;
        float x, y, z;
        bool clip;
    } cases[] = {
        {GEAR_SPRITE_INHERIT_ALL, false, 100, 105, 56, 3, true},
        {0, true, 128, 5, 6, 3, false},
        {GEAR_SPRITE_INHERIT_VISIBLE, false, 128, 5, 6, 3, false},
        {GEAR_SPRITE_INHERIT_POSITION, true, 128, 105, 56, 3, false},  // z stays local
        {GEAR_SPRITE_INHERIT_ALPHA, true, 100, 5, 6, 3, false},
        {GEAR_SPRITE_INHERIT_CLIP, true, 128, 5, 6, 3, true},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh pair, so neither the flags nor the records of one case reach the
        // next.
        Pair p;
        p.parent.SetAlpha(200);
        const RECT clip{0, 0, 50, 50};
        p.parent.SetClipRect(&clip);
        p.parent.SetVisible(false);
        p.child.SetAlpha(128);
        p.child.SetInheritFlags(c.flags);
        p.Update();
        // Hidden parents still hand down alpha, position and clip; only visibility differs.
        EXPECT_EQ(p.C().visible, c.visible) << "flags " << c.flags;
        EXPECT_EQ(p.C().alpha, c.alpha) << "flags " << c.flags;
        EXPECT_EQ(p.C().position[0], c.x) << "flags " << c.flags;
        EXPECT_EQ(p.C().position[1], c.y) << "flags " << c.flags;
        EXPECT_EQ(p.C().position[2], c.z) << "flags " << c.flags;
        EXPECT_EQ(p.C().hasClip, c.clip) << "flags " << c.flags;
        // Neither sprite has a matrix, so inheriting position alone never creates one.
        EXPECT_FALSE(p.C().hasMatrix) << "flags " << c.flags;
    }
}

TEST(SpriteState, ChildMatrixUnderAPlainParentMovesByBothPositions) {
    Pair p;
    float m[16];
    GearMatrixIdentity(m);
    m[0] = 2;  // twice as wide
    p.child.SetMatrix(m);
    p.Update();
    ASSERT_TRUE(p.C().hasMatrix);
    // local matrix x T(5, 6, 3) x T(100, 50, 7)
    EXPECT_FLOAT_EQ(p.C().matrix[0], 2);
    EXPECT_FLOAT_EQ(p.C().matrix[12], 105);
    EXPECT_FLOAT_EQ(p.C().matrix[13], 56);
    // Unlike the plain position case, the matrix path adds z as well: 3 + 7 = 10 at element 14.
    EXPECT_FLOAT_EQ(p.C().matrix[14], 10);
    // The local x of 20 is doubled to 40, then 105 is added; the local y of 10 gets 56 added.
    EXPECT_FLOAT_EQ(p.C().corners[3][0], 145);
    EXPECT_FLOAT_EQ(p.C().corners[3][1], 66);
}

TEST(SpriteState, PlainChildOfATurnedParentGetsAMatrixAndAQuadHitTest) {
    Pair p;
    // An anchor of (0, 0) makes the parent's turn pivot on its position (100, 50).
    p.parent.SetAnchorPoint(0, 0, 0);
    p.parent.MatrixBuilder().SetRotation(std::numbers::pi_v<float> / 2, 0, 0);
    p.parent.MatrixBuilder().Apply(&p.parent);
    p.Update();
    ASSERT_TRUE(p.C().hasMatrix) << "T(local position) x parent matrix";
    // (5, 6) turned clockwise about the parent's origin point (100, 50): (-6, 5).
    EXPECT_NEAR(p.C().corners[0][0], 94, 1e-4);
    EXPECT_NEAR(p.C().corners[0][1], 55, 1e-4);
    // The 20 x 10 child now covers x 84..94, y 55..75.
    POINT inside{90, 70}, outside{96, 57}, unturned{110, 58};
    EXPECT_TRUE(p.child.HitTest(&inside));
    EXPECT_FALSE(p.child.HitTest(&outside));
    EXPECT_FALSE(p.child.HitTest(&unturned)) << "where the child would be without the turn";
}

TEST(SpriteState, HitTestOfARotatedQuad) {
    GearSprite s;
    s.SetSize(100, 100);
    s.SetPosition(200, 200, 0);
    s.MatrixBuilder().SetRotation(std::numbers::pi_v<float> / 4, 0, 0);  // a diamond about (250, 250)
    s.MatrixBuilder().Apply(&s);
    s.UpdateState(nullptr, nullptr);
    struct Case {
        POINT p;
        bool hit;
    } cases[] = {{{250, 250}, true}, {{250, 185}, true}, {{202, 202}, false}, {{298, 298}, false},
                 {{250, 175}, false}, {{315, 250}, true}, {{322, 250}, false}};
    for (const Case& c : cases) EXPECT_EQ(s.HitTest(&c.p), c.hit) << c.p.x << "," << c.p.y;
}

TEST(SpriteState, HitTestExcludesRightAndBottomEdgesAndHonoursTheClip) {
    GearSprite s;
    s.SetSize(10, 10);
    s.SetPosition(20, 30, 0);
    s.UpdateState(nullptr, nullptr);
    struct Case {
        POINT p;
        bool hit;
    } cases[] = {{{20, 30}, true}, {{29, 39}, true}, {{30, 35}, false}, {{25, 40}, false}, {{19, 35}, false}};
    for (const Case& c : cases) EXPECT_EQ(s.HitTest(&c.p), c.hit) << c.p.x << "," << c.p.y;
    const RECT clip{0, 0, 5, 5};  // relative to nothing: (0, 0) without a parent
    s.SetClipRect(&clip);
    s.UpdateState(nullptr, nullptr);
    POINT p{22, 32};
    // (22, 32) is inside the sprite but outside the 0..5 clip, which no parent has moved.
    EXPECT_FALSE(s.HitTest(&p));
}

TEST(SpriteState, OwnClipOutsideTheInheritedOneLeavesAnEmptyClip) {
    Pair p;
    const RECT parentClip{0, 0, 50, 50}, childClip{10, 10, 20, 20};
    p.parent.SetClipRect(&parentClip);
    // This gives 110..120 x 60..70, with no overlap with the parent's 0..50; the record keeps
    // hasClip with zeros (top is not checked), so even (106, 57), inside the child's 105..125 x
    // 56..66, misses.
    p.child.SetClipRect(&childClip);  // moved by the parent's position: 110..120, outside
    p.Update();
    EXPECT_TRUE(p.C().hasClip);
    EXPECT_EQ(p.C().clip.left, 0);
    EXPECT_EQ(p.C().clip.right, 0);
    EXPECT_EQ(p.C().clip.bottom, 0);
    POINT inside{106, 57};
    EXPECT_FALSE(p.child.HitTest(&inside));
}

TEST(SpriteState, OwnClipIsMovedByTheParentAndCutByItsClip) {
    Pair p;
    const RECT parentClip{0, 0, 115, 200}, childClip{10, 10, 40, 40};
    p.parent.SetClipRect(&parentClip);
    p.child.SetClipRect(&childClip);
    p.Update();
    // 10..40 moved by (100, 50) becomes 110..140 x 60..90; the parent's own clip, unmoved because
    // the parent has no parent, cuts the right to 115.
    EXPECT_EQ(p.C().clip.left, 110);
    EXPECT_EQ(p.C().clip.top, 60);
    EXPECT_EQ(p.C().clip.right, 115);
    EXPECT_EQ(p.C().clip.bottom, 90);
}

TEST(SpriteState, ChangeTestReportsWhatWouldDrawDifferently) {
    GearSprite s;
    s.SetSize(10, 10);
    EXPECT_TRUE(s.UpdateState(nullptr, nullptr)) << "the first frame after the initial record";
    EXPECT_FALSE(s.UpdateState(nullptr, nullptr)) << "nothing changed";
    const float moved[3] = {0.25f, 0, 0};
    s.SetPosition(moved);
    // A move of 0.25 is reported; only z is passed over, as the next step shows.
    EXPECT_TRUE(s.UpdateState(nullptr, nullptr)) << "less than a pixel is still a move";
    const float deeper[3] = {0.25f, 0, 9};
    s.SetPosition(deeper);
    EXPECT_FALSE(s.UpdateState(nullptr, nullptr)) << "z is not compared";
    s.Invalidate();
    EXPECT_TRUE(s.UpdateState(nullptr, nullptr));
    EXPECT_FALSE(s.UpdateState(nullptr, nullptr)) << "Invalidate reports exactly one change";
    const float nan[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    s.SetPosition(nan);
    // The first update after setting NaN is a real change in any case; the second, with nothing
    // set in between, is the one under test.
    s.UpdateState(nullptr, nullptr);
    EXPECT_TRUE(s.UpdateState(nullptr, nullptr)) << "a NaN position always counts as a change";
}

// Jobs set their sprites' places every frame, mostly to what they are: a setter given the
// value the sprite has changes nothing, and every setter still sees the smallest difference.
TEST(SpriteState, SettersGivenWhatTheSpriteHasChangeNothingAndSeeTheLeastDifference) {
    // 1/64 is exact in float, so nudged differs from at by a small step that the test still
    // expects to be seen.
    static constexpr float at[3] = {3, 4, 0}, nudged[3] = {3.0f, 4.0f + 1.0f / 64, 0};
    struct Case {
        const char* name;
        void (*same)(GearSprite&);
        void (*other)(GearSprite&);
    } cases[] = {
        {"position", [](GearSprite& s) { s.SetPosition(3, 4, 0); },
         [](GearSprite& s) { s.SetPosition(3, 5, 0); }},
        {"position in floats", [](GearSprite& s) { s.SetPosition(at); }, [](GearSprite& s) { s.SetPosition(nudged); }},
        {"origin", [](GearSprite& s) { s.SetOrigin(1, 2); }, [](GearSprite& s) { s.SetOrigin(1, 3); }},
        {"origin in floats", [](GearSprite& s) { const float o[3] = {1, 2, 0}; s.SetOrigin(o); },
         [](GearSprite& s) { const float o[3] = {1.5f, 2, 0}; s.SetOrigin(o); }},
        {"size", [](GearSprite& s) { s.SetSize(10, 20); }, [](GearSprite& s) { s.SetSize(10, 21); }},
        {"alpha", [](GearSprite& s) { s.SetAlpha(200); }, [](GearSprite& s) { s.SetAlpha(201); }},
        {"visible", [](GearSprite& s) { s.SetVisible(true); }, [](GearSprite& s) { s.SetVisible(false); }},
    };
    for (const Case& c : cases) {
        Pair p;
        p.child.SetPosition(at);
        p.child.SetOrigin(1, 2);
        p.child.SetSize(10, 20);
        p.child.SetAlpha(200);
        p.Update();
        // Two updates settle the records, so the first frame's change and the serial are steady
        // before the same-value setter runs.
        p.Update();
        const uint64_t serial = p.child.StateSerial();
        c.same(p.child);
        EXPECT_FALSE(p.Update()) << c.name;
        EXPECT_EQ(p.child.StateSerial(), serial) << c.name << ": children need not look again";
        c.other(p.child);
        EXPECT_TRUE(p.Update()) << c.name;
        c.same(p.child);
        // Setting the old value back is also a change, because it is compared with the frame
        // before.
        EXPECT_TRUE(p.Update()) << c.name << ": set back";
    }
}

// The previous record is the whole current record of the frame before, also when the
// change test saw no change (z) and after a matrix came and went.
TEST(SpriteState, PreviousStateIsTheFrameBefore) {
    GearSprite s;
    EXPECT_TRUE(s.GetState()->valid) << "initial records are valid before the first frame";
    EXPECT_TRUE(s.GetPrevState()->valid);
    s.SetSize(10, 10);
    s.SetPosition(5, 5, 1);
    s.UpdateState(nullptr, nullptr);
    // The first update moves the initial record, size 0, into the previous slot.
    EXPECT_EQ(s.GetPrevState()->size[0], 0);
    EXPECT_EQ(s.GetState()->size[0], 10);
    s.UpdateState(nullptr, nullptr);
    EXPECT_EQ(s.GetPrevState()->size[0], 10);
    EXPECT_EQ(s.GetPrevState()->position[0], 5);

    s.SetPosition(5, 5, 4);
    EXPECT_FALSE(s.UpdateState(nullptr, nullptr));
    EXPECT_EQ(s.GetPrevState()->position[2], 1) << "an uncompared field still has its last value";
    EXPECT_EQ(s.GetState()->position[2], 4);

    float m[16];
    GearMatrixIdentity(m);
    m[0] = 2;
    s.SetMatrix(m);
    EXPECT_TRUE(s.UpdateState(nullptr, nullptr));
    EXPECT_FALSE(s.GetPrevState()->hasMatrix);
    // x 5 plus the width of 10 doubled by m[0] gives 25.
    EXPECT_EQ(s.GetState()->corners[3][0], 25);
    s.UpdateState(nullptr, nullptr);
    EXPECT_TRUE(s.GetPrevState()->hasMatrix);
    EXPECT_EQ(s.GetPrevState()->corners[3][0], 25);
    s.SetMatrix(nullptr);
    // Dropping the matrix is reported, and the previous record still holds the matrix corners.
    EXPECT_TRUE(s.UpdateState(nullptr, nullptr));
    EXPECT_TRUE(s.GetPrevState()->hasMatrix);
    EXPECT_EQ(s.GetPrevState()->corners[3][0], 25);
    EXPECT_FALSE(s.GetState()->hasMatrix);

    const RECT clip{1, 2, 3, 4};
    s.SetClipRect(&clip);
    s.UpdateState(nullptr, nullptr);
    EXPECT_FALSE(s.GetPrevState()->hasClip);
    EXPECT_EQ(s.GetState()->clip.bottom, 4);
    EXPECT_EQ(s.GetClipRect()->right, 3);

    // ResetState(true) leaves both records invalid; the first update after it reports a change and
    // fills only the current record.
    s.ResetState(true);
    EXPECT_FALSE(s.GetState()->valid) << "forgotten: the initial record, not yet filled";
    EXPECT_FALSE(s.GetPrevState()->valid);
    EXPECT_EQ(s.GetPrevState()->size[0], 0);
    EXPECT_TRUE(s.UpdateState(nullptr, nullptr));
    EXPECT_FALSE(s.GetPrevState()->valid);
    EXPECT_TRUE(s.GetState()->valid);
}

TEST(SpriteState, HiddenSpriteChangesOnlyWhenHiddenOrShown) {
    Pair p;
    p.Update();
    p.child.SetVisible(false);
    EXPECT_TRUE(p.Update()) << "the frame it is hidden";
    // Position and alpha changes made while hidden are not reported; once shown, the parent's 100
    // is added: 50 + 100 = 150.
    p.child.SetPosition(50, 50, 0);
    p.child.SetAlpha(3);
    EXPECT_FALSE(p.Update()) << "changes while hidden";
    EXPECT_EQ(p.C().position[0], 50) << "nothing derived from the parent while hidden";
    p.child.SetVisible(true);
    EXPECT_TRUE(p.Update()) << "the frame it is shown";
    EXPECT_EQ(p.C().position[0], 150);
}

TEST(SpriteState, InputFlagsComeFromTheParentWhenTheChildHasNone) {
    struct Flagged : GearSprite {
        // Writes inputFlags straight into the local settings the record is built from, through
        // EditLocal.
        void SetInputFlags(int32_t f) { EditLocal().inputFlags = f; }
    } parent;
    GearSprite child;
    parent.SetInputFlags(0x2);
    // Even with every inherit flag off, a child that never set inputFlags still takes the parent's
    // 0x2.
    child.SetInheritFlags(0);
    parent.UpdateState(nullptr, nullptr);
    child.UpdateState(parent.GetState(), nullptr);
    EXPECT_EQ(child.GetState()->inputFlags, 0x2);
}

TEST(SpriteState, AnchorOffsetFollowsTheModeBits) {
    GearSprite s;
    s.SetSize(100, 50);
    s.SetAnchorPoint(7.0f, 8.0f, 9.0f);
    struct Case {
        int32_t mode;
        float x, y;
    } cases[] = {{0x22, 50, 25}, {0x11, 0, 0}, {0x44, 100, 50}, {0, 7, 8}, {0x4, 100, 8}, {0x40, 7, 50}};
    for (const Case& c : cases) {
        s.SetAnchorMode(c.mode);
        const float* a = s.GetAnchorOffset();
        EXPECT_EQ(a[0], c.x) << std::hex << c.mode;
        EXPECT_EQ(a[1], c.y) << std::hex << c.mode;
        EXPECT_EQ(a[2], 9) << std::hex << c.mode;
    }
}

TEST(SpriteState, ToLocalUndoesPositionOrMatrix) {
    GearSprite s;
    s.SetSize(100, 50);
    s.SetPosition(300, 200, 0);
    s.UpdateState(nullptr, nullptr);
    const float in[3] = {310, 220, 0};
    float out[3];
    // Without a matrix, ToLocal subtracts the position: (310, 220) - (300, 200) = (10, 20).
    s.ToLocal(out, in);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 20);
    s.MatrixBuilder().SetScale(2, 2);
    s.MatrixBuilder().Apply(&s);
    s.UpdateState(nullptr, nullptr);
    const float corner[3] = {250, 175, 0};  // where the top-left went
    // After doubling about the centre, ToLocal undoes the matrix, so the top-left's screen point
    // maps back to local (0, 0).
    s.ToLocal(out, corner);
    EXPECT_NEAR(out[0], 0, 1e-3);
    EXPECT_NEAR(out[1], 0, 1e-3);
}

TEST(SpriteBounds, CoverTheDrawnAreaInsideTheClip) {
    const RECT area{0, 0, 800, 600};
    const SIZE cell{16, 32};
    // Each call builds a fresh set over the 800 x 600 area with 16 x 32 cells; a null GetBounds,
    // meaning nothing to draw, is returned as -1s.
    auto bounds = [&](const GearSpriteState& s) {
        GearMultiRects set;
        set.Init(&area, &cell);
        set.AddSpriteBounds(&s);
        const RECT* b = set.GetBounds();
        return b ? *b : RECT{-1, -1, -1, -1};
    };
    GearSpriteState s;
    s.position[0] = 100.7f, s.position[1] = 50;
    s.origin[0] = 10, s.origin[1] = 5;
    s.size[0] = 30, s.size[1] = 20;
    RECT r = bounds(s);
    // 100.7 - 10 = 90.7 and 90.7 + 30 = 120.7, each with the fraction dropped; top is 50 - 5 = 45,
    // bottom 45 + 20 = 65.
    EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}), (std::array{90, 45, 120, 65}));
    s.hasClip = true;
    s.clip = RECT{0, 0, 100, 60};
    r = bounds(s);
    EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}), (std::array{90, 45, 100, 60}));
    s.clip = RECT{0, 0, 50, 50};
    // The 50 x 50 clip misses 90..120 entirely.
    EXPECT_EQ(bounds(s).left, -1) << "clipped away: nothing";
    s.hasClip = false;
    s.visible = false;
    EXPECT_EQ(bounds(s).left, -1) << "invisible: nothing";
    s.visible = true;
    s.hasMatrix = true;
    const float corners[4][3] = {{10.5f, 20, 0}, {40, 5.9f, 0}, {12, 60, 0}, {41.2f, 44, 0}};
    std::memcpy(s.corners, corners, sizeof corners);
    r = bounds(s);
    // With a matrix, the corners set the bounds: minimum x 10.5 and y 5.9 round down to 10 and 5,
    // while maximum x 41.2 and y 60 give 42 and 61, one past their floors.
    EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}), (std::array{10, 5, 42, 61}));
}

}  // namespace
