// Every SIMD form against the exact scalar model of its arithmetic, over
// random rows of many lengths at destination offsets 0 and 4 modulo 8.
#include <gtest/gtest.h>

#include "engine/raster/blend_layer.h"
#include "engine/raster/box_blur.h"
#include "engine/raster/stretch.h"
#include "raster_test_util.h"

namespace {

// Lengths cover the empty row, single pixels, and values on both sides of 4, 8 and 16, so the
// forms meet many different tail lengths. The largest, 130, still fits the 136-pixel rows the
// tests copy.
constexpr int kSimdLengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 64, 77, 130};

// A destination row starting at byte offset 0 or 4 modulo 8 inside an aligned block.
struct SimdRow {
    // 140 words leave room for a 136-pixel row copied at offset 1, which ends at word 137.
    // alignas(16) fixes the block start, so the offset alone sets the row's alignment.
    alignas(16) uint32_t buf[140];
    // offset4 counts uint32_t words. Offset 0 starts the row at byte 0 and offset 1 starts it at
    // byte 4, the two alignments modulo 8 these tests use.
    uint32_t* at(int offset4) { return buf + offset4; }
};

}  // namespace

// For each of types 16 to 31, the SIMD set and its model each get an identical copy of one
// destination and the same source. The four entry points plain, hold, opacity and both are then
// compared one by one.
TEST(SimdForms, LayerBlendRowsMatchTheirModels) {
    SetUpRasterLibrary();
    // A fixed seed makes every random row and opacity the same from run to run, so a failing case
    // can be repeated.
    std::mt19937 rng(1);
    for (int type = 16; type < 32; ++type) {
        LayerBlendRows simd = MmxLayerBlendRows(type), model = MmxModelLayerBlendRows(type);
        for (int n : kSimdLengths) {
            for (int off : {0, 1}) {
                auto src = RandomPixels(rng, 136), dst = RandomPixels(rng, 136);
                for (int variant = 0; variant < 4; ++variant) {
                    SimdRow a, b;
                    std::copy(dst.begin(), dst.end(), a.at(off));
                    std::copy(dst.begin(), dst.end(), b.at(off));
                    // rng() % 254 gives 0 to 253, so op runs from 1 to 254 and never takes the
                    // extremes 0 or 255.
                    int op = 1 + static_cast<int>(rng() % 254);
                    switch (variant) {
                    case 0: simd.plain(a.at(off), src.data(), n); model.plain(b.at(off), src.data(), n); break;
                    case 1: simd.hold(a.at(off), src.data(), n); model.hold(b.at(off), src.data(), n); break;
                    case 2: simd.opacity(a.at(off), src.data(), n, op); model.opacity(b.at(off), src.data(), n, op); break;
                    default: simd.both(a.at(off), src.data(), n, op); model.both(b.at(off), src.data(), n, op); break;
                    }
                    // All 136 words are compared, not only the first n. A form that writes past
                    // the row end, when the other form does not, fails here too.
                    ASSERT_TRUE(std::equal(a.at(off), a.at(off) + 136, b.at(off)))
                        << "type " << type << " variant " << variant << " n " << n << " off " << off;
                }
            }
        }
    }
}

TEST(SimdForms, BilinearRowsMatchTheirModels) {
    SetUpRasterLibrary();
    std::mt19937 rng(2);
    using Plain = void (*)(uint32_t*, int32_t, const uint32_t*, const uint32_t*, int32_t, int32_t, int32_t);
    using Opac = void (*)(uint32_t*, int32_t, const uint32_t*, const uint32_t*, int32_t, int32_t, int32_t, int32_t);
    // Each pair holds a SIMD row function and its scalar model, for types 0 and 11. The opac pairs
    // take the extra opacity argument.
    const std::pair<Plain, Plain> plain[] = {{BilinearType0PlainMmx, BilinearType0PlainMmxModel},
                                             {BilinearType11PlainMmx, BilinearType11PlainMmxModel}};
    const std::pair<Opac, Opac> opac[] = {{BilinearType0OpacityMmx, BilinearType0OpacityMmxModel},
                                          {BilinearType11OpacityMmx, BilinearType11OpacityMmxModel}};
    for (int n : kSimdLengths) {
        for (int off : {0, 1}) {
            auto up = RandomPixels(rng, 200), lo = RandomPixels(rng, 200), dst = RandomPixels(rng, 136);
            // As the bound below reads them, x and step are in 1/65536 of a source pixel. The step
            // therefore ranges from a tiny fraction up to about 1.37 pixels.
            int32_t step = 1 + static_cast<int32_t>(rng() % 90000);
            int32_t x = static_cast<int32_t>(rng() % 65536);
            // This keeps the last sampled position, x + step * n, below column 198 of the
            // 200-pixel source rows. The products are taken in int64_t so they cannot overflow.
            if (int64_t{x} + int64_t{step} * n >= 198 * 65536) step = 65536 / 2;
            // fy is the vertical weight from 0 to 255. op is 1 to 254, as in the layer test.
            int32_t fy = static_cast<int32_t>(rng() % 256), op = 1 + static_cast<int32_t>(rng() % 254);
            for (auto [f, m] : plain) {
                SimdRow a, b;
                std::copy(dst.begin(), dst.end(), a.at(off));
                std::copy(dst.begin(), dst.end(), b.at(off));
                f(a.at(off), n, up.data(), lo.data(), fy, x, step);
                m(b.at(off), n, up.data(), lo.data(), fy, x, step);
                ASSERT_TRUE(std::equal(a.at(off), a.at(off) + 136, b.at(off))) << n;
            }
            for (auto [f, m] : opac) {
                SimdRow a, b;
                std::copy(dst.begin(), dst.end(), a.at(off));
                std::copy(dst.begin(), dst.end(), b.at(off));
                f(a.at(off), n, up.data(), lo.data(), fy, x, step, op);
                m(b.at(off), n, up.data(), lo.data(), fy, x, step, op);
                ASSERT_TRUE(std::equal(a.at(off), a.at(off) + 136, b.at(off))) << n;
            }
        }
    }
}

