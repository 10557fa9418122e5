// Pictures of failed pixel comparisons, written where a developer can look at them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gear_test {

// Writes the pictures side by side (0xAARRGGBB words, width x height each) to
// <build dir>/test-pictures/<test name>.png and prints the path. Each picture shows
// its colours opaque above its alpha as grey; small pictures are enlarged.
std::string SaveTestPicture(const std::vector<std::vector<uint32_t>>& pictures, int width, int height);

// Every pixel of got equals want. On a difference: how many and the first one, and a
// picture of got, want and the differing pixels (white).
::testing::AssertionResult SamePixels(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                      int width, int height);

}  // namespace gear_test
