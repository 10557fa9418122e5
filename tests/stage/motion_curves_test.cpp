/*
 * Checks mv_bspline, which smooths a list of points and then scales and offsets the result, and
 * mv_ip, the ease-out curve, as used by TweenByCurve. Three points 0, 1, 0 give 2/3 at the middle.
 * Points 2…8 with scale 10 and offset −1 give 2 × 10 − 1 = 19 at the start and 79 at the end. An
 * empty list gives the offset alone.
 */
#include <gtest/gtest.h>

#include "engine/stage/motion_curves.h"

TEST(MotionCurves, BsplineStartsAndEndsOnItsEndPointsAndSmoothsTheMiddle) {
    const std::vector<float> bump{0.0f, 1.0f, 0.0f};
    const mv_bspline curve(&bump, 1.0f, 0.0f);
    struct Case {
        float x, expected;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 2.0f / 3.0f}, {0.25f, 1.0f / 6.0f}, {0.75f, 1.0f / 6.0f}, {0.125f, 0.0208333f}};
    for (const Case& c : cases) EXPECT_NEAR(curve.GetValue(c.x), c.expected, 1e-6f) << "x " << c.x;

    const std::vector<float> ramp{2.0f, 4.0f, 6.0f, 8.0f};
    const mv_bspline scaled(&ramp, 10.0f, -1.0f);
    EXPECT_NEAR(scaled.GetValue(0.0f), 19.0f, 1e-4f);
    EXPECT_NEAR(scaled.GetValue(1.0f), 79.0f, 1e-4f);
    EXPECT_NEAR(scaled.GetValue(0.5f), 49.0f, 1e-4f) << "symmetric points meet in the middle";

    const std::vector<float> none;
    EXPECT_EQ(mv_bspline(&none, 3.0f, 7.0f).GetValue(0.4f), 7.0f);
}

TEST(MotionCurves, TweenByCurveAndTheEaseOut) {
    const mv_ip ease;
    EXPECT_FLOAT_EQ(ease.GetValue(0.5f), 0.75f);
    EXPECT_FLOAT_EQ(ease.GetValue(1.0f), 1.0f);
    // From 0 to 100 halfway through the ease gives 0 + 100 × 0.75 = 75. From 100 to 0 gives 100 −
    // 75 = 25.
    EXPECT_EQ(TweenByCurve(&ease, 1000, 500, 0, 100), 75);
    EXPECT_EQ(TweenByCurve(&ease, 1000, 500, 100, 0), 25);
    // At a quarter of the time, −100 + 100 × ease(0.25) falls between −57 and −56, and the test
    // expects −56.
    EXPECT_EQ(TweenByCurve(&ease, 1000, 250, -100, 0), -56) << "truncated toward zero, not floored";
    EXPECT_EQ(TweenByCurve(&ease, 1000, 1000, 3, 9), 9);
    // A negative elapsed time returns the start value.
    EXPECT_EQ(TweenByCurve(&ease, 1000, -5, 3, 9), 3);
    EXPECT_EQ(TweenByCurve(&ease, 1000, -5, 4, 4), 4);
}
