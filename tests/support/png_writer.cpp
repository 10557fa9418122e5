/*
 * Encodes RGBA pixels as a PNG with no compression and writes it to a file. EncodePng puts filter
 * byte zero before each row and wraps the rows in a zlib stream of stored deflate blocks, which
 * ZlibStored closes with an Adler-32 checksum. It then frames the header, the data and the end as
 * chunks, whose CRC-32 PutChunk computes over type and data. WritePng writes whatever EncodePng
 * returns, and gives false for an empty picture or a failed write.
 */
#include "tests/support/png_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>

namespace gear_test {

namespace {

// Builds, at compile time, the lookup table for the byte-at-a-time CRC-32 that PNG chunks carry.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    // Big-endian, as PNG and zlib store their numbers: 13 becomes 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    // The CRC covers type and data but not the length, hence the position noted before the type
    // goes in.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, Crc32(out.data() + typeAt, out.size() - typeAt));
}

// A zlib stream of stored blocks: no compression, so nothing to get wrong but the framing.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window; 0x7801 is a multiple of 31
    size_t at = 0;
    do {
        // A stored block holds at most 65535 bytes, so 100000 raw bytes make a block of 65535 and
        // a last one of 34465. Empty input still gets one final empty block from the do-loop.
        const size_t n = std::min<size_t>(raw.size() - at, 0xFFFF);
        const bool last = at + n == raw.size();
        out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00
        // LEN little-endian, then NLEN, its ones' complement, which a reader checks against it.
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    PutU32(out, Adler32(raw.data(), raw.size()));
    return out;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
    // Inverting on entry and on exit lets a returned value be passed back in as crc to continue
    // over more data.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t Adler32(const uint8_t* data, size_t size) {
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < size; ++i) {
        // Modulo 65521 as Adler-32 specifies; a starts at 1, so the checksum of no bytes is 1.
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

std::vector<uint8_t> EncodePng(const uint8_t* rgba, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const size_t rowBytes = 4 * static_cast<size_t>(width);
    std::vector<uint8_t> raw;
    // One filter byte per row plus the row's pixels.
    raw.reserve((rowBytes + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        const uint8_t* row = rgba + rowBytes * static_cast<size_t>(y);
        raw.insert(raw.end(), row, row + rowBytes);
    }

    // The fixed eight-byte PNG signature.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", ZlibStored(raw));
    PutChunk(png, "IEND", {});
    return png;
}

bool WritePng(const std::string& path, const uint8_t* rgba, int width, int height) {
    const std::vector<uint8_t> png = EncodePng(rgba, width, height);
    if (png.empty()) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // The stream's state after the write: false if the file could not be opened or written.
    return static_cast<bool>(out);
}

}  // namespace gear_test
