// The shading-off fade's blur. One pass of a W x H picture writes the pixels from (5, 5)
// to (W - 6, H - 7): per byte, (the sum of the 11 x 11 pixels around it * 541) >> 16. A
// border fill then stretches column 5, column W - 7, row 5 and row H - 7 over the 5 columns
// and rows before and the 6 after them. Pictures here are rows of 32-bit pixels, all of
// one size.
#pragma once
#include <cstdint>

namespace shading_off {

struct Rows {
    uint32_t* const* lines;
    int width;
    int height;
};

// True when a picture of that size is large enough for a pass to write anything.
bool Blurrable(int width, int height);

// One pass of in into out, pixel by pixel from the formula: the plain form that the
// streamed passes below are held to. The border of out is not written.
void BlurPass(const Rows& out, const uint32_t* const* in);
// Stretches the outermost kept pixels of a picture over its border.
void FillBorder(const Rows& picture);

// passes passes from in into out, each followed by a border fill: the pixels that as many
// rounds of BlurPass and FillBorder through pictures of their own would leave, with the
// border of out filled. in must be border-filled and may not be out. The passes run
// together, row by row, through a few rows of their own, so the pictures between them
// are never made. Pictures too small to blur are left as they are.
void BlurPasses(const Rows& out, const uint32_t* const* in, int passes);

// The widest vector form the streamed passes may use where the processor has it: 1 SSE2,
// 2 AVX2, 3 AVX-512 (the default). For tests.
constexpr int kWidestBlurForm = 3;
void LimitBlurForm(int level);
int BlurForm();

}  // namespace shading_off
