// Standing-picture files for the stage tests, made by stx-tool's library from pictures
// the test draws: a fixture with its own folder as the current one (game-data names
// resolve there) and the image manager published.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/image/bg_mng.h"
#include "engine/registry/interface_mng.h"
#include "tests/support/files.h"
#include "tests/support/png_writer.h"

namespace stx_test {

// A w × h PNG in the folder; colour(x, y) gives 0xAARRGGBB.
inline void DrawPng(const std::filesystem::path& path, int w, int h, const std::function<uint32_t(int, int)>& colour) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
        }
    ASSERT_TRUE(gear_test::WritePng(path.string(), rgba.data(), w, h));
}

inline std::function<uint32_t(int, int)> Plain(uint32_t argb) {
    return [argb](int, int) { return argb; };
}

// Writes NAME.txt into the folder and makes NAME.stx from it; fails the test on an error.
void MakeStx(const std::filesystem::path& folder, const std::string& name, const std::string& description);

// A character of the given face layers (1 to 3): a 20 × 40 body of body colour on a
// 40 × 60 canvas at (10, 20), face frames of 6 × 4 at (17, 28) in the frame colours,
// each with its top-left pixel transparent. Face 0 uses all given frames; option on
// the first frame when not empty.
std::string FaceDescription(int frames, const std::string& option);
inline constexpr uint32_t kBody = 0xFF204080;
inline constexpr uint32_t kFrames[3] = {0xFF00FF00, 0xFFFF0000, 0xFF0000FF};
void DrawFaceCharacter(const std::filesystem::path& folder);

}  // namespace stx_test
