/*
 * Tests the engine's BMP and PNG picture loaders and the image manager by building picture files
 * in memory and comparing the decoded pixels with values worked out by the test. BMP files are
 * assembled byte by byte through Bmp, Put16 and Put32, while PNG files are written through libpng
 * by WritePng from a per-channel sample function. Every load goes through Picture::Load, which
 * reads the file from behind three padding bytes to check where the stream is left, and every
 * probe goes through Picture::Probe, which requires CanLoad and GetInfo to agree. The cases cover
 * each stored layout, alpha handling, text chunks, and damaged or unsupported input that must give
 * E_FAIL.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include <png.h>

#include "engine/base/buffer.h"
#include "engine/codec/bmp_loader.h"
#include "engine/codec/png_loader.h"
#include "engine/codec/jpeg_codec.h"
#include "engine/image/bg_mng.h"
#include "codec_test_util.h"
#include "tests/support/files.h"
#include "tests/support/pictures.h"

namespace {

// Fixture helpers shared by every test below; both create a fresh loader from its class id on each
// call.
class Picture : public CodecTest {
protected:
    // Loads behind three other bytes; the position must come back to them unless told otherwise.
    static ref_ptr<IGBg> Load(const GUID& clsid, const Bytes& file, const char* option = nullptr,
                              HRESULT expected = S_OK, bool restored = true) {
        // The option string, when given, is set before the load, so it applies to this single load
        // only.
        ref_ptr<IGBgLoader> loader = Make<IGBgLoader>(clsid);
        if (option) loader->SetOption(option);
        // Putting three known bytes in front means a loader that seeks to absolute offset 0 reads
        // 7, 7, 7 instead of the header, so offsets must be taken from the current position.
        Bytes padded = {7, 7, 7};
        padded.insert(padded.end(), file.begin(), file.end());
        ref_ptr<IGStream> in = StreamOf(padded);
        in->Seek(3);
        IGBg* raw = nullptr;
        EXPECT_EQ(loader->Load(in.Get(), &raw, false), expected);
        // After a failure the position is always checked, whatever restored says; after a success
        // it is checked only when restored is true, since BMP leaves the stream after its rows.
        if (restored || expected != S_OK) {
            EXPECT_EQ(in->Tell(), 3u);
        }
        // raw starts null, so a failed load that sets nothing hands back an empty holder.
        return Adopt(raw);
    }
    // The caller's info is optional; a local one receives the result when none is given.
    static HRESULT Probe(const GUID& clsid, const Bytes& file, GearBgLoadInfo* info = nullptr) {
        ref_ptr<IGBgLoader> loader = Make<IGBgLoader>(clsid);
        ref_ptr<IGStream> in = StreamOf(file);
        GearBgLoadInfo ignored;
        const HRESULT can = loader->CanLoad(in.Get());
        // GetInfo runs on the same stream right after CanLoad with no seek between them, so
        // CanLoad has to put the position back for GetInfo to see the header.
        const HRESULT got = loader->GetInfo(in.Get(), info ? info : &ignored);
        EXPECT_EQ(can, got) << "CanLoad and GetInfo agree";
        // Checked after both calls, so GetInfo must also restore the position it started from.
        EXPECT_EQ(in->Tell(), 0u);
        return can;
    }
};

// ---- BMP

void Put16(Bytes& b, size_t at, uint32_t v) {
    // Little-endian, low byte first; only the low 16 bits of v are written.
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Two halves, low first; for example 0x11223344 at offset 10 gives 44 33 22 11 at offsets 10 to
// 13.
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

// A bitmap with the stored rows given (each padded by the caller), bottom-up unless
// topDown; offBits 0 means right after the headers.
Bytes Bmp(int width, int height, int bits, const std::vector<Bytes>& rows, uint32_t offBits = 54,
          uint32_t compression = 0) {
    // 54 bytes: a 14-byte file header and a 40-byte info header, so the size 40 goes at 14, width
    // at 18, height at 22, planes at 26, bit count at 28 and compression at 30.
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, offBits);
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(width));
    // A negative height is stored in two's complement, for example -2 as 0xFFFFFFFE.
    Put32(b, 22, uint32_t(height));
    Put16(b, 26, 1);
    Put16(b, 28, uint32_t(bits));
    Put32(b, 30, compression);
    // A larger offset leaves a gap filled with 0xEE; with offBits 70 there are 16 filler bytes
    // that the loader has to skip.
    if (offBits > 54) b.resize(offBits, 0xEE);
    for (const Bytes& row : rows) b.insert(b.end(), row.begin(), row.end());
    // The total size is written last, once the rows have been appended.
    Put32(b, 2, uint32_t(b.size()));
    return b;
}

TEST_F(Picture, Bmp16BitsSpreadsFiveBitChannels) {
    // Width 3 of 16 bits: 6 bytes and a stride of 8.
    const Bytes row = {0xFF, 0x7F, 0x21, 0x04, 0x1F, 0x00, 0xAA, 0xBB};
    // restored is false because a successful BMP load leaves the stream after the rows, as the end
    // of the next test shows.
    ref_ptr<IGBg> image = Load(CLSID_GearBMPLoader, Bmp(3, 1, 16, {row}), nullptr, S_OK, false);
    ASSERT_TRUE(image.Get());
    EXPECT_FALSE(image->HasAlpha());
    // Read little-endian the samples are 0x7FFF, 0x0421 and 0x001F; a five-bit 1 comes out as 0x08
    // and a five-bit 31 as 0xFF, and the alpha byte stays 0.
    EXPECT_EQ(Pixels(image.Get()), (std::vector<uint32_t>{0x00FFFFFF, 0x00080808, 0x000000FF}));
}

TEST_F(Picture, Bmp24And32BitsBottomUpAndTopDown) {
    // Width 3 of 24 bits: a stride of 12, the padding ignored.
    const Bytes a = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE};
    const Bytes b = {10, 20, 30, 40, 50, 60, 70, 80, 90, 0xEE, 0xEE, 0xEE};
    // Bytes are stored blue, green, red, so 1, 2, 3 becomes 0x030201; the first three values are
    // the top row a, the last three are b.
    const std::vector<uint32_t> want = {0x030201, 0x060504, 0x090807, 0x1E140A, 0x3C3228, 0x5A5046};
    // A positive height lists the stored rows as b then a; a negative height lists them as a then
    // b, and both must decode to the same top-to-bottom order.
    ref_ptr<IGBg> up = Load(CLSID_GearBMPLoader, Bmp(3, 2, 24, {b, a}), nullptr, S_OK, false);
    ref_ptr<IGBg> down = Load(CLSID_GearBMPLoader, Bmp(3, -2, 24, {a, b}), nullptr, S_OK, false);
    ASSERT_TRUE(up.Get() && down.Get());
    EXPECT_EQ(Pixels(up.Get()), want) << "the first stored row is the bottom one";
    EXPECT_EQ(Pixels(down.Get()), want);

    GearBgLoadInfo info;
    ASSERT_EQ(Probe(CLSID_GearBMPLoader, Bmp(3, -2, 24, {a, b}), &info), S_OK);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2) << "the height the picture is made with";
    EXPECT_FALSE(info.alpha);

    // 32 bits keep their fourth byte, the picture still without the alpha flag; rows
    // found through the offset.
    const Bytes c = {1, 2, 3, 0x80, 4, 5, 6, 0xFF};
    // An offset of 70 places the rows 16 filler bytes after the headers.
    const Bytes file = Bmp(2, 1, 32, {c}, 70);
    ref_ptr<IGBg> wide = Load(CLSID_GearBMPLoader, file, nullptr, S_OK, false);
    ASSERT_TRUE(wide.Get());
    EXPECT_FALSE(wide->HasAlpha());
    // The fourth stored byte becomes the top byte of the pixel: 0x80 and 0xFF.
    EXPECT_EQ(Pixels(wide.Get()), (std::vector<uint32_t>{0x80030201, 0xFF060504}));
    ASSERT_EQ(Probe(CLSID_GearBMPLoader, file, &info), S_OK);
    EXPECT_FALSE(info.alpha);

    // A successful load leaves the stream after the rows.
    ref_ptr<IGStream> in = StreamOf(Bmp(3, 2, 24, {b, a}));
    IGBg* raw = nullptr;
    ASSERT_EQ(Make<IGBgLoader>(CLSID_GearBMPLoader)->Load(in.Get(), &raw, false), S_OK);
    Adopt(raw);
    // 54 header bytes plus two rows of 12 bytes each.
    EXPECT_EQ(in->Tell(), 54u + 24u);
}

TEST_F(Picture, BmpRefusesWhatItCannotRead) {
    // 12 bytes is one padded row of three 24-bit pixels.
    const Bytes row24 = Bytes(12, 1);
    Bytes notBm = Bmp(3, 1, 24, {row24});
    notBm[0] = 'X';
    const Bytes noRows = Bmp(3, 1, 24, {});
    // Both the probe and the full load must refuse each case, and because expected is E_FAIL the
    // load also checks that the position is back at 3.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"8 bits", Bmp(4, 1, 8, {Bytes(4, 0)})},
        {"run-length", Bmp(3, 1, 24, {row24}, 54, 1)},
        {"not BM", notBm},
        {"short rows", Bmp(3, 2, 24, {row24})},
        {"zero width", Bmp(0, 1, 24, {row24})},
        {"zero height", Bmp(3, 0, 24, {row24})},
        {"huge", Bmp(100000, 100000, 24, {row24})},
        {"headers cut", Bytes(noRows.begin(), noRows.begin() + 30)},
        {"no rows", noRows},
    };
    for (const auto& [what, file] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(Probe(CLSID_GearBMPLoader, file), E_FAIL);
        Load(CLSID_GearBMPLoader, file, nullptr, E_FAIL);
    }
}

// ---- PNG

struct PngKind {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced = false;
    // Adds a tRNS chunk: two alpha entries for a palette, or grey value 0 as the transparent key
    // for grey.
    bool trns = false;
};

// Writes the picture through the library: samples as the format stores them, made by
// sample(x, y, channel) (already scaled to the depth).
Bytes WritePng(const PngKind& s, int width, int height, const std::function<uint32_t(int, int, int)>& sample,
               const std::vector<std::pair<std::string, std::string>>& texts = {}) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    // The write callback appends every chunk to out through the io pointer; no flush function is
    // given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Four palette entries; the tRNS chunk gives entries 0 and 1 the alphas 0 and 128, and under
    // the PNG rules the entries past the tRNS count stay opaque.
    png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    png_byte paletteAlpha[2] = {0, 128};
    png_color_16 greyKey{};
    greyKey.gray = 0;
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
    // For grey the alpha list is given a count of 0 and greyKey supplies the transparent grey
    // value 0.
    if (s.trns) png_set_tRNS(png, info, paletteAlpha, s.colorType == PNG_COLOR_TYPE_PALETTE ? 2 : 0, &greyKey);
    std::vector<png_text> chunks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(texts[i].first.c_str());
        chunks[i].text = const_cast<char*>(texts[i].second.c_str());
        chunks[i].text_length = texts[i].second.size();
    }
    if (!chunks.empty()) png_set_text(png, info, chunks.data(), int(chunks.size()));
    png_write_info(png, info);
    // Channels and row size are read after png_write_info, from the header set above.
    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Rows start zeroed because depths below 8 OR their samples into shared bytes.
    std::vector<Bytes> rows(size_t(height), Bytes(rowBytes, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint32_t v = sample(x, y, c);
                // Bit position of a sample; for 2-bit grey at x = 5 it is 10, so byte 1 with a
                // shift of 8 - 2 - 2 = 4, which puts the leftmost pixel in the high bits.
                const size_t bit = (size_t(x) * channels + c) * s.bitDepth;
                Bytes& r = rows[size_t(y)];
                // 16-bit samples are big-endian, high byte first.
                if (s.bitDepth == 16) {
                    r[bit / 8] = uint8_t(v >> 8);
                    r[bit / 8 + 1] = uint8_t(v);
                } else if (s.bitDepth == 8) {
                    r[bit / 8] = uint8_t(v);
                } else {
                    r[bit / 8] |= uint8_t(v << (8 - s.bitDepth - bit % 8));
                }
            }
    std::vector<png_bytep> pointers;
    for (Bytes& r : rows) pointers.push_back(r.data());
    // The whole image is passed in one call from full rows, interlaced kinds included.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST_F(Picture, PngEveryKindComesOutAsTheTestWroteIt) {
    constexpr int W = 13, H = 7;
    // Channel values from the position, masked to 8 bits; scaled kinds derive theirs from it.
    auto v8 = [](int x, int y, int c) { return uint32_t(x * 19 + y * 31 + c * 67) & 0xFF; };
    struct Case {
        PngKind spec;
        std::function<uint32_t(int, int, int)> sample;
        std::function<uint32_t(int, int)> pixel;  // 0xAARRGGBB wanted
        bool alpha;
    } cases[] = {
        {{"rgb", PNG_COLOR_TYPE_RGB, 8}, v8,
         [&](int x, int y) { return v8(x, y, 0) << 16 | v8(x, y, 1) << 8 | v8(x, y, 2); }, false},
        {{"rgba", PNG_COLOR_TYPE_RGBA, 8}, v8,
         [&](int x, int y) { return v8(x, y, 3) << 24 | v8(x, y, 0) << 16 | v8(x, y, 1) << 8 | v8(x, y, 2); }, true},
        {{"rgba interlaced", PNG_COLOR_TYPE_RGBA, 8, true}, v8,
         [&](int x, int y) { return v8(x, y, 3) << 24 | v8(x, y, 0) << 16 | v8(x, y, 1) << 8 | v8(x, y, 2); }, true},
        {{"rgb 16", PNG_COLOR_TYPE_RGB, 16}, [&](int x, int y, int c) { return v8(x, y, c) << 8 | 0x7F; },
         [&](int x, int y) { return v8(x, y, 0) << 16 | v8(x, y, 1) << 8 | v8(x, y, 2); }, false},
        {{"grey", PNG_COLOR_TYPE_GRAY, 8}, v8, [&](int x, int y) { return v8(x, y, 0) * 0x010101u; }, false},
        {{"grey 2 bits", PNG_COLOR_TYPE_GRAY, 2}, [](int x, int, int) { return uint32_t(x % 4); },
         [](int x, int) { return uint32_t(x % 4) * 0x55 * 0x010101u; }, false},
        {{"grey 16", PNG_COLOR_TYPE_GRAY, 16}, [&](int x, int y, int) { return v8(x, y, 0) << 8; },
         [&](int x, int y) { return v8(x, y, 0) * 0x010101u; }, false},
        {{"grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8}, v8,
         [&](int x, int y) { return v8(x, y, 1) << 24 | v8(x, y, 0) * 0x010101u; }, true},
        {{"grey with tRNS", PNG_COLOR_TYPE_GRAY, 8, false, true}, v8,
         [&](int x, int y) { return (v8(x, y, 0) ? 0xFF000000u : 0u) | v8(x, y, 0) * 0x010101u; }, true},
        {{"palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true}, [](int x, int, int) { return uint32_t(x % 4); },
         [](int x, int) {
             // Entry 0 keeps its colour with alpha 0 and entry 1 gets alpha 0x80; entries 2 and 3
             // are opaque, and entry 3 {10, 20, 30} becomes 0xFF0A141E.
             const uint32_t p[4] = {0x00FF0000, 0x8000FF00, 0xFF0000FF, 0xFF0A141E};
             return p[x % 4];
         },
         true},
        {{"palette 4 bits interlaced", PNG_COLOR_TYPE_PALETTE, 4, true}, [](int x, int y, int) { return uint32_t(x + y) % 4; },
         [](int x, int y) {
             // Without tRNS the picture has no alpha and the expected top byte is 0, as in the
             // other opaque kinds.
             const uint32_t p[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x0A141E};
             return p[(x + y) % 4];
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec.name);
        const Bytes file = WritePng(c.spec, W, H, c.sample);
        GearBgLoadInfo info;
        ASSERT_EQ(Probe(CLSID_GearPNGLoader, file, &info), S_OK);
        EXPECT_EQ(info.width, W);
        EXPECT_EQ(info.height, H);
        EXPECT_EQ(info.alpha, c.alpha);
        // Load uses its default restored = true here, so a PNG load must put the stream back at 3
        // even when it succeeds.
        ref_ptr<IGBg> image = Load(CLSID_GearPNGLoader, file);
        ASSERT_TRUE(image.Get());
        EXPECT_EQ(image->HasAlpha(), c.alpha);
        std::vector<uint32_t> want;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) want.push_back(c.pixel(x, y));
        EXPECT_TRUE(gear_test::SamePixels(Pixels(image.Get()), want, W, H));
    }
}

TEST_F(Picture, PngAlphaOptionAndTextBlocks) {
    auto v = [](int x, int y, int c) { return uint32_t(x * 40 + y * 3 + c) & 0xFF; };
    // Two text chunks are written, and both must be listed as info buffers on the loaded picture.
    const Bytes rgb = WritePng({"rgb", PNG_COLOR_TYPE_RGB, 8}, 4, 3, v, {{"Title", "a title"}, {"info", "x=1"}});
    ref_ptr<IGBg> plain = Load(CLSID_GearPNGLoader, rgb);
    ASSERT_TRUE(plain.Get());
    EXPECT_FALSE(plain->HasAlpha());
    int count = 0;
    plain->GetInfoBufferCount(&count);
    EXPECT_EQ(count, 2);
    IGBuffer* title = nullptr;
    ASSERT_EQ(plain->FindInfoBuffer("Title", &title), S_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(title->GetData()), title->GetSize()), "a title");
    // The found buffer carries a reference that the test gives back.
    title->Release();

    // Enabling alpha on an RGB file sets the flag but leaves every pixel's alpha byte at 0.
    ref_ptr<IGBg> enabled = Load(CLSID_GearPNGLoader, rgb, "<png alpha=enable>");
    ASSERT_TRUE(enabled.Get());
    EXPECT_TRUE(enabled->HasAlpha());
    EXPECT_EQ(Pixels(enabled.Get()), Pixels(plain.Get())) << "the pixels keep alpha 0";
    for (uint32_t p : Pixels(enabled.Get())) EXPECT_EQ(p >> 24, 0u);

    const Bytes rgba = WritePng({"rgba", PNG_COLOR_TYPE_RGBA, 8}, 4, 3, v);
    // Both settings arrive in one string and the result has no alpha, even though the file is
    // RGBA.
    ref_ptr<IGBg> disabled = Load(CLSID_GearPNGLoader, rgba, "<png alpha=enable><png alpha=disable>");
    ASSERT_TRUE(disabled.Get());
    EXPECT_FALSE(disabled->HasAlpha());
    // An option value other than enable or disable keeps the file's own alpha.
    EXPECT_TRUE(Load(CLSID_GearPNGLoader, rgba, "<png alpha=maybe>")->HasAlpha());

    // A grey picture made to carry alpha is opaque.
    const Bytes grey = WritePng({"grey", PNG_COLOR_TYPE_GRAY, 8}, 4, 3, v);
    for (uint32_t p : Pixels(Load(CLSID_GearPNGLoader, grey, "<png alpha=enable>").Get())) EXPECT_EQ(p >> 24, 0xFFu);
}

TEST_F(Picture, DamagedPngAnswersFail) {
    auto v = [](int x, int y, int c) { return uint32_t(x * 7 + y * 13 + c * 5) & 0xFF; };
    const Bytes file = WritePng({"rgb", PNG_COLOR_TYPE_RGB, 8}, 30, 20, v);
    // 0, 8, 20 and 40 fall in the signature, in the header chunk and just past it; the other two
    // fall in the image data and the last chunks.
    for (size_t cut : {size_t(0), size_t(8), size_t(20), size_t(40), file.size() / 2, file.size() - 13}) {
        SCOPED_TRACE(cut);
        const Bytes part(file.begin(), file.begin() + long(cut));
        // A signature of 8 bytes plus a header chunk of 4 + 4 + 13 + 4 bytes makes 33, so shorter
        // cuts lack a whole header and the probe must refuse them; longer cuts only have to fail
        // the full load.
        if (cut < 33) {
            EXPECT_EQ(Probe(CLSID_GearPNGLoader, part), E_FAIL);
        }
        Load(CLSID_GearPNGLoader, part, nullptr, E_FAIL);
    }
    // A wrong checksum in the header, then in the image data.
    Bytes header = file;
    // Bytes 29 to 32 hold the header chunk's CRC, after the 13 header bytes at 16 to 28.
    header[29] ^= 0x55;
    EXPECT_EQ(Probe(CLSID_GearPNGLoader, header), E_FAIL);
    Load(CLSID_GearPNGLoader, header, nullptr, E_FAIL);
    Bytes data = file;
    // With no text chunks the file ends in a 12-byte end chunk, so size - 20 lies in the last
    // image-data chunk.
    data[file.size() - 20] ^= 0x55;
    Load(CLSID_GearPNGLoader, data, nullptr, E_FAIL);
    // Only the first four signature bytes.
    EXPECT_EQ(Probe(CLSID_GearPNGLoader, Bytes{0x89, 'P', 'N', 'G'}), E_FAIL);
}

// The image manager finds the registered loaders by the names' extensions.
TEST_F(Picture, ImageManagerLoadsEveryFormat) {
    gear_test::TempFolder folder;
    auto v = [](int x, int y, int c) { return uint32_t(x * 40 + y * 3 + c) & 0xFF; };
    gear_test::WriteFile(folder / "a.png", WritePng({"rgba", PNG_COLOR_TYPE_RGBA, 8}, 5, 4, v));
    gear_test::WriteFile(folder / "b.bmp", Bmp(2, 1, 24, {Bytes{1, 2, 3, 4, 5, 6, 0, 0}}));
    // The JGX saver's output for a 6 by 6 picture with alpha is stored under a .jpg name.
    ref_ptr<IGBgSaver> jgx = Make<IGBgSaver>(CLSID_GearJGXSaver);
    ref_ptr<IGStream> jgxFile(new GearMemStream());
    ASSERT_EQ(jgx->Save(jgxFile.Get(), MakeBg(6, 6, true).Get()), 1);
    gear_test::WriteFile(folder / "c.jpg", Contents(jgxFile.Get()));

    ref_ptr<IGBgMng> mng = Make<IGBgMng>(CLSID_GearBgMng);
    // Names given to Load are relative to this base, which ends in a slash.
    const std::string base = folder.path().string() + "/";
    mng->SetBasePath(base.c_str());
    // Name, expected width and expected alpha flag; only the BMP comes out opaque.
    for (const auto& [name, width, alpha] : {std::tuple{"a.png", 5, true}, {"b.bmp", 2, false}, {"c.jpg", 6, true}}) {
        SCOPED_TRACE(name);
        IGBg* raw = nullptr;
        ASSERT_EQ(mng->Load(name, &raw, 0), S_OK);
        ref_ptr<IGBg> image = Adopt(raw);
        EXPECT_EQ(image->GetSize()->cx, width);
        EXPECT_EQ(image->HasAlpha(), alpha);
    }
}

}  // namespace
