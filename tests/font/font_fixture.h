// Shared helpers of the font tests: a registry per test, a fresh headless block font,
// pictures from pixel lists, and a PNG of a strip of glyphs written when a test fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/font/gear_font.h"
#include "engine/image/bg.h"
#include "engine/registry/interface_mng.h"
#include "platform/headless/headless_glyphs.h"

class FontTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GearCreateInterfaceMng(), S_OK); }
    void TearDown() override { GearReleaseInterfaceMng(); }

    static ref_ptr<GearFont> MakeFont(int size, const char* faceUtf8 = nullptr, int oversampling = 4) {
        ref_ptr<GearFont> font(new GearFont());
        const std::string face = faceUtf8 ? GearSjis(faceUtf8) : std::string();
        EXPECT_EQ(font->Create(size, faceUtf8 ? face.c_str() : nullptr, oversampling), S_OK);
        return font;
    }
    static ref_ptr<IGBg> MakeBg(int w, int h, const std::vector<uint32_t>& pixels = {}) {
        ref_ptr<IGBg> bg(new GearBg());
        EXPECT_EQ(bg->Create(w, h, true, false), S_OK);
        if (!pixels.empty()) std::copy(pixels.begin(), pixels.end(), bg->GetBits());
        return bg;
    }
    static uint32_t At(IGBg* bg, int x, int y) { return bg->GetLineTableConst()[y][x]; }

    plat::ScopedHeadlessGlyphs glyphs_;
};

// Writes images side by side as an 8-bit RGBA PNG (stored deflate blocks) under the
// build folder; returns the path.
std::string WriteGlyphStripPng(const std::string& name, const std::vector<IGBg*>& images);

// Adds the strip to the failure's output when the test has failed.
#define DUMP_STRIP_ON_FAILURE(name, ...)                                                        \
    do {                                                                                        \
        if (::testing::Test::HasFailure())                                                      \
            ADD_FAILURE() << "glyphs written to " << WriteGlyphStripPng(name, {__VA_ARGS__}); \
    } while (0)
