/*
 * Checks integer and float easing by curve type, duration, time and end values at points where
 * each curve's value is known. Further cases check that times outside the duration hold the ends,
 * and in which order the special cases apply. A last test times a scoped counter on a virtual
 * clock and checks the single line it prints.
 */
#include <gtest/gtest.h>

#include "engine/fader/ease.h"

TEST(EaseValueInt, CurvesAtTheirKnownPoints) {
    struct Case {
        int type, duration, time, from, to, expected;
    };
    // At one half, type 1 gives 0.75 of the way (191 of 255), and types 2 and 3 give sin and 1 -
    // cos of pi / 4 (180 and 74), with results truncated. Unknown type 9 stays at its start.
    const Case cases[] = {
        {0, 100, 50, 0, 255, 127},   {4, 100, 50, 0, 255, 127},  {1, 100, 50, 0, 255, 191},
        {2, 100, 50, 0, 255, 180},   {3, 100, 50, 0, 255, 74},   {0, 1000, 500, 255, 0, 127},
        {4, 1000, 250, 0, 1000, 146}, {9, 100, 50, 10, 20, 10},  {0, 100, 25, 40, 40, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EaseValueInt(c.type, c.duration, c.time, c.from, c.to), c.expected)
            << "type " << c.type << " at " << c.time << " of " << c.duration;
}

TEST(EaseValueInt, EndsHoldOutsideTheDuration) {
    for (int type = 0; type <= 5; ++type) {
        EXPECT_EQ(EaseValueInt(type, 100, 100, 3, 250), 250);
        EXPECT_EQ(EaseValueInt(type, 100, 5000, 3, 250), 250);
        EXPECT_EQ(EaseValueInt(type, 100, -1, 3, 250), 3);
    }
    EXPECT_EQ(EaseValueInt(0, 0, 0, 3, 250), 250) << "a duration of 0 is over at once";
}

TEST(EaseValue, CurvesAtChosenPoints) {
    struct Case {
        int type, duration, time;
        float from, to, expected;
    };
    const Case cases[] = {
        {4, 1000, 500, 0, 10, 5.0f},      {1, 1000, 500, 0, 10, 7.5f},  {0, 200, 50, 2, 6, 3.0f},
        {2, 100, 50, 0, 1, 0.7071066f},   {3, 100, 50, 0, 1, 0.2928931f}, {4, 1000, 250, 1, 0, 0.8535534f},
        {1, 1000, 250, 1.0f, 0.0f, 0.5625f}, {7, 100, 50, 3, 9, 3.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EaseValue(c.type, c.duration, c.time, c.from, c.to), c.expected, 1e-5f)
            << "type " << c.type << " at " << c.time << " of " << c.duration;
}

TEST(EaseValue, SpecialCasesComeInTheirOrder) {
    EXPECT_EQ(EaseValue(4, 100, -50, 2.5f, 2.5f), 2.5f) << "from = to wins over a negative time";
    EXPECT_EQ(EaseValue(9, 100, 100, 1.0f, 4.0f), 4.0f) << "the end wins over an unknown type";
    EXPECT_EQ(EaseValue(1, 100, -1, 1.0f, 4.0f), 1.0f);
    EXPECT_EQ(EaseValue(0, 0, 0, 1.0f, 4.0f), 4.0f);
}

#include "engine/fader/pcount.h"
#include "platform/clock.h"
#include "platform/debug_output.h"

// Advance counts milliseconds, so 3 ms reads as 3000 microseconds. The further 5 ms after Print
// and the end of the scope must add no second line.
TEST(PCount, PrintsItsLabelAndMicrosecondsOnce) {
    plat::ScopedVirtualClock clock(70);
    const bool was = plat::DebugOutputEnabled();
    plat::SetDebugOutputEnabled(true);
    testing::internal::CaptureStderr();
    {
        GearPCount timing("build");
        clock.clock().Advance(3);
        EXPECT_EQ(timing.ElapsedMicroseconds(), 3000);
        timing.Print();
        clock.clock().Advance(5);
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    plat::SetDebugOutputEnabled(was);
    EXPECT_EQ(printed, "build 3000\n");
}
