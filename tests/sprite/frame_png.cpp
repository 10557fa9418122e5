/*
 * Builds a PNG file in memory and writes it to disk. Pixels become RGB rows, each led by a zero
 * filter byte. The rows are wrapped in a zlib stream of stored deflate blocks ending in an
 * Adler-32 checksum. That stream goes into an IDAT chunk between IHDR and IEND. Each chunk is
 * framed with its big-endian length and a CRC-32 of its type and body.
 */
#include "frame_png.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

// A running CRC-32 over the reflected polynomial, table-driven. The table is built once, on first
// use; the caller starts from all ones and inverts the result.
uint32_t Crc(const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void Be32(std::vector<uint8_t>& out, uint32_t v) {
    // Most significant byte first, as PNG stores all numbers.
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    Be32(out, uint32_t(body.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    // The CRC starts at start, after the length, so it covers the type and body only; the final
    // inversion ends the CRC.
    Be32(out, Crc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

}  // namespace

bool WriteFramePng(const std::string& path, const uint32_t* pixels, int width, int height) {
    // A null picture or a non-positive size writes nothing and answers false.
    if (!pixels || width <= 0 || height <= 0) return false;
    std::vector<uint8_t> raw;
    // Each row is one filter byte plus three bytes a pixel: 800 × 600 reserves 600 × 2401 bytes.
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            // Red, green and blue from bits 16, 8 and 0; the alpha byte is dropped.
            raw.push_back(uint8_t(p >> 16)), raw.push_back(uint8_t(p >> 8)), raw.push_back(uint8_t(p));
        }
    }
    // The zlib header: deflate with its largest window and no preset dictionary, its check bits
    // making the pair a multiple of 31.
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    // Adler-32 of the uncompressed rows, both sums kept modulo 65521; it is appended after the
    // last block.
    for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    // A stored block holds at most 65535 bytes; the at == 0 test would still make one final block
    // for empty rows.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        // The first header byte is 1 on the last block and 0 on every earlier one, with the stored
        // block type in the other bits.
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8));
        // The length is followed by its ones' complement, as stored blocks require.
        z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        if (at + n >= raw.size()) break;
    }
    Be32(z, b << 16 | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Be32(header, uint32_t(width));
    Be32(header, uint32_t(height));
    // Bit depth 8 and colour type 2, truecolour RGB, then compression, filter and interlace
    // methods all 0.
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // The file counts as written only if all bytes went out and the close succeeded.
    return std::fclose(f) == 0 && ok;
}
