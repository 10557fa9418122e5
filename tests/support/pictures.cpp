/*
 * Turns pixel buffers into a PNG a developer can open, and compares two buffers pixel by pixel.
 * SamePixels finds every differing pixel, builds a third picture marking them, and hands got, want
 * and that mask to SaveTestPicture. SaveTestPicture lays the pictures out in enlarged cells and
 * writes them through WritePng under the build folder, in a file named after the running test by
 * PictureName. A failed comparison's message carries the picture's path, or says it was not
 * written.
 */
#include "tests/support/pictures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

#include "tests/support/png_writer.h"
#include "tests/support/build_paths.h"

namespace gear_test {

namespace {

// "Suite.Name", safe as a file name; further pictures of the same test are numbered.
std::string PictureName() {
    // current_test_info is null outside a running test, so the name falls back to a fixed one.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-a-test";
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ' ') c = '_';
    // Counts per name for the whole process, so the second picture of a test is named with "-2"
    // and the third with "-3", while the first keeps the bare name.
    static std::map<std::string, int> written;
    const int n = ++written[name];
    return n == 1 ? name : name + "-" + std::to_string(n);
}

std::string Hex(uint32_t v) {
    // Eleven characters: "0x", eight hex digits and the terminating null.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

}  // namespace

std::string SaveTestPicture(const std::vector<std::vector<uint32_t>>& pictures, int width, int height) {
    if (pictures.empty() || width <= 0 || height <= 0) return {};
    // Enlarges so the larger side nears 96 pixels. An 8 x 8 picture gets scale 12, 4 x 4 would get
    // 24 and is held at 16, and 200 x 100 gives 0 and is raised to 1.
    const int scale = std::clamp(96 / std::max(width, height), 1, 16);
    const int gap = 2;
    const int cellW = width * scale, cellH = height * scale;
    // The cells sit in one row with a gap between neighbours and none after the last: three 8 x 8
    // pictures at scale 12 give 3 * 98 - 2 = 292.
    const int outW = static_cast<int>(pictures.size()) * (cellW + gap) - gap;
    const int outH = 2 * cellH + gap;
    std::vector<uint8_t> rgba(4 * static_cast<size_t>(outW) * outH, 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &rgba[4 * (static_cast<size_t>(y) * outW + x)];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    // Everything is painted the gap colour first, so the cells overwrite their own area and only
    // the gaps keep it.
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) put(x, y, 0x80, 0x00, 0x80);  // the gaps
    for (size_t k = 0; k < pictures.size(); ++k) {
        const std::vector<uint32_t>& px = pictures[k];
        const int left = static_cast<int>(k) * (cellW + gap);
        for (int y = 0; y < cellH; ++y) {
            for (int x = 0; x < cellW; ++x) {
                // Each output pixel maps back to source pixel (x / scale, y / scale); a picture
                // shorter than width * height shows 0, transparent black, for the missing pixels.
                const size_t i = static_cast<size_t>(y / scale) * width + x / scale;
                const uint32_t v = i < px.size() ? px[i] : 0;
                const auto a = static_cast<uint8_t>(v >> 24);
                put(left + x, y, static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v));
                // The alpha byte as grey in the lower band, in the same column, below the gap.
                put(left + x, cellH + gap + y, a, a, a);
            }
        }
    }
    const std::filesystem::path folder = std::filesystem::path(gear_test::BuildDir()) / "test-pictures";
    std::error_code ec;
    // The error code keeps a failed create from throwing; WritePng then fails and the message
    // below reports it.
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / (PictureName() + ".png")).string();
    if (!WritePng(path, rgba.data(), outW, outH)) {
        std::cout << "[ picture  ] could not write " << path << std::endl;
        return {};
    }
    std::cout << "[ picture  ] " << path << std::endl;
    return path;
}

::testing::AssertionResult SamePixels(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                      int width, int height) {
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    // A size mismatch fails at once, before any picture is made.
    if (got.size() != area || want.size() != area)
        return ::testing::AssertionFailure() << "got " << got.size() << " pixels and want " << want.size()
                                             << " for " << width << " x " << height;
    // The mask starts opaque black, and each differing pixel becomes opaque white.
    std::vector<uint32_t> differ(area, 0xFF000000u);
    // first starts at area to mean none found; it is only read once count is above zero.
    size_t count = 0, first = area;
    for (size_t i = 0; i < area; ++i) {
        if (got[i] == want[i]) continue;
        differ[i] = 0xFFFFFFFFu;
        if (count++ == 0) first = i;
    }
    if (count == 0) return ::testing::AssertionSuccess();
    const std::string path = SaveTestPicture({got, want, differ}, width, height);
    // first is a row-major index: with width 4, index 9 is reported as (1, 2).
    return ::testing::AssertionFailure()
           << count << " of " << area << " pixels differ; the first at (" << first % width << ", "
           << first / width << "): got " << Hex(got[first]) << ", want " << Hex(want[first])
           << "; picture (got | want | differ): " << (path.empty() ? "not written" : path);
}

}  // namespace gear_test
