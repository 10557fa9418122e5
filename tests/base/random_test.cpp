/*
 * Pins GearRand to a fixed sequence for seed 1 that repeats after reseeding, and checks that even
 * the largest seed yields values from 0 to 0x7FFF.
 */
#include <gtest/gtest.h>

#include "engine/base/random.h"

namespace {

TEST(GearRand, SameSequenceForASeedEverywhere) {
    GearSrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected) EXPECT_EQ(GearRand(), value);
    GearSrand(1);
    EXPECT_EQ(GearRand(), 41);
    GearSrand(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        int v = GearRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 0x7FFF);
    }
}

}  // namespace
