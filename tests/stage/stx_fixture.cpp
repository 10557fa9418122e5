/*
 * Builds test standing-picture files. MakeStx writes a description text beside the output and runs
 * the stx-tool writer on it. FaceDescription produces the text for a body with one to three face
 * frames, all used by face 0, and DrawFaceCharacter draws the pictures that text names.
 */
#include "tests/stage/stx_fixture.h"

#include <fstream>

#include "tools/stx_tool/stx_writer.h"

namespace stx_test {

void MakeStx(const std::filesystem::path& folder, const std::string& name, const std::string& description) {
    std::ofstream(folder / (name + ".txt")) << description;
    std::string error;
    ASSERT_TRUE(MakeStxFile((folder / (name + ".txt")).string(), (folder / (name + ".stx")).string(), &error)) << error;
}

std::string FaceDescription(int frames, const std::string& option) {
    std::string d = "canvas 0 0 40 60\nlayer body body.png 10 20 30 60\ncloth 0 school body\n";
    std::string face = "face 0 0";
    for (int i = 0; i < frames; ++i) {
        const std::string n = "f" + std::to_string(i);
        d += "layer " + n + " " + n + ".png 17 28 23 32";
        // Only the first frame carries the option.
        if (i == 0 && !option.empty()) d += " option=" + option;
        d += "\n";
        face += " " + n;
    }
    return d + face + "\n";
}

void DrawFaceCharacter(const std::filesystem::path& folder) {
    DrawPng(folder / "body.png", 20, 40, Plain(kBody));
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = kFrames[i];
        // x + y == 0 holds only at (0, 0), so each frame's top-left pixel is fully transparent and
        // the rest is the frame colour.
        DrawPng(folder / ("f" + std::to_string(i) + ".png"), 6, 4, [c](int x, int y) { return x + y == 0 ? 0u : c; });
    }
}

}  // namespace stx_test
