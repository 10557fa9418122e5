/*
 * Tests the font file format that GearFont saves and loads: a fixed 20-byte header, entry count
 * and data size as 32-bit values, 20-byte little-endian entries, then the glyph maps back to back.
 * Files are either saved from a block font and parsed here byte by byte, or built by MakeFile and
 * fed in through a GearMemStream. The tests check that saved maps read back equal to the live
 * font's. They also check that a map is stored packed by GearLZSS only when packing beats 8/10 of
 * its raw size. Damaged files and saves that could not be read back must fail with E_FAIL, and a
 * failed load leaves the font reset.
 */
#include <filesystem>
#include <fstream>

#include "engine/base/buffer.h"
#include "engine/stream/lzss.h"
#include "engine/stream/mem_stream.h"
#include "font_fixture.h"
#include "tests/support/files.h"

namespace {

// Reads the whole file into memory; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian read; the top byte is widened before the shift so that values of 0x80 and above do
// not shift into the sign bit of an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Every file starts with these bytes, and a file that differs here is refused (see the badGuid
// case).
const uint8_t kHeader[20] = {'G', 'F', 'N', 'T', 0x50, 0x31, 0x54, 0x07, 0xE5, 0x28,
                             0xB1, 0x42, 0xAD, 0x29, 0x6E, 0x73, 0xE4, 0x34, 0x49, 0xC5};

// A file made by hand: entries {code, advance, height, offset, stored size, flags}.
struct Entry {
    uint16_t code, advance, height;
    uint32_t offset;
    uint16_t size, flags;
};
// Writes the header, entry count and data size, then one 20-byte entry per Entry, then the data.
// Entry fields sit at byte offsets 0, 2, 4, 6, 8, 10, 12, 16 and 18, the ones the saved-file test
// reads back.
std::vector<uint8_t> MakeFile(const std::vector<Entry>& entries, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f(kHeader, kHeader + 20);
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) f.push_back(uint8_t(v >> (8 * i)));
    };
    put(uint32_t(entries.size()), 4);
    put(uint32_t(data.size()), 4);
    for (const Entry& e : entries) {
        put(e.code, 2);
        put(e.advance, 2);
        put(e.height, 2);
        // The three fields after height are derived: for advance 2 and height 2 they are 0, 1 and
        // 0, so the glyph reads back as metrics {2, 2, 0, 1, 0}.
        put(e.height - 2, 2);
        put(1, 2);
        put(e.advance - 2, 2);
        put(e.offset, 4);
        put(e.size, 2);
        put(e.flags, 2);
    }
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// Loads from bytes in memory rather than from a path.
HRESULT Load(GearFont* font, const std::vector<uint8_t>& bytes) {
    ref_ptr<GearMemStream> stream(new GearMemStream(bytes.data(), uint32_t(bytes.size())));
    return font->LoadFontFile(stream.Get());
}

// Returns the glyph's alpha map, one byte per pixel, or an empty vector when the font has no such
// glyph.
std::vector<uint8_t> AlphaOf(GearFont* font, int code, GearGlyphMetrics* m) {
    ref_ptr<IGBuffer> alpha;
    if (FAILED(font->GetGlyphAlpha(code, reinterpret_cast<IGBuffer**>(alpha.Receive()), m))) return {};
    auto* p = static_cast<const uint8_t*>(alpha->GetData());
    return std::vector<uint8_t>(p, p + alpha->GetSize());
}

class FontFileTest : public FontTest {
protected:
    // A folder of the test's own: runs of other builds may be saving at the same time.
    std::string Path(const char* name) { return (folder_ / name).string(); }
    gear_test::TempFolder folder_;
};

// Noise does not pack; a deterministic generator keeps it the same every run.
ref_ptr<IGBg> NoiseImage(int w, int h) {
    ref_ptr<IGBg> image(new GearBg());
    image->Create(w, h, true, false);
    // A fixed seed with a linear congruential step gives the same alpha bytes every run; only
    // alpha varies, and the colour stays white.
    uint32_t seed = 12345;
    for (int i = 0; i < w * h; ++i) {
        seed = seed * 214013 + 2531011;
        image->GetBits()[i] = (seed >> 16) << 24 | 0xFFFFFF;
    }
    return image;
}

