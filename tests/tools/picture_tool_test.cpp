/*
 * Runs the picture tool's conversions end to end on files in a temporary folder made for this
 * process. PNGs are written either with WritePng or directly through libpng, then passed through
 * PngToPgx or PngToAmap. The results are either loaded back through the engine's PGX loader or
 * turned back into a PNG with PictureToPng, and the pixel bytes are compared. SetUp creates the
 * interface manager before any loader can be created, and TearDown releases it and deletes the
 * folder. DescribePicture listings and error texts are checked by substring only.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/codec/alpha_map.h"
#include "engine/codec/bg_codec.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/mem_stream.h"
#include "tools/picture_tool/picture_convert.h"
#include "tools/picture_tool/png_file.h"

namespace {

namespace fs = std::filesystem;

class PictureTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GearCreateInterfaceMng(), S_OK);
        // The process id keeps concurrently running test programs apart. Within one run every test
        // reuses the same folder, which TearDown empties.
        dir = fs::temp_directory_path() / ("picture_tool_test_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        GearReleaseInterfaceMng();
        fs::remove_all(dir);
    }
    // Tests reuse names such as "in.png" from one case to the next, so each write replaces the
    // file left by the previous case.
    std::string At(const char* name) { return (dir / name).string(); }

    // A 5 × 4 picture: colour steps and, with alpha, an alpha ramp.
    static PngPicture Sample(bool alpha) {
        PngPicture p;
        p.width = 5;
        p.height = 4;
        p.alpha = alpha;
        // The buffer holds 20 pixels of four bytes each, one per pixel of the 5 × 4 picture. Pixel
        // 3, for example, is 36, 252, 9, then 39 with alpha or 255 without. The largest values,
        // 228 and 247, stay within a byte.
        for (int i = 0; i < 20; ++i)
            p.pixels.insert(p.pixels.end(), {uint8_t(i * 12), uint8_t(255 - i), uint8_t(i * 3), uint8_t(alpha ? i * 13 : 255)});
        return p;
    }

    // EXPECT is used rather than ASSERT because a gtest ASSERT cannot return from a function that
    // returns a value. On failure this yields an empty ref_ptr, which callers assert on.
    ref_ptr<IGBg> LoadPgx(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ref_ptr<IGStream> s(new GearMemStream(bytes.data(), uint32_t(bytes.size())));
        ref_ptr<IGBgLoader> loader;
        EXPECT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearPGXLoader, loader.ReceiveUnknown()), S_OK);
        IGBg* raw = nullptr;
        EXPECT_EQ(loader->Load(s.Get(), &raw, false), S_OK);
        // Once image holds the picture, the reference that Load handed out through raw is given
        // back.
        ref_ptr<IGBg> image(raw);
        if (raw) raw->Release();
        return image;
    }

    fs::path dir;
};

TEST_F(PictureTool, PngToPgxAndBackKeepsEveryByte) {
    for (bool alpha : {false, true}) {
        const PngPicture source = Sample(alpha);
        std::string error;
        ASSERT_TRUE(WritePng(At("in.png"), source, &error)) << error;
        ASSERT_TRUE(PngToPgx(At("in.png"), At("a.pgx"), {}, &error)) << error;
        ref_ptr<IGBg> image = LoadPgx(At("a.pgx"));
        ASSERT_TRUE(image.Get());
        EXPECT_EQ(image->HasAlpha(), alpha);
        // The loaded bits must match the source buffer byte for byte, which is 80 bytes for 5 × 4
        // pixels.
        EXPECT_EQ(0, std::memcmp(image->GetBitsConst(), source.pixels.data(), source.pixels.size()));

        ASSERT_TRUE(PictureToPng(At("a.pgx"), At("out.png"), &error)) << error;
        PngPicture back;
        ASSERT_TRUE(ReadPng(At("out.png"), &back, &error)) << error;
        EXPECT_EQ(back.alpha, alpha);
        EXPECT_EQ(back.pixels, source.pixels);
    }
}

// A 2 × 1 RGB PNG written with the PNG library's full interface, for what the simple
// writer never makes: other depths and a gamma other than the screen's.
void WriteRawPng(const std::string& path, int depth, double gamma, const std::vector<uint16_t>& samples) {
    // ASSERT_NE in this void function only returns early; the test goes on and fails when it
    // converts the file.
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 2, 1, depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A gamma of zero writes no gAMA chunk, which is what the "no gamma" case uses.
    if (gamma > 0) png_set_gAMA(png, info, gamma);
    png_write_info(png, info);
    std::vector<uint8_t> row;
    // Sixteen-bit samples go out high byte first. For example 0xC8FF becomes C8 then FF. At depth
    // 8 only the low byte is written.
    for (uint16_t v : samples) {
        if (depth == 16) row.push_back(uint8_t(v >> 8));
        row.push_back(uint8_t(v));
    }
    png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

TEST_F(PictureTool, PgxKeepsTheStoredValuesWhateverGammaOrDepthThePngHas) {
    struct Case {
        const char* what;
        int depth;
        double gamma;
        std::vector<uint16_t> samples;  // red, green, blue of two pixels
        std::vector<uint8_t> bgra;      // what the picture holds
    };
    const Case cases[] = {
        {"linear gamma", 8, 1.0, {128, 64, 16, 200, 100, 50}, {16, 64, 128, 255, 50, 100, 200, 255}},
        {"16 bits, no gamma", 16, 0, {0x8000, 0x4000, 0x1000, 0xC8FF, 0x6400, 0x3200},
         {16, 64, 128, 255, 50, 100, 200, 255}},
        {"16 bits, gamma 1/1.8", 16, 1 / 1.8, {0x80FF, 0x40FF, 0x10FF, 0xC800, 0x6400, 0x3200},
         {16, 64, 128, 255, 50, 100, 200, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRawPng(At("g.png"), c.depth, c.gamma, c.samples);
        std::string error;
        ASSERT_TRUE(PngToPgx(At("g.png"), At("g.pgx"), {}, &error)) << error;
        ref_ptr<IGBg> image = LoadPgx(At("g.pgx"));
        ASSERT_TRUE(image.Get());
        EXPECT_FALSE(image->HasAlpha());
        EXPECT_EQ(0, std::memcmp(image->GetBitsConst(), c.bgra.data(), c.bgra.size()));
    }
}

// Alpha is forced on for a picture with no alpha of its own. A file is added as a named block, and
// info entries are given by path. The three bytes "abc" must show as 3 bytes in the listing.
TEST_F(PictureTool, AlphaChoiceBlocksAndInfoTreeShowInTheListing) {
    std::string error;
    ASSERT_TRUE(WritePng(At("in.png"), Sample(false), &error));
    std::ofstream(At("layer.bin"), std::ios::binary) << "abc";
    PgxOptions options;
    options.alpha = PgxOptions::Alpha::On;
    options.blocks = {{"layer", At("layer.bin")}};
    options.info = {{"pattern/count", "4"}, {"pattern/name", "walk"}};
    ASSERT_TRUE(PngToPgx(At("in.png"), At("a.pgx"), options, &error)) << error;
    ref_ptr<IGBg> image = LoadPgx(At("a.pgx"));
    ASSERT_TRUE(image.Get() && image->HasAlpha());
    // The entry given as the text "4" must come back as a long.
    ASSERT_NE(image->GetInfo()->FindLong("pattern/count"), nullptr);
    EXPECT_EQ(image->GetInfo()->FindLong("pattern/count")->GetValue(), 4);
    EXPECT_STREQ(image->GetInfo()->FindString("pattern/name")->GetValue(), "walk");

    std::ostringstream listing;
    ASSERT_TRUE(DescribePicture(At("a.pgx"), listing, &error)) << error;
    EXPECT_NE(listing.str().find("PGX 5 x 4, flags 0x10000001 (alpha)"), std::string::npos) << listing.str();
    EXPECT_NE(listing.str().find("block \"layer\": 3 bytes"), std::string::npos);
    EXPECT_NE(listing.str().find("walk"), std::string::npos);

    // When a block's file cannot be read, the whole conversion must fail, and the error must name
    // that file.
    options.blocks = {{"layer", At("missing.bin")}};
    EXPECT_FALSE(PngToPgx(At("in.png"), At("b.pgx"), options, &error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos);
}

// A fully opaque white 2 × 1 picture becomes an AMAP. Converted back, it must be a PNG without
// alpha whose grey pixels read 253, 253, 253, 255.
TEST_F(PictureTool, AmapFromPngAndBackAsGrey) {
    std::string error;
    PngPicture white;
    white.width = 2;
    white.height = 1;
    white.alpha = true;
    white.pixels.assign(8, 255);
    ASSERT_TRUE(WritePng(At("white.png"), white, &error));
    ASSERT_TRUE(PngToAmap(At("white.png"), At("w.amap"), &error)) << error;
    ASSERT_TRUE(PictureToPng(At("w.amap"), At("w.png"), &error)) << error;
    PngPicture grey;
    ASSERT_TRUE(ReadPng(At("w.png"), &grey, &error));
    EXPECT_FALSE(grey.alpha);
    EXPECT_EQ(grey.pixels, (std::vector<uint8_t>{253, 253, 253, 255, 253, 253, 253, 255}));
    std::ostringstream listing;
    ASSERT_TRUE(DescribePicture(At("w.amap"), listing, &error));
    EXPECT_EQ(listing.str().substr(0, 12), "AMAP 2 x 1, ");
}

// Text long enough to pass any header length check must still be refused as a picture. PngToPgx on
// such text must not leave an output file behind, and a missing input must fail too.
TEST_F(PictureTool, RefusesWhatIsNeitherFormat) {
    std::ofstream(At("text.pgx")) << "plain text, long enough to pass any header length check";
    std::string error;
    EXPECT_FALSE(PictureToPng(At("text.pgx"), At("x.png"), &error));
    EXPECT_NE(error.find("neither PGX nor AMAP"), std::string::npos);
    EXPECT_FALSE(PngToPgx(At("text.pgx"), At("x.pgx"), {}, &error));
    EXPECT_FALSE(fs::exists(At("x.pgx")));
    EXPECT_FALSE(PictureToPng(At("absent.pgx"), At("x.png"), &error));
}

}  // namespace
