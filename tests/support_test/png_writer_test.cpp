/*
 * Checks the PNG writer in two parts. First its CRC-32 and Adler-32 sums are compared with known
 * check values, including one sum carried on from an earlier one and very long input. Then images
 * of several sizes are encoded and read back by a small decoder. The decoder walks the chunks,
 * checks each CRC and the header, unpacks the zlib stream of stored blocks with its Adler-32, and
 * compares each unfiltered row with the pixels given. An image of zero width or height must give
 * no bytes at all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/png_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads four bytes at the offset as one big-endian value. The caller must make sure that at + 3 is
// inside the buffer.
uint32_t BigEndian(const Bytes& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(PngWriter, ChecksumsGiveTheirCheckValues) {
    const auto* nine = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(gear_test::Crc32(nine, 9), 0xCBF43926u);
    // The third argument carries on from the sum of the first four bytes, so the two calls chained
    // must equal one call over all nine.
    EXPECT_EQ(gear_test::Crc32(nine + 4, 5, gear_test::Crc32(nine, 4)), 0xCBF43926u);
    // Over no bytes the CRC stays 0 and the Adler sum keeps its starting value of 1.
    EXPECT_EQ(gear_test::Crc32(nine, 0), 0u);
    EXPECT_EQ(gear_test::Adler32(reinterpret_cast<const uint8_t*>("Wikipedia"), 9), 0x11E60398u);
    EXPECT_EQ(gear_test::Adler32(nine, 0), 1u);
    // Long enough for both sums to pass the modulus many times over.
    const Bytes ones(100000, 0xFF);
    EXPECT_EQ(gear_test::Adler32(ones.data(), ones.size()), 0x149A302Cu);
    EXPECT_EQ(gear_test::Crc32(ones.data(), ones.size()), 0x68C6CEC4u);
}

// Reads the file back as a decoder would: signature, chunks with their CRCs, the
// header, and the zlib stream of stored blocks with its Adler-32.
void ExpectDecodesTo(const Bytes& png, int width, int height, const Bytes& rgba) {
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(png.size(), 8u);
    ASSERT_EQ(std::memcmp(png.data(), signature, 8), 0);
    std::vector<std::string> types;
    Bytes header, idat;
    size_t at = 8;
    while (at < png.size()) {
        // Each chunk costs 12 bytes besides its data: 4 of length, 4 of type and 4 of CRC. The
        // length is checked only after these are known to fit.
        ASSERT_LE(at + 12, png.size());
        const uint32_t length = BigEndian(png, at);
        ASSERT_LE(at + 12 + length, png.size());
        const std::string type(png.begin() + static_cast<long>(at + 4),
                               png.begin() + static_cast<long>(at + 8));
        // The CRC covers the type and the data but not the length field.
        EXPECT_EQ(BigEndian(png, at + 8 + length), gear_test::Crc32(&png[at + 4], 4 + length)) << type;
        const Bytes data(png.begin() + static_cast<long>(at + 8),
                         png.begin() + static_cast<long>(at + 8 + length));
        if (type == "IHDR") header = data;
        // IDAT chunks are joined because one zlib stream may be split across several of them.
        if (type == "IDAT") idat.insert(idat.end(), data.begin(), data.end());
        types.push_back(type);
        at += 12 + length;
    }
    // The smallest file still needs IHDR, at least one IDAT, and IEND.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(BigEndian(header, 0), static_cast<uint32_t>(width));
    EXPECT_EQ(BigEndian(header, 4), static_cast<uint32_t>(height));
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace method all 0.
    EXPECT_EQ(Bytes(header.begin() + 8, header.end()), (Bytes{8, 6, 0, 0, 0}));

    // Two bytes of zlib header, one 5-byte stored-block header and the 4-byte Adler-32.
    ASSERT_GE(idat.size(), 2u + 5u + 4u);
    EXPECT_EQ(idat[0] & 0x0F, 8);                 // deflate
    EXPECT_EQ((idat[0] << 8 | idat[1]) % 31, 0);  // the header's own check
    EXPECT_EQ(idat[1] & 0x20, 0);                 // no preset dictionary
    Bytes raw;
    size_t p = 2;
    bool last = false;
    while (!last) {
        ASSERT_LE(p + 5, idat.size());
        // Bit 0 marks the final block. The remaining bits, the block type and its padding, must
        // all be 0 for a stored block.
        last = idat[p] & 1;
        ASSERT_EQ(idat[p] >> 1, 0) << "stored blocks only";
        // LEN and NLEN are little-endian, and NLEN is the ones' complement of LEN.
        const uint32_t len = idat[p + 1] | idat[p + 2] << 8, nlen = idat[p + 3] | idat[p + 4] << 8;
        ASSERT_EQ(len ^ 0xFFFFu, nlen);
        ASSERT_LE(p + 5 + len, idat.size());
        raw.insert(raw.end(), idat.begin() + static_cast<long>(p + 5),
                   idat.begin() + static_cast<long>(p + 5 + len));
        p += 5 + len;
    }
    // The Adler-32 must follow the last block directly, with nothing after it.
    ASSERT_EQ(p + 4, idat.size());
    EXPECT_EQ(BigEndian(idat, p), gear_test::Adler32(raw.data(), raw.size()));

    const size_t row = 4 * static_cast<size_t>(width);
    // Each row holds one filter byte plus 4 bytes per pixel. A 3 x 2 image, for example, gives (12
    // + 1) * 2 = 26 bytes.
    ASSERT_EQ(raw.size(), (row + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const size_t start = (row + 1) * static_cast<size_t>(y);
        EXPECT_EQ(raw[start], 0) << "filter of row " << y;
        EXPECT_EQ(std::memcmp(&raw[start + 1], &rgba[row * static_cast<size_t>(y)], row), 0) << "row " << y;
    }
}

TEST(PngWriter, ReadsBackAsTheRowsItWasGiven) {
    // 64 x 255 fills one stored block exactly; the larger ones need two.
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {64, 255}, {128, 128}, {200, 100}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        Bytes rgba(4 * static_cast<size_t>(w) * h);
        uint32_t seed = 7;
        // A linear congruential step from a fixed seed. Taking its top byte gives the same varied
        // pixels on every run.
        for (uint8_t& b : rgba) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        ExpectDecodesTo(gear_test::EncodePng(rgba.data(), w, h), w, h, rgba);
    }
    const uint8_t pixel[4] = {};
    // A zero width or height gives an empty result instead of a file.
    EXPECT_TRUE(gear_test::EncodePng(pixel, 0, 1).empty());
    EXPECT_TRUE(gear_test::EncodePng(pixel, 1, 0).empty());
}

}  // namespace
