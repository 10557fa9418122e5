/*
 * Checks how the raster routine table is filled and then specialised from a CPU feature word.
 * Entries builds a fresh table, fills it with portable routines and lets SelectRasterRoutinesFor
 * replace entries for a given word. It then flattens the table into a map from name to address.
 * Changed diffs that map against the word-0 map, so each selection test states exactly which names
 * a feature bit replaces. Further tests cover the table's size, the live table made at set-up, and
 * the probe that turns a CPUID snapshot into the feature word.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "engine/raster/blend_basic.h"
#include "engine/raster/blend_layer.h"
#include "engine/raster/block_line.h"
#include "engine/raster/box_blur.h"
#include "engine/raster/coded_channels.h"
#include "engine/raster/pixel_rows.h"
#include "engine/raster/raster_table.h"
#include "engine/raster/rule_rows.h"
#include "engine/raster/stretch.h"
#include "raster_test_util.h"

namespace {

// SetUpRasterLibrary runs first so the routines' tables exist; the table here is local and never
// installed as the live one.
std::map<std::string, const void*> Entries(CpuFeatureWord word) {
    SetUpRasterLibrary();
    RasterRoutineTable t;
    FillPortableRasterRoutines(t);
    SelectRasterRoutinesFor(t, word);
    std::map<std::string, const void*> out;
    ForEachRasterEntry(t, [&](std::string_view name, const void* p) { out[std::string(name)] = p; });
    return out;
}

// Both maps come from the same table layout, so base.at finds every name. A name lands in the
// result only when the word swapped its pointer.
std::set<std::string> Changed(CpuFeatureWord word) {
    auto base = Entries(0), sel = Entries(word);
    std::set<std::string> changed;
    for (auto& [name, p] : sel)
        if (base.at(name) != p) changed.insert(name);
    return changed;
}

// Casts a function pointer to const void* so it can be compared with the addresses
// ForEachRasterEntry reports.
const void* Addr(auto fn) { return reinterpret_cast<const void*>(fn); }

}  // namespace

// A default-constructed table is enough to walk the names. The 32 blend types by 4 variants give
// 128 grid cells; 111 of them hold an entry and type 13 holds none.
TEST(RasterTable, HasTheEntriesOfEveryFamily) {
    std::vector<std::string> names;
    RasterRoutineTable t;
    ForEachRasterEntry(t, [&](std::string_view n, const void*) { names.emplace_back(n); });
    EXPECT_EQ(names.size(), 259u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    int blend = 0;
    for (int type = 0; type < 32; ++type)
        for (int v = 0; v < 4; ++v) blend += BlendGridHasEntry(type, v);
    EXPECT_EQ(blend, 111);
    for (int v = 0; v < 4; ++v) EXPECT_FALSE(BlendGridHasEntry(13, v));
}

// Some portable slots share one routine, as fillRow with fillRowStream and the two rgb24 entries
// show.
TEST(RasterTable, PortableFillStoresEveryBuiltRoutineAndLeavesTheRestEmpty) {
    auto e = Entries(0);
    EXPECT_EQ(e["copyRowKeepAlpha"], Addr(CopyRowKeepAlpha));
    EXPECT_EQ(e["blend1Plain"], Addr(CopyRowOpaque));
    EXPECT_EQ(e["blend2Plain"], Addr(PortableBasicBlendRows(2).plain));
    EXPECT_EQ(e["ruleRowMixOver"], Addr(RuleRowMixOver));
    EXPECT_EQ(e["blend21Plain"], Addr(PortableLayerBlendRows(21).plain));
    EXPECT_EQ(e["blurOutputLarge"], Addr(BlurOutputLarge));
    EXPECT_EQ(e["fillRow"], e["fillRowStream"]);
    EXPECT_EQ(e["rgb24ToArgbRow"], e["rgb24ToArgbRowB"]);
    EXPECT_NE(e["emptyRoutine"], nullptr);
    EXPECT_NE(e["affineType0Plain"], nullptr);
    EXPECT_EQ(e["blockLineDecode"], Addr(BlockLineDecode));
    // Replaced whatever the word, 0 included.
    EXPECT_EQ(e["decodeRiceChannel"], Addr(DecodeRiceChannelBitScan));
    // decodeRiceChannel is swapped again under MMX in the selection tests, while lzssDecodeRing is
    // in none of their expected sets.
    EXPECT_EQ(e["lzssDecodeRing"], Addr(LzssDecodeRingFast));
}

// Every word here lacks the MMX bit. Erasing the names a bit is known to change checks, through
// erase's count, that they did change. What is left over must then be empty.
TEST(RasterSelection, WordsWithoutMmxKeepEveryPortableRoutine) {
    for (CpuFeatureWord w : std::initializer_list<CpuFeatureWord>{0u, CPU_FPU, CPU_FPU | CPU_CMOV, CPU_FPU | CPU_SSE, CPU_FPU | CPU_MMX_EXT | CPU_SSE2 | CPU_TSC})
    {
        auto changed = Changed(w);
        if (w & CPU_CMOV) {  // CMOV alone picks the key row
            EXPECT_EQ(changed.erase("colorKeyRow"), 1u);
        }
        if (w & CPU_SSE) {  // the SSE fills need no MMX
            EXPECT_EQ(changed.erase("fillRow") + changed.erase("fillRowStream"), 2u);
        }
        EXPECT_TRUE(changed.empty()) << std::hex << w;
    }
}

// The expected set is built in three groups. The first is layer blend types 16 to 31 in all four
// variants plus the stretch, bilinear and blur rows. The second is chosen variants of blend types
// 0 to 15 with other row routines, and the third is affine, mask, dither, delta and decoder rows.
// Blend variants left out, such as blend0Plain, keep their portable form under MMX.
TEST(RasterSelection, MmxReplacesLayerBlendsStretchAndBlurRows) {
    std::set<std::string> expected;
    for (int type = 16; type < 32; ++type)
        for (const char* v : {"Plain", "Hold", "Opacity", "Both"}) expected.insert("blend" + std::to_string(type) + v);
    for (const char* n : {"stretchType0Plain", "stretchType0Opacity", "stretchType2Plain", "stretchType11Plain",
                          "bilinearType0Plain", "bilinearType0Opacity", "bilinearType11Plain", "bilinearType11Opacity",
                          "blurColumnUpdateSmall", "blurColumnUpdateSmallAlpha", "blurColumnUpdateLarge",
                          "blurColumnUpdateLargeAlpha", "blurOutputSmall", "blurOutputSmallAlpha", "blurOutputLarge",
                          "blurOutputLargeAlpha"})
        expected.insert(n);
    // Blend types 0..15, rule rows, ramp builder and the colour-row forms.
    for (const char* n : {"blend0Opacity", "blend2Plain", "blend2Hold", "blend2Opacity", "blend3Plain", "blend3Opacity", "blend4Plain",
                          "blend4Hold", "blend4Opacity", "blend4Both", "blend5Plain", "blend5Hold", "blend5Opacity",
                          "blend5Both", "blend6Plain", "blend6Hold", "blend6Opacity", "blend6Both", "blend8Plain",
                          "blend8Hold", "blend9Plain", "blend9Hold", "blend10Plain", "blend10Hold", "blend10Opacity",
                          "blend10Both", "blend11Plain", "blend11Hold", "blend11Opacity", "blend12Plain",
                          "ruleRowMixRGB", "ruleRowMixRGBThreshold", "buildRampTable", "fillRow",
                          "fillColorKeepAlphaRow", "rgb24ToArgbRow", "rgb24ToArgbRowB", "averageRows", "upsample2xRow",
                          "upsample2xMirroredRow", "mixRowsRGB", "mixColorRow", "compositeColorRow",
                          "blendColorPremulRow", "applyCurvePremulRow"})
        expected.insert(n);
    // Affine, mask, dither, delta and decoder rows.
    for (const char* n : {"affineType0Plain", "affineType0Opacity", "affineBilinearType0Plain",
                          "affineBilinearType0Opacity", "affineBilinearType11Plain", "affineBilinearType11Opacity",
                          "maskMix64NoAlphaRow", "maskComposite64Row", "maskPremul64Row", "ditherRowTo555",
                          "ditherRowTo565", "mergeDeltaChannels3", "mergeDeltaChannels4", "blockLineDecode",
                          "decodeRiceChannel", "decodeRiceChannelPixels"})
        expected.insert(n);
    // FPU plus MMX must change exactly this set, no more and no less.
    EXPECT_EQ(Changed(CPU_FPU | CPU_MMX), expected);
    // Extended MMX and SSE only pick other forms of the same entries.
    EXPECT_EQ(Changed(CPU_FPU | CPU_MMX | CPU_MMX_EXT), expected);
    // fillRow is already in the set, so only the second fill and the key row are added for the
    // modern word.
    auto withSse = expected;
    withSse.insert("fillRowStream");  // the second fill takes its SSE form
    withSse.insert("colorKeyRow");    // and the word has CMOV
    EXPECT_EQ(Changed(kModernX86), withSse);
    // The probe's fallback word after a fault.
    EXPECT_EQ(Changed(0x30000), expected);
}

TEST(RasterSelection, SecondAndThirdFormsFollowExtendedMmxAndSse) {
    // These are address comparisons: equal means both words chose the same routine, unequal means
    // a different form was picked.
    auto mmx = Entries(CPU_MMX), ext = Entries(CPU_MMX | CPU_MMX_EXT), sse = Entries(0x4A0000);
    // Layer blends and stretch rows have one form only.
    EXPECT_EQ(mmx["blend21Plain"], ext["blend21Plain"]);
    EXPECT_EQ(mmx["bilinearType0Plain"], ext["bilinearType0Plain"]);
    EXPECT_EQ(mmx["blend21Plain"], Addr(MmxLayerBlendRows(21).plain));
    EXPECT_EQ(mmx["bilinearType0Plain"], Addr(BilinearType0PlainMmx));
    // Blur rows: second form with extended MMX, SSE-era output rows on top.
    for (const char* n : {"blurColumnUpdateSmall", "blurColumnUpdateLargeAlpha", "blurOutputLarge", "blurOutputSmall",
                          "blurOutputSmallAlpha"})
        EXPECT_NE(mmx[n], ext[n]) << n;
    // The column-update and large-output rows stop at their second form, while both small output
    // rows take a further one under the third word.
    EXPECT_EQ(ext["blurColumnUpdateSmall"], sse["blurColumnUpdateSmall"]);
    EXPECT_EQ(ext["blurOutputLarge"], sse["blurOutputLarge"]);
    EXPECT_NE(ext["blurOutputSmall"], sse["blurOutputSmall"]);
    EXPECT_NE(ext["blurOutputSmallAlpha"], sse["blurOutputSmallAlpha"]);
    // SSE without extended MMX is not a processor, but the word still decides: no third form.
    EXPECT_EQ(Entries(CPU_MMX | CPU_SSE)["blurOutputSmall"], mmx["blurOutputSmall"]);
}

// The live RasterRoutines table must equal, entry for entry, a fresh portable fill specialised for
// CpuFeatures. Probing again must give the same word, and the feature check assumes the tests run
// on x86-64.
TEST(RasterSelection, SetUpSelectsByTheProbedWord) {
    SetUpRasterLibrary();
    SetUpRasterLibrary();  // later calls change nothing
    auto e = Entries(CpuFeatures);
    std::map<std::string, const void*> live;
    ForEachRasterEntry(RasterRoutines, [&](std::string_view n, const void* p) { live[std::string(n)] = p; });
    EXPECT_EQ(live, e);
    // Every x86-64 processor has MMX, SSE and SSE2.
    EXPECT_EQ(CpuFeatures & (CPU_FPU | CPU_MMX | CPU_SSE | CPU_SSE2 | CPU_MMX_EXT),
              CPU_FPU | CPU_MMX | CPU_SSE | CPU_SSE2 | CPU_MMX_EXT);
    EXPECT_EQ(ProbeCpuFeatures(), CpuFeatures);
}

// The lambda fills a CpuidSnapshot with the 12-character vendor string split into three 4-byte
// words and a maximum basic leaf of 1. It also sets the family at bit 8 of leaf 1's EAX, the leaf
// 1 and extended EDX feature bits, and the highest extended leaf. The constants are the standard
// CPUID leaf 1 EDX positions for MMX, SSE, SSE2, CMOV and TSC.
TEST(CpuProbe, ComposesTheFeatureWord) {
    auto snapshot = [](const char* vendor12, uint32_t family, uint32_t edx, uint32_t extEdx, uint32_t maxExt) {
        CpuidSnapshot c;
        std::memcpy(&c.vendor[0], vendor12, 4);
        std::memcpy(&c.vendor[1], vendor12 + 4, 4);
        std::memcpy(&c.vendor[2], vendor12 + 8, 4);
        c.maxLeaf = 1;
        c.leaf1Eax = family << 8;
        c.leaf1Edx = edx;
        c.ext1Edx = extEdx;
        c.maxExtLeaf = maxExt;
        return c;
    };
    const uint32_t mmx = 1u << 23, sse = 1u << 25, sse2 = 1u << 26, cmov = 1u << 15, tsc = 1u << 4;
    EXPECT_EQ(ComposeCpuFeatureWord(snapshot("GenuineIntel", 6, mmx | sse | sse2 | cmov | tsc, 0, 0x80000008)),
              0x1DB0016u);
    // MMX and SSE alone give 0x4A0000 on top of the unit and vendor.
    EXPECT_EQ(ComposeCpuFeatureWord(snapshot("GenuineIntel", 6, mmx | sse, 0, 0)), 0x4B0016u);
    // AMD's extension leaf adds 3DNow!, its extensions and extended MMX.
    EXPECT_EQ(ComposeCpuFeatureWord(snapshot("AuthenticAMD", 6, mmx, (1u << 31) | (1u << 30) | (1u << 22), 0x80000001)),
              0x670026u);
    // Family 4 stops after the signature.
    EXPECT_EQ(ComposeCpuFeatureWord(snapshot("GenuineIntel", 4, mmx | sse, 0, 0)), 0x10014u);
    // Vendors without feature bits still produce a word; the two cases differ in family as well as
    // vendor.
    EXPECT_EQ(ComposeCpuFeatureWord(snapshot("CyrixInstead", 5, 0, 0, 0)), 0x10045u);
    EXPECT_EQ(ComposeCpuFeatureWord(snapshot("SomeoneElse!", 6, 0, 0, 0)), 0x10006u);
    // Each listed vendor string maps to its own code in the CPU_VENDOR_MASK field, and the last
    // string maps to 0 there.
    for (auto [v, code] : {std::pair{"CentaurHauls", 0x30u}, {"NexGenDriven", 0x50u}, {"RiseRiseRise", 0x60u},
                           {"UMC UMC UMC ", 0x70u}, {"GenuineTMx86", 0x80u}, {"AMDisbetter!", 0u}})
        EXPECT_EQ(ComposeCpuFeatureWord(snapshot(v, 6, 0, 0, 0)) & CPU_VENDOR_MASK, code) << v;
}
