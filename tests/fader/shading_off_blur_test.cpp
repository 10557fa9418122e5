#include "engine/fader/shading_off_blur.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/pictures.h"

namespace {

using shading_off::Rows;

// A picture whose rows start one pixel into their block, so that no row is aligned to
// more than its pixels.
struct Picture {
    Picture(int w, int h) : width(w), height(h), block(size_t(w + 3) * size_t(h) + 1) {
        for (int y = 0; y < h; ++y) lines.push_back(block.data() + 1 + size_t(y) * size_t(w + 3));
    }
    Rows rows() { return {lines.data(), width, height}; }
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> out;
        for (uint32_t* row : lines) out.insert(out.end(), row, row + width);
        return out;
    }
    int width, height;
    std::vector<uint32_t> block;
    std::vector<uint32_t*> lines;
};

class BlurForms : public ::testing::Test {
protected:
    void TearDown() override { shading_off::LimitBlurForm(shading_off::kWidestBlurForm); }
};

// Streamed passes at every vector form against that many plain passes, each through a
// picture of its own: noise over all four bytes (so sums reach their highest lanes), odd
// and even widths around every vector width, down to the smallest picture a pass writes.
TEST_F(BlurForms, StreamedPassesEqualPlainPassesByteForByte) {
    std::mt19937 rng(11);
    const struct {
        int w, h;
    } sizes[] = {{12, 13}, {13, 14}, {19, 16}, {24, 13}, {37, 29}, {40, 31}, {67, 22}};
    for (auto [w, h] : sizes) {
        Picture source(w, h);
        for (uint32_t* row : source.lines)
            for (int x = 0; x < w; ++x) row[x] = rng() | (x % 5 == 0 ? 0xFFFFFFFFu : 0u);
        shading_off::FillBorder(source.rows());
        for (int passes : {1, 2, 3, 8}) {
            Picture want(w, h), spare(w, h);
            Picture* from = &source;
            for (int i = 0; i < passes; ++i) {
                Picture* into = i % 2 == 0 ? &want : &spare;
                shading_off::BlurPass(into->rows(), from->lines.data());
                shading_off::FillBorder(into->rows());
                from = into;
            }
            const std::vector<uint32_t> expected = from->Pixels();
            for (int form = 0; form <= shading_off::kWidestBlurForm; ++form) {
                shading_off::LimitBlurForm(form);
                Picture got(w, h);
                std::fill(got.block.begin(), got.block.end(), 0xDEADBEEFu);
                shading_off::BlurPasses(got.rows(), source.lines.data(), passes);
                EXPECT_TRUE(gear_test::SamePixels(got.Pixels(), expected, w, h))
                    << w << "x" << h << ", " << passes << " passes, form " << form;
            }
        }
    }
}

// Sums of a whole window of white reach 121 x 255 in every lane: the largest quotient.
TEST_F(BlurForms, WhiteStaysAtItsLargestQuotient) {
    Picture white(30, 20);
    for (uint32_t* row : white.lines) std::fill(row, row + 30, 0xFFFFFFFFu);
    for (int form = 0; form <= shading_off::kWidestBlurForm; ++form) {
        shading_off::LimitBlurForm(form);
        Picture got(30, 20);
        shading_off::BlurPasses(got.rows(), white.lines.data(), 2);
        // (121 * 255 * 541) >> 16 = 254, then (121 * 254 * 541) >> 16 = 253.
        EXPECT_EQ(got.Pixels(), std::vector<uint32_t>(30 * 20, 0xFDFDFDFDu)) << form;
    }
}

}  // namespace
