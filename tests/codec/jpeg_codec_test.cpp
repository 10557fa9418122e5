/*
 * Checks the JPEG saver, the JGX saver and the JPEG loader against files that libjpeg itself
 * writes and reads, so most expectations are exact byte or pixel comparisons. EncodeJpeg builds
 * the reference files from an Encoding, while Segments and Scans split a file into its marker
 * segments and its entropy-coded scans so tests can inspect or splice them. The Jpeg fixture's
 * Save and Load wrap the codecs, and Load always places the file three bytes into a stream and
 * checks that the position is restored. A JGX file is a half-size JPEG preview that carries a PGX
 * file in APP3 segments, and JPEGStream reads such segments back as one stream.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <jpeglib.h>

#include "engine/base/random.h"
#include "engine/codec/info_section.h"
#include "engine/codec/jpeg_codec.h"
#include "engine/codec/jpeg_stream.h"
#include "engine/codec/pgx_codec.h"
#include "platform/local_time.h"
#include "codec_test_util.h"

namespace {

// What the tests ask of the library directly, to compare the codecs' files with.
struct Encoding {
    // Defaults match what a bare <jpeg> tag gives the saver: quality 100, baseline tables and the
    // float DCT, as the SaverFollowsTheJpegTag cases expect.
    int quality = 100;
    bool baseline = true;
    J_DCT_METHOD method = JDCT_FLOAT;
    J_COLOR_SPACE space = JCS_RGB;
    // Marker segments as {code, payload}, written in this order right after the library's own file
    // header.
    std::vector<std::pair<int, Bytes>> markers;
    bool progressive = false;
    std::vector<jpeg_scan_info> scans;  // a scan script of our own, when not empty
};

// samples holds rows of width * components bytes.
Bytes EncodeJpeg(const Bytes& samples, int width, int height, int components, const Encoding& e) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    // Only message output is silenced; errors still reach the standard error_exit, which ends the
    // process, so reference inputs must be valid.
    err.output_message = [](j_common_ptr) {};
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates and grows the output buffer itself; it is copied out and freed with
    // free at the end.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = e.space;
    // in_color_space must be set before jpeg_set_defaults, which depends on it, and quality and
    // DCT method after it, since it overwrites them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, e.quality, e.baseline);
    info.dct_method = e.method;
    // A given scan script must come after jpeg_simple_progression, which installs its own, and
    // e.scans must outlive jpeg_finish_compress because only its pointer is kept.
    if (e.progressive) jpeg_simple_progression(&info);
    if (!e.scans.empty()) {
        info.scan_info = e.scans.data();
        info.num_scans = int(e.scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    // Markers can only be written after jpeg_start_compress has emitted the file header and before
    // the first scanline, so they land between the JFIF APP0 and the frame header.
    for (const auto& [code, bytes] : e.markers) jpeg_write_marker(&info, code, bytes.data(), unsigned(bytes.size()));
    for (int y = 0; y < height; ++y) {
        // The library takes a non-const row but only reads it; row y starts at y * width *
        // components, e.g. row 2 of a 19-wide RGB picture at 114.
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + size_t(y) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied out before free, since buffer belongs to the library's allocation.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Drops each pixel's top byte and emits bits 16–23, 8–15 and 0–7 in that order, the three samples
// EncodeJpeg is told are JCS_RGB.
Bytes RgbOf(IGBg* image) {
    int w = 0, h = 0;
    image->GetWidthHeight(&w, &h);
    Bytes rgb;
    for (int i = 0; i < w * h; ++i) {
        const uint32_t p = image->GetBitsConst()[i];
        rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    }
    return rgb;
}

// The segments before the scan: {marker code, payload}.
std::vector<std::pair<int, Bytes>> Segments(const Bytes& file) {
    std::vector<std::pair<int, Bytes>> out;
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xDA) {
        const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
        out.emplace_back(file[at + 1], Bytes(file.begin() + long(at + 4), file.begin() + long(at + 2 + length)));
        at += 2 + length;
    }
    return out;
}

class Jpeg : public CodecTest {
protected:
    // Returns whatever the stream holds even when the save fails, so a refused save can be checked
    // to have written nothing; success is the value 1, not S_OK.
    static Bytes Save(const GUID& clsid, IGBg* image, const char* option, HRESULT expected = 1) {
        ref_ptr<IGBgSaver> saver = Make<IGBgSaver>(clsid);
        if (option) saver->SetOption(option);
        ref_ptr<IGStream> out(new GearMemStream());
        EXPECT_EQ(saver->Save(out.Get(), image), expected);
        return Contents(out.Get());
    }
    static ref_ptr<IGBg> Load(const Bytes& file, const char* option = nullptr, HRESULT expected = S_OK) {
        ref_ptr<IGBgLoader> loader = Make<IGBgLoader>(CLSID_GearJPEGLoader);
        if (option) loader->SetOption(option);
        // Behind a few other bytes, as inside an archive.
        Bytes padded = {1, 2, 3};
        padded.insert(padded.end(), file.begin(), file.end());
        ref_ptr<IGStream> in = StreamOf(padded);
        // Starting at offset 3 shows the loader reads from the current position rather than from
        // 0.
        in->Seek(3);
        IGBg* raw = nullptr;
        EXPECT_EQ(loader->Load(in.Get(), &raw, false), expected);
        EXPECT_EQ(in->Tell(), 3u) << "the load puts the position back";
        // Adopt drops the out-parameter's reference once ref_ptr holds one; a null raw yields an
        // empty ref_ptr.
        return Adopt(raw);
    }
    static void AddBlock(IGBg* image, const char* name, const std::string& data) {
        image->AddInfoBuffer(name, GearMakeBuffer(data.data(), uint32_t(data.size())).Get());
    }
    static std::string Block(IGBg* image, const char* name) {
        IGBuffer* data = nullptr;
        if (FAILED(image->FindInfoBuffer(name, &data)) || !data) return "<none>";
        std::string text(static_cast<const char*>(data->GetData()), data->GetSize());
        data->Release();
        return text;
    }
    static int BlockCount(IGBg* image) {
        int count = 0;
        image->GetInfoBufferCount(&count);
        return count;
    }
    // The bytes GearWriteInfoSection produces for the blocks, used below as APP15 payloads.
    static Bytes Section(const std::vector<GearInfoBlock>& blocks) {
        ref_ptr<IGStream> s(new GearMemStream());
        EXPECT_EQ(GearWriteInfoSection(s.Get(), blocks), S_OK);
        return Contents(s.Get());
    }
};

TEST_F(Jpeg, JgxKeepsTheFullPictureAndShowsViewersItsPreview) {
    ref_ptr<IGBg> image = MakeBg(41, 23, true);
    AddBlock(image.Get(), "layer", "12345");
    const std::vector<uint32_t> before = Pixels(image.Get());
    const Bytes file = Save(CLSID_GearJGXSaver, image.Get(), nullptr);
    EXPECT_EQ(Pixels(image.Get()), before) << "saving leaves the picture alone";

    ref_ptr<IGBgLoader> loader = Make<IGBgLoader>(CLSID_GearJPEGLoader);
    ref_ptr<IGStream> in = StreamOf(file);
    GearBgLoadInfo info;
    ASSERT_EQ(loader->CanLoad(in.Get()), S_OK);
    ASSERT_EQ(loader->GetInfo(in.Get(), &info), S_OK);
    // Probing and reading the header both leave the stream where it was.
    EXPECT_EQ(in->Tell(), 0u);
    EXPECT_EQ(info.width, 41);
    EXPECT_EQ(info.height, 23);
    EXPECT_TRUE(info.alpha);

    // The default load takes the full picture from the embedded PGX: size, alpha, pixels and
    // blocks all come back unchanged.
    ref_ptr<IGBg> full = Load(file);
    ASSERT_TRUE(full.Get());
    EXPECT_TRUE(full->HasAlpha());
    EXPECT_EQ(Pixels(full.Get()), before);
    EXPECT_EQ(Block(full.Get(), "layer"), "12345");

    // force=jpeg decodes the preview instead: 41 x 23 becomes 20 x 11, with no alpha and no
    // information blocks.
    ref_ptr<IGBg> preview = Load(file, "<jgx force=jpeg>");
    ASSERT_TRUE(preview.Get());
    int w = 0, h = 0;
    preview->GetWidthHeight(&w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 11);
    EXPECT_FALSE(preview->HasAlpha());
    EXPECT_EQ(BlockCount(preview.Get()), 0);
}

// The JGX file is the library's own encoding of the smooth half-size picture, with the
// PGX file cut into APP3 segments before the scan.
TEST_F(Jpeg, JgxFileIsThePreviewWithThePgxInApp3Segments) {
    ref_ptr<IGBg> image = MakeBg(64, 48, false);
    ref_ptr<IGBg> half = Make<IGBg>(CLSID_GearBg);
    half->Create(32, 24, false, false);
    const SIZE size{32, 24};
    // The reference preview: the whole 64 x 48 picture scaled smoothly into 32 x 24.
    half->Blt(image.Get(), 0, 0, 255, nullptr, &size, nullptr, GEAR_BLT_SMOOTH);
    // A jgx tag without quality gives 0 and no jgx tag gives 30; a later jpeg tag sets quality and
    // baseline over the jgx quality, and the DCT is float unless method=fast.
    struct Case {
        const char* option;
        int quality;
        bool baseline;
        J_DCT_METHOD method;
    } cases[] = {
        {"<jgx>", 0, true, JDCT_FLOAT},
        {"<foo>", 30, true, JDCT_FLOAT},
        {"<jgx quality=40><jpeg method=fast>", 40, true, JDCT_IFAST},
        {"<jgx quality=40><jpeg quality=80 baseline=no>", 80, false, JDCT_FLOAT},
    };
    for (const Case& c : cases) {
        // Both saves start from seed 7, so whatever random values the PGX saver draws repeat and
        // the two PGX encodings can match byte for byte.
        GearSrand(7);
        ref_ptr<IGStream> pgx(new GearMemStream());
        ASSERT_EQ(GearPGXSaver().Save(pgx.Get(), image.Get()), 1);
        const Bytes pgxBytes = Contents(pgx.Get());
        Encoding e{c.quality, c.baseline, c.method, JCS_RGB, {}, false, {}};
        // 0xFFFD is the largest payload a 16-bit segment length allows once its own two bytes are
        // counted, so a 70000-byte PGX would split into payloads of 65533 and 4467 bytes.
        for (size_t at = 0; at < pgxBytes.size(); at += 0xFFFD)
            e.markers.emplace_back(JPEG_APP0 + 3, Bytes(pgxBytes.begin() + long(at),
                                                        pgxBytes.begin() + long(std::min(pgxBytes.size(), at + 0xFFFD))));
        GearSrand(7);
        // The expected file is the library's encoding of the preview with the PGX chunks as its
        // only extra markers.
        EXPECT_EQ(Save(CLSID_GearJGXSaver, image.Get(), c.option), EncodeJpeg(RgbOf(half.Get()), 32, 24, 3, e))
            << c.option;
    }
    // An empty option string and a one-pixel-wide picture are both refused.
    Save(CLSID_GearJGXSaver, image.Get(), "", E_FAIL);
    Save(CLSID_GearJGXSaver, MakeBg(1, 10, false).Get(), nullptr, E_FAIL);
}

TEST_F(Jpeg, App3SegmentsAreFullButTheLast) {
    // The picture's information block, of bytes that do not pack, is grown until the PGX
    // file has the size wanted.
    std::string noise(4 * 0xFFFD, '\0');
    uint32_t seed = 1;
    // A fixed linear congruential sequence, keeping bits 23 and up of each 32-bit state, so every
    // run searches over the same bytes.
    for (char& c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 23);
    // 0xFFFD fills exactly one segment, 0xFFFE spills a single byte into a second, and 0 takes
    // whatever size 3 * 0xFFFD noise bytes produce.
    for (uint32_t wanted : {0xFFFDu, 0xFFFEu, 0u}) {
        ref_ptr<IGBg> image = MakeBg(8, 8, true);
        size_t fill = 100;
        uint32_t size = 0;
        if (!wanted) fill = 3 * 0xFFFD;  // whatever size that makes
        // round == 0 forces one save before sizes are compared; after 50 rounds the assertion
        // below decides.
        for (int round = 0; round < 50 && (round == 0 || size != wanted); ++round) {
            image->ClearInfoBuffers();
            AddBlock(image.Get(), "pad", noise.substr(0, fill));
            ref_ptr<IGStream> pgx(new GearMemStream());
            GearPGXSaver().Save(pgx.Get(), image.Get());
            size = pgx->GetSize();
            if (!wanted) {
                wanted = size;
                break;
            }
            const int64_t step = int64_t(wanted) - int64_t(size);
            // Moving by 7/8 of the gap damps the search; gaps of ±1 are applied whole, since 1 * 7
            // / 8 truncates to 0 and the fill would never change.
            fill += size_t(step > 1 || step < -1 ? step * 7 / 8 : step);
        }
        ASSERT_EQ(size, wanted);
        const Bytes file = Save(CLSID_GearJGXSaver, image.Get(), nullptr);
        std::vector<size_t> lengths;
        for (const auto& [code, payload] : Segments(file))
            if (code == 0xE3) lengths.push_back(payload.size());
        // Full 0xFFFD segments and then the remainder: 0xFFFE expects {0xFFFD, 1}, 0xFFFD just
        // {0xFFFD}.
        std::vector<size_t> expected(wanted / 0xFFFD, 0xFFFD);
        if (wanted % 0xFFFD) expected.push_back(wanted % 0xFFFD);
        EXPECT_EQ(lengths, expected) << wanted;
        // The PGX spread over the APP3 segments must load back pixel for pixel.
        ref_ptr<IGBg> back = Load(file);
        ASSERT_TRUE(back.Get());
        EXPECT_EQ(Pixels(back.Get()), Pixels(image.Get()));
    }
}

TEST_F(Jpeg, SaverFollowsTheJpegTag) {
    ref_ptr<IGBg> image = MakeBg(19, 13, true);
    const Bytes rgb = RgbOf(image.Get());
    // The default option means quality 90, baseline and the slow integer DCT. Empty attribute
    // values and unknown methods fall back to the bare-tag values, baseline=disable turns baseline
    // off, other tag names are ignored, and of two jpeg tags only the last counts, so method=slow
    // from the first is lost.
    struct Case {
        const char* option;
        int quality;
        bool baseline;
        J_DCT_METHOD method;
    } cases[] = {
        {GearJPEGSaver::kDefaultOption, 90, true, JDCT_ISLOW},
        {"<jpeg>", 100, true, JDCT_FLOAT},
        {"<other>", 100, true, JDCT_FLOAT},
        {"<jpeg quality=5 baseline=disable method=fast>", 5, false, JDCT_IFAST},
        {"<jpeg quality=5 baseline=\"\" method=\"\">", 5, true, JDCT_FLOAT},
        {"<jpeg quality=10 method=slow><jpeg quality=70>", 70, true, JDCT_FLOAT},
        {"<jpeg method=other>", 100, true, JDCT_FLOAT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Save(CLSID_GearJPEGSaver, image.Get(), c.option),
                  EncodeJpeg(rgb, 19, 13, 3, Encoding{c.quality, c.baseline, c.method, JCS_RGB, {}, false, {}}))
            << c.option;
    // Empty option text and text without tags fail before anything is written.
    EXPECT_EQ(Save(CLSID_GearJPEGSaver, image.Get(), "", E_FAIL), Bytes{});
    EXPECT_EQ(Save(CLSID_GearJPEGSaver, image.Get(), "not tags", E_FAIL), Bytes{});
    ref_ptr<IGBgSaver> saver = Make<IGBgSaver>(CLSID_GearJPEGSaver);
    // Before any SetOption the saver's option is its default.
    EXPECT_EQ(saver->GetOption(), saver->GetDefaultOption());
    EXPECT_EQ(saver->GetDefaultOption(), "<jpeg quality=90 baseline=enable method=slow>");
}

TEST_F(Jpeg, LoadsTheLibrarysPixelsAndGreyAsRgb) {
    ref_ptr<IGBg> image = MakeBg(17, 9, false);
    const Bytes file = Save(CLSID_GearJPEGSaver, image.Get(), "<jpeg>");
    ref_ptr<IGBg> back = Load(file);
    ASSERT_TRUE(back.Get());
    EXPECT_FALSE(back->HasAlpha());
    // Reference: the library's own decode of the same file.
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<uint32_t> want;
    Bytes row(17 * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
        // Packs each decoded row into 0x00RRGGBB words, the top byte zero as for a picture without
        // alpha.
        for (int x = 0; x < 17; ++x) want.push_back(uint32_t(row[x * 3]) << 16 | row[x * 3 + 1] << 8 | row[x * 3 + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    EXPECT_EQ(Pixels(back.Get()), want);

    // A grey ramp of 8 x 4 samples with sample i = i * 8, so the last is 31 * 8 = 248.
    Bytes grey(8 * 4);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 8);
    Encoding g;
    g.space = JCS_GRAYSCALE;
    ref_ptr<IGBg> greyBack = Load(EncodeJpeg(grey, 8, 4, 1, g));
    ASSERT_TRUE(greyBack.Get());
    // Grey loads as RGB with all three channels equal and the top byte zero.
    for (uint32_t p : Pixels(greyBack.Get())) {
        EXPECT_EQ(p >> 24, 0u);
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
    }
    // Lossy coding lets the last sample drift a little from 248.
    EXPECT_NEAR(int(Pixels(greyBack.Get())[31] & 0xFF), 248, 3);

    Encoding cmyk;
    cmyk.space = JCS_CMYK;
    // A four-component CMYK file is refused.
    const Bytes cmykFile = EncodeJpeg(Bytes(8 * 8 * 4, 100), 8, 8, 4, cmyk);
    Load(cmykFile, nullptr, E_FAIL);
}

TEST_F(Jpeg, InformationBlocksComeFromTheLastApp15) {
    ref_ptr<IGBg> image = MakeBg(8, 8, false);
    const Bytes a = Section({{"a", GearMakeBuffer("one", 3)}});
    const Bytes b = Section({{"b", GearMakeBuffer("two", 3)}, {"c", GearMakeBuffer("", 0)}});
    const Bytes junk = {1, 2, 3, 4};
    const Bytes rgb = RgbOf(image.Get());
    // Each payload becomes its own APP15 segment, in the order given.
    auto withApp15 = [&](std::vector<Bytes> payloads) {
        Encoding e;
        for (Bytes& p : payloads) e.markers.emplace_back(JPEG_APP0 + 15, std::move(p));
        return EncodeJpeg(rgb, 8, 8, 3, e);
    };
    // Only the last APP15 counts: with a then b, the blocks are b's two, b and the empty c, and a
    // is absent.
    ref_ptr<IGBg> two = Load(withApp15({a, b}));
    EXPECT_EQ(BlockCount(two.Get()), 2);
    EXPECT_EQ(Block(two.Get(), "b"), "two");
    EXPECT_EQ(Block(two.Get(), "a"), "<none>");
    // The last segment is used even when it is junk: junk before the last is passed over, but a
    // junk last one leaves no blocks instead of falling back to a.
    EXPECT_EQ(Block(Load(withApp15({b, junk, a})).Get(), "a"), "one");
    EXPECT_EQ(BlockCount(Load(withApp15({a, junk})).Get()), 0);
}

TEST_F(Jpeg, ExifBlockAndComment) {
    ref_ptr<IGBg> image = MakeBg(8, 8, false);
    const Bytes file = Save(CLSID_GearJPEGSaver, image.Get(),
                            "<jpeg><exif description=\"a picture\" maker=Mk software=\"tool 1.0\" copyright=\"(c) us\" "
                            "artist=\"\" usercomment=hello time=0>");
    // Expected order: the library's JFIF APP0, then the comment segment, then APP1.
    const auto segments = Segments(file);
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments[0].first, 0xE0) << "the library's JFIF segment comes first";
    ASSERT_EQ(segments[1].first, 0xFE);
    EXPECT_EQ(std::string(segments[1].second.begin(), segments[1].second.end()), "hello\n\n(c) us");
    ASSERT_EQ(segments[2].first, 0xE1);
    const Bytes& app1 = segments[2].second;
    // The Exif header, then a TIFF structure whose offsets count from its own start.
    ASSERT_EQ(Bytes(app1.begin(), app1.begin() + 6), (Bytes{'E', 'x', 'i', 'f', 0, 0}));
    const Bytes tiff(app1.begin() + 6, app1.end());
    // Values are read little-endian, as the two 0x49 order bytes checked next require.
    auto u16 = [&](size_t at) { return uint32_t(tiff.at(at) | tiff.at(at + 1) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(tiff[0], 0x49);
    EXPECT_EQ(tiff[1], 0x49);
    EXPECT_EQ(u16(2), 42u);
    // 42 marks TIFF, and directory 0 starts at offset 8, right after this eight-byte header.
    EXPECT_EQ(u32(4), 8u);

    plat::LocalTime t;
    ASSERT_TRUE(plat::ToLocalTime(0, &t));
    char timeText[32];
    std::snprintf(timeText, sizeof timeText, "%04d:%02d:%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    // The text built here is what the saver must write for time=0; the year check confirms the
    // conversion really ran.
    EXPECT_EQ(std::string(timeText).substr(0, 4), "1970");

    struct Entry {
        uint32_t tag, type, count;
        Bytes value;  // what the entry holds, inline or at its offset
    };
    const Bytes exifPointer = {0, 0, 0, 0};  // filled in below
    // Text values keep their terminating zero, so "a picture" has count 9 + 1 = 10.
    auto text = [](const std::string& s) { return Bytes(s.c_str(), s.c_str() + s.size() + 1); };
    // Resolution 72/1 as two little-endian 32-bit words.
    const Bytes rational = {72, 0, 0, 0, 1, 0, 0, 0};
    // Walks a directory: entries in order, long values at offsets growing from dataAt.
    auto walk = [&](size_t dir, const std::vector<Entry>& want) {
        EXPECT_EQ(u16(dir), want.size());
        // Out-of-line data begins after the 2-byte count, 12 bytes per entry and the 4-byte
        // next-directory offset: 9 entries at 8 put it at 8 + 2 + 108 + 4 = 122.
        size_t data = dir + 2 + 12 * want.size() + 4;
        EXPECT_EQ(u32(data - 4), 0u) << "no next directory";
        for (size_t i = 0; i < want.size(); ++i) {
            const size_t e = dir + 2 + 12 * i;
            EXPECT_EQ(u16(e), want[i].tag) << i;
            EXPECT_EQ(u16(e + 2), want[i].type) << want[i].tag;
            EXPECT_EQ(u32(e + 4), want[i].count) << want[i].tag;
            // The Exif pointer's target is checked after the walk, from the entry itself.
            if (want[i].tag == 34665) continue;
            Bytes got;
            // Values of up to four bytes sit in the entry, zero-padded; longer ones must start
            // exactly where the previous long value ended.
            if (want[i].value.size() <= 4) {
                got.assign(tiff.begin() + long(e + 8), tiff.begin() + long(e + 12));
                Bytes padded = want[i].value;
                padded.resize(4, 0);
                EXPECT_EQ(got, padded) << want[i].tag;
            } else {
                EXPECT_EQ(u32(e + 8), data) << want[i].tag;
                got.assign(tiff.begin() + long(u32(e + 8)), tiff.begin() + long(u32(e + 8) + want[i].value.size()));
                EXPECT_EQ(got, want[i].value) << want[i].tag;
                data += want[i].value.size();
            }
        }
        return data;
    };
    const size_t end0 = walk(8, {{270, 2, 10, text("a picture")},
                                 {271, 2, 3, text("Mk")},
                                 {305, 2, 9, text("tool 1.0")},
                                 {306, 2, 20, text(timeText)},
                                 {33432, 2, 7, text("(c) us")},
                                 {282, 5, 1, rational},
                                 {283, 5, 1, rational},
                                 {296, 3, 1, Bytes{2, 0}},
                                 {34665, 4, 1, exifPointer}});
    // Value field of the ninth entry: 8 + 2 + 8 * 12 + 8 = 114.
    const size_t exifAt = u32(8 + 2 + 8 * 12 + 8);
    EXPECT_EQ(exifAt, end0) << "the Exif directory follows the data of directory 0";
    // The user comment: eight zero bytes of character-code prefix, then "hello" and a zero, 14
    // bytes in all.
    Bytes comment(8, 0);
    for (char c : std::string("hello")) comment.push_back(uint8_t(c));
    comment.push_back(0);
    // The Exif directory holds both times, the empty artist as a lone zero byte, and the comment
    // as type 7.
    const size_t end1 = walk(exifAt, {{36867, 2, 20, text(timeText)},
                                      {36868, 2, 20, text(timeText)},
                                      {315, 2, 1, Bytes{0}},
                                      {37510, 7, 14, comment}});
    // Nothing may follow the Exif directory's data.
    EXPECT_EQ(end1, tiff.size());

    // Pixels still load, and the file is still a JPEG that the library reads.
    EXPECT_TRUE(Load(file).Get());
}

TEST_F(Jpeg, ExifTooLongForItsSegmentWritesNothing) {
    ref_ptr<IGBg> image = MakeBg(8, 8, false);
    // 70000 description bytes cannot fit a segment whose 16-bit length tops out at 65535, so the
    // save fails and writes nothing.
    const std::string option = "<jpeg><exif description=\"" + std::string(70000, 'd') + "\">";
    EXPECT_EQ(Save(CLSID_GearJPEGSaver, image.Get(), option.c_str(), E_FAIL), Bytes{});
    // TimeText gives 19 characters, as "YYYY:MM:DD HH:MM:SS".
    EXPECT_EQ(GearJPEGSaver::TimeText(0).size(), 19u);
    // Beyond what the C library converts.
    EXPECT_EQ(GearJPEGSaver::TimeText(0x7FFFFFFFFFFFFFFFLL), "0000:00:00 00:00:00");
}

// The scans of a file: from each start-of-scan marker to the marker after its data.
std::vector<std::pair<size_t, size_t>> Scans(const Bytes& file) {
    std::vector<std::pair<size_t, size_t>> scans;
    for (size_t i = 2; i + 1 < file.size(); ++i) {
        if (file[i] != 0xFF || file[i + 1] != 0xDA) continue;
        size_t end = i + 2;
        while (end + 1 < file.size() &&
               !(file[end] == 0xFF && file[end + 1] != 0 && (file[end + 1] < 0xD0 || file[end + 1] > 0xD7)))
            ++end;
        scans.emplace_back(i, end);
        i = end - 1;
    }
    return scans;
}

TEST_F(Jpeg, ProgressionsThatOnlyMakeWorkAreRefused) {
    const int w = 48, h = 32;
    Bytes rgb;
    for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7)});
    Encoding progressive;
    progressive.progressive = true;
    // The library's own default progression must load at full width.
    const Bytes good = EncodeJpeg(rgb, w, h, 3, progressive);
    ref_ptr<IGBg> decoded = Load(good);
    ASSERT_NE(decoded.Get(), nullptr);
    EXPECT_EQ(decoded->GetSize()->cx, w);

    // A first scan of every coefficient's full precision may be sent again without a
    // warning: only the count of scans stops it.
    Encoding sequential;
    sequential.progressive = true;
    // Fields per scan: component count, component indices, Ss, Se, Ah, Al. The first scan sends
    // all three components' DC coefficients at full precision, then each component gets its AC
    // band 1–63 in one scan.
    sequential.scans = {{3, {0, 1, 2, 0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}, {1, {1}, 1, 63, 0, 0},
                        {1, {2}, 1, 63, 0, 0}};
    const Bytes base = EncodeJpeg(rgb, w, h, 3, sequential);
    ASSERT_NE(Load(base).Get(), nullptr);
    const auto scans = Scans(base);
    ASSERT_EQ(scans.size(), 4u);
    // Keeps the file up to the end of the first scan, inserts times - 1 more copies of that scan,
    // then the rest, so repeated(50) has 53 scans and repeated(200) has 203.
    auto repeated = [&](size_t times) {
        Bytes file(base.begin(), base.begin() + long(scans[0].second));
        for (size_t i = 1; i < times; ++i)
            file.insert(file.end(), base.begin() + long(scans[0].first), base.begin() + long(scans[0].second));
        file.insert(file.end(), base.begin() + long(scans[0].second), base.end());
        return file;
    };
    EXPECT_NE(Load(repeated(50)).Get(), nullptr);
    Load(repeated(200), nullptr, E_FAIL);

    // A refinement sent twice refines what is already whole: a broken progression.
    const auto steps = Scans(good);
    // The last scan of the default progression is repeated in place, before what follows it.
    Bytes twice(good.begin(), good.begin() + long(steps.back().second));
    twice.insert(twice.end(), good.begin() + long(steps.back().first), good.begin() + long(steps.back().second));
    twice.insert(twice.end(), good.begin() + long(steps.back().second), good.end());
    Load(twice, nullptr, E_FAIL);
}

TEST_F(Jpeg, DamagedFilesAnswerFail) {
    ref_ptr<IGBg> image = MakeBg(40, 40, false);
    const Bytes file = Save(CLSID_GearJPEGSaver, image.Get(), "<jpeg>");
    ref_ptr<IGBgLoader> loader = Make<IGBgLoader>(CLSID_GearJPEGLoader);
    // Cut anywhere: a cut inside the headers is refused, one in the scan decodes to its end.
    size_t scan = 2;
    // The scan's offset is 2 for the start marker plus 4 + payload for each segment, counting
    // marker and length.
    for (const auto& segment : Segments(file)) scan += 4 + segment.second.size();
    ASSERT_EQ(file[scan + 1], 0xDA);
    // Cuts every 7 bytes, starting with 0, an empty stream.
    for (size_t cut = 0; cut < file.size(); cut += 7) {
        // A three-component scan header is 14 bytes: marker 2, length 2, count 1, two per
        // component and three more; any cut past it must still decode.
        const bool whole = cut >= scan + 14;
        ref_ptr<IGBg> got = Load(Bytes(file.begin(), file.begin() + long(cut)), nullptr, whole ? S_OK : E_FAIL);
        if (whole && got.Get()) {
            int w = 0, h = 0;
            got->GetWidthHeight(&w, &h);
            EXPECT_EQ(w, 40);
        }
    }
    // Width zero in the frame header, and a marker length that runs past the end.
    Bytes zeroWidth = file;
    for (size_t i = 2; i + 9 < zeroWidth.size(); ++i)
        if (zeroWidth[i] == 0xFF && zeroWidth[i + 1] == 0xC0) {
            // In the baseline frame header the width sits 7 and 8 bytes after the marker, after
            // length, precision and height.
            zeroWidth[i + 7] = zeroWidth[i + 8] = 0;
            break;
        }
    {
        SCOPED_TRACE("zero width");
        Load(zeroWidth, nullptr, E_FAIL);
    }
    Bytes badLength = file;
    // Bytes 4 and 5 are the length of the first segment after the start marker; 0xFFFF runs past
    // the end of this small file.
    badLength[4] = 0xFF;
    badLength[5] = 0xFF;
    Load(badLength, nullptr, E_FAIL);
    // Noise after the headers.
    Bytes noisy = file;
    // Every third byte from 400 up to the last two is overwritten; either result is accepted, but
    // any picture is released and the position must stay at 0.
    for (size_t i = 400; i < noisy.size() - 2; i += 3) noisy[i] = uint8_t(i * 37);
    ref_ptr<IGStream> in = StreamOf(noisy);
    IGBg* raw = nullptr;
    const HRESULT hr = loader->Load(in.Get(), &raw, false);
    EXPECT_TRUE(hr == S_OK || hr == E_FAIL);
    Adopt(raw);
    EXPECT_EQ(in->Tell(), 0u);
    // A start marker followed by a lone 0xFF, and an empty stream, are both rejected by CanLoad.
    EXPECT_EQ(loader->CanLoad(StreamOf(Bytes{0xFF, 0xD8, 0xFF}).Get()), E_FAIL);
    EXPECT_EQ(loader->CanLoad(StreamOf(Bytes{}).Get()), E_FAIL);
}

TEST_F(Jpeg, App3StreamReadsAcrossSegments) {
    Encoding e;
    e.markers = {{JPEG_APP0 + 3, Bytes{1, 2, 3}}, {JPEG_APP0 + 4, Bytes{9}}, {JPEG_APP0 + 3, Bytes{4, 5}}};
    const Bytes file = EncodeJpeg(Bytes(8 * 8 * 3, 50), 8, 8, 3, e);
    ref_ptr<IGStream> source = StreamOf(file);
    // A JPEGStream reads the payloads of every segment with the given code as one read-only
    // stream: here {1, 2, 3} and {4, 5}, with the APP4 between them skipped.
    ref_ptr<JPEGStream> s(new JPEGStream(source.Get(), 0xE3));
    EXPECT_EQ(s->GetSize(), 5u);
    // Moving the source first shows that reads restore its position.
    source->Seek(11);
    Bytes got(8, 0);
    // From offset 1 an 8-byte read gets only the 4 bytes left: 2, 3, 4, 5.
    s->Seek(1);
    EXPECT_EQ(s->Read(got.data(), 8), 4u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), (Bytes{2, 3, 4, 5}));
    EXPECT_EQ(source->Tell(), 11u) << "reads put the source's position back";
    // Seeks clamp to the size of 5, and writes take nothing.
    EXPECT_EQ(s->Seek(100), 5);
    EXPECT_EQ(s->Write(got.data(), 1), 0u);

    // With no APP5 segments the stream is empty and every seek lands at 0.
    ref_ptr<JPEGStream> none(new JPEGStream(source.Get(), 0xE5));
    EXPECT_EQ(none->Read(got.data(), 8), 0u);
    EXPECT_EQ(none->Seek(10), 0);
    // A length below 2 ends the walk.
    Bytes broken = file;
    // The first segment's length becomes 1, which ends the walk before any APP3 data.
    broken[4] = 0;
    broken[5] = 1;
    ref_ptr<IGStream> brokenSource = StreamOf(broken);
    EXPECT_EQ(ref_ptr<JPEGStream>(new JPEGStream(brokenSource.Get(), 0xE3))->GetSize(), 0u);
}

}  // namespace
