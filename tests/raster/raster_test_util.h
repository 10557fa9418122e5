// Helpers shared by the raster tests.
#pragma once

#include <cstdint>
#include <algorithm>
#include <random>
#include <vector>

#include "engine/raster/raster_table.h"

// Installs the routine table a feature word selects for the duration of a test.
class ScopedRasterTable {
public:
    explicit ScopedRasterTable(CpuFeatureWord word) : saved_(RasterRoutines) {
        SetUpRasterLibrary();  // tables
        saved_ = RasterRoutines;
        FillPortableRasterRoutines(RasterRoutines);
        SelectRasterRoutinesFor(RasterRoutines, word);
    }
    ~ScopedRasterTable() { RasterRoutines = saved_; }
    ScopedRasterTable(const ScopedRasterTable&) = delete;
    ScopedRasterTable& operator=(const ScopedRasterTable&) = delete;

private:
    RasterRoutineTable saved_;
};

constexpr CpuFeatureWord kPortable = 0;
constexpr CpuFeatureWord kMmx = CPU_FPU | CPU_MMX;
constexpr CpuFeatureWord kModernX86 = CPU_FPU | CPU_MMX | CPU_MMX_EXT | CPU_SSE | CPU_SSE2 | CPU_CMOV;

// A pixel buffer with a surface over it.
struct TestImage {
    std::vector<uint32_t> px;
    RasterSurface s;
    TestImage(int w, int h, uint32_t fill = 0) : px(static_cast<size_t>(w) * h, fill) {
        s = {px.data(), 4 * w, w, h};
    }
    TestImage(const TestImage& o) : px(o.px), s(o.s) { s.bits = px.data(); }
    TestImage& operator=(const TestImage&) = delete;
    void Set(const std::vector<uint32_t>& v) { std::copy(v.begin(), v.end(), px.begin()); }
    uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * s.width + x]; }
};

inline std::vector<uint32_t> RandomPixels(std::mt19937& rng, size_t n) {
    std::vector<uint32_t> v(n);
    std::uniform_int_distribution<uint32_t> any;
    std::uniform_int_distribution<int> kind(0, 7);
    for (auto& p : v) {
        p = any(rng);
        // Sprinkle the alphas and channels where forms tend to differ.
        switch (kind(rng)) {
        case 0: p |= 0xFF000000u; break;
        case 1: p &= 0x00FFFFFFu; break;
        case 2: p = (p & 0x00FFFFFFu) | 0x01000000u; break;
        case 3: p = 0xFFFFFFFFu; break;
        default: break;
        }
    }
    return v;
}
