/*
 * Checks the free alpha and matrix helpers and the sprite's matrix builder against hand-worked
 * numbers. Matrices are 16 floats and points go through them as row vectors, so a product applies
 * its left operand first. The builder tests set parameters through MatrixBuilder, Apply it to the
 * sprite, run UpdateState without a parent, and read the four screen corners of the state record.
 * The corners are ordered top-left, top-right, bottom-left, bottom-right.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/sprite/sprite.h"
#include "engine/sprite/sprite_math.h"

namespace {

// Compares only x and y within 1e-3; any third component is ignored.
void ExpectPoint(const float* p, float x, float y, const char* what) {
    EXPECT_NEAR(p[0], x, 1e-3f) << what;
    EXPECT_NEAR(p[1], y, 1e-3f) << what;
}

// A 100 x 50 sprite at (300, 200), origin 0, with its builder applied.
struct Placed {
    // The sprite covers x 300..400 and y 200..250, so its centre, the pivot the builder uses
    // unless an anchor is set, is (350, 225).
    Placed() {
        sprite.SetSize(100, 50);
        sprite.SetPosition(300, 200, 0);
    }
    // Runs as a root sprite: no parent record and a null second argument.
    const GearSpriteState& Update() {
        sprite.UpdateState(nullptr, nullptr);
        return *sprite.GetState();
    }
    GearSprite sprite;
};

// The expected values match (a x b) >> 8 except where a is 255, which gives b: 128 x 200 = 25600
// >> 8 = 100, while 127 x 255 = 32385 >> 8 = 126 shows that a b of 255 gets no such exception.
TEST(SpriteMath, AlphaMultiplyKeepsFullOpacityExactAndScalesTheRest) {
    struct Case {
        uint32_t a, b, out;
    } cases[] = {{128, 200, 100}, {255, 200, 200}, {255, 255, 255}, {0, 255, 0}, {128, 128, 64}, {127, 255, 126}};
    for (const Case& c : cases) EXPECT_EQ(GearAlphaMultiply(c.a, c.b), c.out) << c.a << " x " << c.b;
}

TEST(SpriteMath, ProductComposesLeftToRightAndMayWriteIntoAnOperand) {
    float s[16], t[16], m[16];
    GearMatrixIdentity(s);
    s[0] = 2, s[5] = 3;
    GearMatrixTranslation(t, 10, 20, 0);
    // The point (1, 1) is first scaled to (2, 3), then moved to (12, 23).
    GearMatrixMultiply(m, s, t);  // scale, then move
    const float in[3] = {1, 1, 0};
    float out[3];
    GearMatrixTransform(out, m, in);
    ExpectPoint(out, 12, 23, "scale then move");
    // The output aliases the first operand here, and the product must still come out right: (1, 1)
    // is moved to (11, 21), then scaled to (22, 63).
    GearMatrixMultiply(t, t, s);  // in place: move, then scale
    GearMatrixTransform(out, t, in);
    ExpectPoint(out, 22, 63, "move then scale");
}

TEST(SpriteMath, TransformDividesByTheFourthComponent) {
    float m[16];
    GearMatrixIdentity(m);
    m[11] = 0.001f;  // w = 1 + z / 1000
    const float in[3] = {100, 50, 1000};
    float out[3];
    // With w = 2 the point (100, 50) divides to (50, 25); the output z is not checked.
    GearMatrixTransform(out, m, in);
    ExpectPoint(out, 50, 25, "halved at z 1000");
}

TEST(SpriteMath, InverseTimesMatrixIsNearIdentity) {
    // Rotation, shear, scale, translation and a perspective term, with a zero on the
    // diagonal so the pivoting matters.
    const float cases[][16] = {
        {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 1, 0, 40, -7, 5, 1},
        {0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0.001f, 0, 0, 1, 0.002f, 400, 300, 0, 1},
        {1, 0.5f, 0.25f, 0, 0.3f, 2, 0, 0, 0.1f, 0, 4, 0, 12, 34, 56, 1},
    };
    // Only m x inv is checked, each element within 1e-4 of the identity; the first case has zeros
    // at elements 0 and 5 of the diagonal.
    for (const auto& m : cases) {
        float inv[16], product[16], id[16];
        GearMatrixInverse(inv, m);
        GearMatrixMultiply(product, m, inv);
        GearMatrixIdentity(id);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], id[i], 1e-4f) << "element " << i;
    }
}

// GearMatrixInverse reports no failure, so the test expects at least one non-finite element in the
// result instead.
TEST(SpriteMath, SingularMatrixGivesNonFiniteValuesNotAnError) {
    float m[16] = {};
    m[15] = 1;  // rows of zeros
    float inv[16];
    GearMatrixInverse(inv, m);
    bool nonFinite = false;
    for (float v : inv) nonFinite |= !std::isfinite(v);
    EXPECT_TRUE(nonFinite);
}

TEST(SpriteMatrixBuilder, ScaleTwoDoublesTheSpriteAboutItsCentre) {
    Placed p;
    p.sprite.MatrixBuilder().SetScale(2, 2);
    p.sprite.MatrixBuilder().Apply(&p.sprite);
    const GearSpriteState& s = p.Update();
    ASSERT_TRUE(s.hasMatrix);
    // The 100 x 50 sprite doubles to 200 x 100 about (350, 225), which puts its corners at 350 ±
    // 100 and 225 ± 50.
    ExpectPoint(s.corners[0], 250, 175, "top-left");
    ExpectPoint(s.corners[3], 450, 275, "bottom-right");
}

TEST(SpriteMatrixBuilder, QuarterTurnIsClockwiseAboutTheCentre) {
    Placed p;
    p.sprite.MatrixBuilder().SetRotation(std::numbers::pi_v<float> / 2, 0, 0);
    p.sprite.MatrixBuilder().Apply(&p.sprite);
    const GearSpriteState& s = p.Update();
    // With screen y pointing down, a clockwise quarter turn maps (dx, dy) to (-dy, dx): the
    // top-left offset (-50, -25) becomes (25, -50), and the top-right offset (50, -25) becomes
    // (25, 50).
    ExpectPoint(s.corners[0], 375, 175, "top-left");
    ExpectPoint(s.corners[1], 375, 275, "top-right");
    ExpectPoint(s.corners[2], 325, 175, "bottom-left");
}

TEST(SpriteMatrixBuilder, NeutralParametersGiveTheIdentityWithoutPivot) {
    Placed p;
    GearSpriteMatrix& b = p.sprite.MatrixBuilder();
    b.SetScale(1, 1);
    b.SetPostScale(1, 1);
    b.Apply(&p.sprite);
    // Exact equality, not a tolerance: unit scale and post-scale with no turn add no pivot move,
    // yet Apply still gives the sprite a matrix.
    ASSERT_NE(p.sprite.GetMatrix(), nullptr) << "the sprite has a matrix, equal to the identity";
    float id[16];
    GearMatrixIdentity(id);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p.sprite.GetMatrix()[i], id[i]);
}

TEST(SpriteMatrixBuilder, ExplicitAnchorAtZeroScalesAboutTheOrigin) {
    Placed p;
    p.sprite.SetAnchorPoint(0, 0, 0);
    p.sprite.MatrixBuilder().SetScale(2, 2);
    p.sprite.MatrixBuilder().Apply(&p.sprite);
    const GearSpriteState& s = p.Update();
    // With origin 0, the anchor (0, 0) is the sprite's top-left, so the bottom-right (400, 250)
    // moves to (300 + 200, 200 + 100).
    ExpectPoint(s.corners[0], 300, 200, "top-left stays");
    ExpectPoint(s.corners[3], 500, 300, "bottom-right doubles");
}

TEST(SpriteMatrixBuilder, ShearAndPostScaleFollowTheScaleAndRotation) {
    Placed p;
    p.sprite.SetAnchorPoint(0, 0, 0);
    GearSpriteMatrix& b = p.sprite.MatrixBuilder();
    b.transform[0].shearX = 0.5f;  // x += 0.5 y
    b.SetPostScale(1, 2);
    b.Apply(&p.sprite);
    const GearSpriteState& s = p.Update();
    // The local bottom-left (0, 50) is sheared to (25, 50) and stretched to (25, 100), then placed
    // at +(300, 200); the bottom-right goes from (100, 50) to (125, 100).
    ExpectPoint(s.corners[2], 325, 300, "bottom-left: sheared right, then stretched down");
    ExpectPoint(s.corners[3], 425, 300, "bottom-right");
}

TEST(SpriteMatrixBuilder, ScreenCentrePerspectiveLeavesASpriteAtTheCentreFlat) {
    GearSprite sprite;
    sprite.SetSize(100, 50);
    sprite.SetPosition(400, 300, 0);
    sprite.MatrixBuilder().transform[0].projection = 2;
    sprite.MatrixBuilder().Apply(&sprite);
    sprite.UpdateState(nullptr, nullptr);
    const GearSpriteState& s = *sprite.GetState();
    // With projection 2 and the top-left at (400, 300), the expected corners are the unturned
    // ones.
    ExpectPoint(s.corners[0], 400, 300, "top-left");
    ExpectPoint(s.corners[3], 500, 350, "bottom-right");
}

TEST(SpriteMatrixBuilder, TurnAboutXShortensThroughThePerspective) {
    Placed p;
    GearSpriteMatrix& b = p.sprite.MatrixBuilder();
    b.transform[0].projection = 1;
    b.SetRotation(0, 0.5f, 0);
    b.Apply(&p.sprite);
    const GearSpriteState& s = p.Update();
    // Only the shape is checked: the top and bottom widths differ and the height falls below the
    // unturned 50.
    const float top = s.corners[1][0] - s.corners[0][0], bottom = s.corners[3][0] - s.corners[2][0];
    EXPECT_NE(top, bottom) << "a trapezoid: the edge turned away is shorter";
    EXPECT_LT(s.corners[2][1] - s.corners[0][1], 50.0f);
}

}  // namespace