TEST_F(FontFileTest, SavedFileReadsBackGlyphForGlyph) {
    ref_ptr<GearFont> font = MakeFont(12);
    ref_ptr<IGBg> noise = NoiseImage(24, 24);
    // A 24 × 24 noise mark replaces one code so that at least one map will not pack.
    font->SetGaiji(0x9880, noise.Get(), nullptr);
    const std::string path = Path("block.gfnt");
    ASSERT_EQ(font->SaveFontFile(path.c_str(), nullptr, nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_GT(file.size(), 28u);
    EXPECT_TRUE(std::equal(kHeader, kHeader + 20, file.begin()));
    const uint32_t count = U32(file, 20), dataSize = U32(file, 24);
    // 28 bytes of header and counts, 20 per entry, then exactly the data area.
    ASSERT_EQ(file.size(), 28 + 20 * size_t(count) + dataSize);

    // Ascending codes, maps back to back, packed only when the packing is below 8/10.
    GearLZSS lzss;
    uint32_t expectedOffset = 0;
    int previous = 0, packed = 0, raw = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = 28 + 20 * size_t(i);
        const int code = U16(file, e);
        EXPECT_GT(code, previous);
        previous = code;
        // Advance × height is the raw map size.
        const uint32_t rawSize = uint32_t(U16(file, e + 2)) * U16(file, e + 4);
        // Each offset is the sum of the stored sizes before it.
        EXPECT_EQ(U32(file, e + 12), expectedOffset);
        const uint16_t stored = U16(file, e + 16);
        expectedOffset += stored;
        std::vector<uint8_t> map = AlphaOf(font.Get(), code, nullptr);
        ASSERT_EQ(map.size(), rawSize);
        const uint32_t packedSize = lzss.GetEncodedSize(map.data(), rawSize);
        // Flag bit 0 marks a packed map. The test repeats the saver's choice: a 256-byte map, for
        // example, is packed only when it comes under 256 × 8 / 10 = 204 bytes.
        if (U16(file, e + 18) & 1) {
            ++packed;
            EXPECT_EQ(stored, packedSize);
            EXPECT_LT(packedSize, rawSize * 8 / 10);
        } else {
            ++raw;
            EXPECT_EQ(stored, rawSize);
            EXPECT_GE(packedSize, rawSize * 8 / 10) << code;
        }
    }
    // The last map ends exactly where the data area ends.
    EXPECT_EQ(expectedOffset, dataSize);
    EXPECT_GT(packed, 0);
    EXPECT_GT(raw, 0);  // the noise mark at least

    ref_ptr<GearFont> loaded(new GearFont());
    ASSERT_EQ(loaded->LoadFontFile(path.c_str()), S_OK);
    // A font loaded from a file is not a face-backed font: it draws no codes of its own and has a
    // cell width of 0.
    EXPECT_FALSE(loaded->IsGdiFont());
    EXPECT_FALSE(loaded->CanDraw(0x41));
    EXPECT_EQ(loaded->GetCellSize()[0], 0);
    // Codes across single-byte, double-byte and the gaiji mark must give the same map and the same
    // metrics as the font that was saved.
    for (int code : {0x20, 0x41, 0xB1, 0x82A0, 0x8ABF, 0x9880, 0xFC4B}) {
        GearGlyphMetrics a, b;
        EXPECT_EQ(AlphaOf(loaded.Get(), code, &a), AlphaOf(font.Get(), code, &b)) << code;
        EXPECT_EQ(a, b) << code;
    }
    GearGlyphMetrics m;
    EXPECT_EQ(loaded->GetGlyphImage(0x8120, nullptr, &m), E_FAIL);  // not in the file
}

TEST_F(FontFileTest, LaterEntryOfACodeWins) {
    std::vector<uint8_t> data(4, 0x11);
    data.insert(data.end(), 4, 0x22);
    ref_ptr<GearFont> font(new GearFont());
    // Both entries name 0x41, the first pointing at the 0x11 bytes and the second at the 0x22
    // bytes.
    ASSERT_EQ(Load(font.Get(), MakeFile({{0x41, 2, 2, 0, 4, 0}, {0x41, 2, 2, 4, 4, 0}}, data)), S_OK);
    GearGlyphMetrics m;
    EXPECT_EQ(AlphaOf(font.Get(), 0x41, &m), std::vector<uint8_t>(4, 0x22));
    EXPECT_EQ(m, (GearGlyphMetrics{2, 2, 0, 1, 0}));
}

TEST_F(FontFileTest, DamagedFilesAreRefusedAndLeaveTheFontReset) {
    const std::vector<uint8_t> four(4, 0x40);
    std::vector<uint8_t> badGuid = MakeFile({{0x41, 2, 2, 0, 4, 0}}, four);
    // Flips one bit inside the header.
    badGuid[10] ^= 1;
    std::vector<uint8_t> cut = MakeFile({{0x41, 2, 2, 0, 4, 0}}, four);
    // Drops the last data byte, so the data area is shorter than its stated size.
    cut.pop_back();
    std::vector<uint8_t> bigCount = MakeFile({{0x41, 2, 2, 0, 4, 0}}, four);
    bigCount[23] = 0x10;  // 0x10000001 entries
    // Worked sizes: offset 2 with size 4 ends at 6 in a 4-byte area; 3 × 3 = 9 raw bytes are set
    // against 4 stored; 200 × 200 = 40000 bytes are claimed from 4 packed bytes.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short header", std::vector<uint8_t>(kHeader, kHeader + 20)},
        {"other GUID", badGuid},
        {"cut data", cut},
        {"count beyond the stream", bigCount},
        {"map past the data area", MakeFile({{0x41, 2, 2, 2, 4, 0}}, four)},
        {"offset far past the data area", MakeFile({{0x41, 2, 2, 0xFFFFFFF0u, 4, 0}}, four)},
        {"raw size unlike the glyph", MakeFile({{0x41, 3, 3, 0, 4, 0}}, four)},
        {"empty glyph", MakeFile({{0x41, 0, 2, 0, 0, 0}}, four)},
        {"packed map claiming too much", MakeFile({{0x41, 200, 200, 0, 4, 1}}, four)},
    };
    // Each damaged file goes to a font made at size 16. After the failure it must be back to its
    // empty state: IsGdiFont true, cell height 0 and no glyph for 0x41.
    for (const auto& c : cases) {
        ref_ptr<GearFont> font = MakeFont(16);
        EXPECT_EQ(Load(font.Get(), c.bytes), E_FAIL) << c.what;
        EXPECT_TRUE(font->IsGdiFont()) << c.what;
        EXPECT_EQ(font->GetCellSize()[1], 0) << c.what;
        GearGlyphMetrics m;
        EXPECT_EQ(font->GetGlyphImage(0x41, nullptr, &m), E_FAIL) << c.what;
    }
    // A packed map that runs out when unpacked fails for its glyph only.
    ref_ptr<GearFont> font(new GearFont());
    // 4 × 4 = 16 bytes are expected from two packed bytes. The file still loads, and only drawing
    // 0x41 fails.
    ASSERT_EQ(Load(font.Get(), MakeFile({{0x41, 4, 4, 0, 2, 1}}, {0xFF, 0x01})), S_OK);
    ref_ptr<IGBg> image;
    EXPECT_EQ(font->GetGlyphImage(0x41, reinterpret_cast<IGBg**>(image.Receive()), nullptr), E_FAIL);
    // A path with no file behind it fails the same way.
    EXPECT_EQ(font->LoadFontFile(Path("missing.gfnt").c_str()), E_FAIL);
}

TEST_F(FontFileTest, SavesThatCannotBeReadBackFail) {
    const std::string path = Path("out.gfnt");
    ref_ptr<GearFont> font = MakeFont(12);
    int selection = 0;
    // Passing a selection pointer makes this save fail.
    EXPECT_EQ(font->SaveFontFile(path.c_str(), &selection, nullptr), E_FAIL);
    // A map of 300 × 300 noise does not fit the 16-bit size field.
    ref_ptr<IGBg> big = NoiseImage(300, 300);
    // 300 × 300 = 90000 raw bytes, which is over 65535.
    font->SetGaiji(0x41, big.Get(), nullptr);
    EXPECT_EQ(font->SaveFontFile(path.c_str(), nullptr, nullptr), E_FAIL);
    ref_ptr<GearFont> empty(new GearFont());
    EXPECT_EQ(empty->SaveFontFile(path.c_str(), nullptr, nullptr), E_FAIL);  // no glyph at all
    // After all three failed saves, neither the file nor a .tmp file beside it exists.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

}  // namespace