// Column updates and small-window outputs give the portable results; the
// large-window outputs follow the reciprocal model.
TEST(SimdForms, BlurRowsMatchTheirModels) {
    std::mt19937 rng(3);
    for (CpuFeatureWord word : {kMmx, kMmx | CPU_MMX_EXT, kModernX86}) {
        RasterRoutineTable t;
        // Filling the table first gives every slot a value. SelectRasterRoutinesFor then replaces
        // the slots it picks for word.
        FillPortableRasterRoutines(t);
        SelectRasterRoutinesFor(t, word);
        for (int n : kSimdLengths) {
            for (int off : {0, 1}) {
                auto enter = RandomPixels(rng, 136), leave = RandomPixels(rng, 136);
                // Each column holds four sums, so offset off shifts the start by 4 * off elements,
                // one whole column.
                std::vector<uint16_t> s16(4 * 140), r16(4 * 140);
                std::vector<uint32_t> s32(4 * 140), r32(4 * 140);
                for (auto& v : s16) v = static_cast<uint16_t>(rng());
                for (auto& v : s32) v = rng() % 4000000;
                for (bool alpha : {false, true}) {
                    // Both forms start from the same sums. ASSERT_EQ then compares the whole
                    // vectors, which also catches writes outside the row.
                    auto a16 = s16, b16 = s16;
                    (alpha ? t.blurColumnUpdateSmallAlpha : t.blurColumnUpdateSmall)(a16.data() + 4 * off, enter.data(), leave.data(), n);
                    (alpha ? BlurColumnUpdateSmallAlpha : BlurColumnUpdateSmall)(b16.data() + 4 * off, enter.data(), leave.data(), n);
                    ASSERT_EQ(a16, b16) << n;
                    auto a32 = s32, b32 = s32;
                    (alpha ? t.blurColumnUpdateLargeAlpha : t.blurColumnUpdateLarge)(a32.data() + 4 * off, enter.data(), leave.data(), n);
                    (alpha ? BlurColumnUpdateLargeAlpha : BlurColumnUpdateLarge)(b32.data() + 4 * off, enter.data(), leave.data(), n);
                    ASSERT_EQ(a32, b32) << n;
                }
                // Output rows: running sums that stay in range for the divisor.
                for (int32_t area : {1, 2, 3, 9, 127, 128, 255}) {
                    // The same zeroed array is passed as both column arguments.
                    std::vector<uint16_t> cols(4 * 140, 0);
                    uint16_t run[4];
                    // A window of area pixels can sum to at most 255 * area per channel. For
                    // example, area 255 gives 65025, which still fits uint16_t.
                    for (auto& v : run) v = static_cast<uint16_t>(rng() % (255 * area + 1));
                    for (bool alpha : {false, true}) {
                        SimdRow a, b;
                        uint16_t ra[4], rb[4];
                        std::copy(run, run + 4, ra);
                        std::copy(run, run + 4, rb);
                        if (alpha) {  // colour sums never exceed the alpha sum
                            // The alpha sum is set to its maximum, so every random colour sum,
                            // itself at most 255 * area, stays at or below it.
                            ra[3] = rb[3] = static_cast<uint16_t>(255 * area);
                        }
                        (alpha ? t.blurOutputSmallAlpha : t.blurOutputSmall)(a.at(off), ra, cols.data(), cols.data(), area, n);
                        (alpha ? BlurOutputSmallAlpha : BlurOutputSmall)(b.at(off), rb, cols.data(), cols.data(), area, n);
                        // Only the n written pixels are compared here.
                        ASSERT_TRUE(std::equal(a.at(off), a.at(off) + n, b.at(off))) << area;
                    }
                }
                for (int32_t area : {1, 2, 3, 256, 300, 4097, 65535, 1000000}) {
                    // Sums move but stay within what a window of this area can hold.
                    std::vector<uint32_t> e(4 * 140), l(4 * 140);
                    for (size_t i = 0; i < e.size(); ++i) {
                        e[i] = rng() % 3;
                        // Below area 1000, the entering and leaving sums are equal, so the running
                        // sums do not move. Above it, they differ by at most 2 per channel per
                        // column.
                        l[i] = area < 1000 ? e[i] : rng() % 3;
                    }
                    uint32_t run[4];
                    for (auto& v : run)
                        v = static_cast<uint32_t>(area < 1000 ? rng() % (255 * area + 1) : 300 + rng() % (255 * area - 600));
                    for (bool alpha : {false, true}) {
                        SimdRow a, b;
                        uint32_t ra[4], rb[4];
                        std::copy(run, run + 4, ra);
                        std::copy(run, run + 4, rb);
                        (alpha ? t.blurOutputLargeAlpha : t.blurOutputLarge)(a.at(off), ra, e.data(), l.data(), area, n);
                        (alpha ? BlurOutputLargeAlphaMmxModel : BlurOutputLargeMmxModel)(b.at(off), rb, e.data(), l.data(), area, n);
                        ASSERT_TRUE(std::equal(a.at(off), a.at(off) + n, b.at(off))) << area;
                        // The running sums left behind must match as well, because the caller
                        // carries them into the next row.
                        ASSERT_TRUE(std::equal(ra, ra + 4, rb));
                    }
                }
            }
        }
    }
}
