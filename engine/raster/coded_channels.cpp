// Coded channels, delta merges, the ring dictionary decoder and swaps.
#include "engine/raster/coded_channels.h"

#include <algorithm>
#include <cstring>

#include "engine/raster/raster_lookup.h"
#include "engine/raster/raster_table.h"

namespace {

// Bits numbered from bit 0 of byte 0 up. Loads past the end read zeros, which
// is what the format's three spare bytes may hold without changing a result.
class BitReader {
public:
    // A negative size counts as an empty stream: every load then returns zero, and InBounds fails
    // once any bit has been read.
    BitReader(const uint8_t* s, int32_t size) : s_(s), size_(size > 0 ? size : 0) {}

    // All four bytes are loaded at once when they lie inside the stream; otherwise each byte
    // inside 0 .. size goes to its lane and the rest stay zero. With size 5 and byte 3, bytes 3
    // and 4 fill bits 0..15 and bits 16..31 are zero.
    uint32_t Load32(int64_t byte) const {
        if (byte >= 0 && byte + 4 <= size_) {
            uint32_t w;
            std::memcpy(&w, s_ + byte, 4);
            return w;  // little-endian host
        }
        uint32_t w = 0;
        for (int b = 0; b < 4; ++b)
            if (byte + b >= 0 && byte + b < size_) w |= uint32_t{s_[byte + b]} << (8 * b);
        return w;
    }
    // No bounds check here: the one caller tests Has on the same byte first.
    uint8_t Byte(int64_t byte) const { return s_[byte]; }
    bool Has(int64_t byte) const { return byte < size_; }
    // The rest of the 32-bit load at the current byte, shifted down.
    uint32_t Window() const { return Load32(pos_ >> 3) >> (pos_ & 7); }
    // Two loads give 64 bits, because a 30-bit field that starts at bit offset 7 spans 37 bits.
    // Nothing is checked here, so the position may run past the stream and callers test InBounds
    // afterwards. With n = 0 the mask is zero, so the result is 0 and the position stays where it
    // is.
    uint32_t Read(int n) {  // n <= 30
        uint64_t lo = Load32(pos_ >> 3), hi = Load32((pos_ >> 3) + 4);
        uint64_t v = ((hi << 32 | lo) >> (pos_ & 7)) & ((uint64_t{1} << n) - 1);
        pos_ += n;
        return static_cast<uint32_t>(v);
    }
    // Every bit consumed so far lies inside the stream.
    bool InBounds() const { return pos_ <= int64_t{size_} * 8; }
    // Bit position from the start of the stream; CountZeros and DecodeChannel move it directly,
    // including jumps to byte boundaries.
    int64_t pos_ = 0;

private:
    const uint8_t* s_;
    int64_t size_;
};

// Zero bits before the next 1 bit, which is consumed; -1 when the stream ends first.
template <bool BitScan>
int64_t CountZeros(BitReader& r) {
    int64_t zeros = 0;
    for (;;) {
        if (!r.InBounds()) return -1;
        // Bit-scan path: bits below the current offset are masked off and the lowest set bit is
        // found with ctz. At position 10 (byte 1, offset 2) with the first set bit at b = 5, three
        // zeros are counted and the position becomes 8 + 5 + 1 = 14.
        if constexpr (BitScan) {
            const int64_t byte = r.pos_ >> 3;
            const int off = static_cast<int>(r.pos_ & 7);
            const uint32_t w = r.Load32(byte) & (~0u << off);
            if (w == 0) {  // longer than one load: go on with the next
                // Only the 32 - off unread bits of the load are counted, and the scan resumes at
                // the byte boundary byte + 4.
                zeros += 32 - off;
                r.pos_ = (byte + 4) * 8;
                continue;
            }
            const int b = __builtin_ctz(w);
            zeros += b - off;
            r.pos_ = byte * 8 + b + 1;
        } else {
            // The next 12 bits index LowestBitTable. A nonzero entry e is taken as e - 1 zeros
            // plus the 1 bit, and 0 as twelve zeros with no 1 bit, so a long run advances 12 bits
            // per step.
            const uint8_t e = LowestBitTable[r.Window() & 0xFFFu];
            if (e == 0) {
                zeros += 12;
                r.pos_ += 12;
                continue;
            }
            zeros += e - 1;
            r.pos_ += e;
        }
        return r.InBounds() ? zeros : -1;
    }
}

template <bool BitScan, bool Pixels, bool Prefetch>
void DecodeChannel(void* out, int32_t count, const uint8_t* stream, int32_t streamBytes) {
    // A stream starts with one bit that names the kind of the first run; runs of zeros and runs of
    // coded values then alternate. Each run length is n zero bits, a 1 bit, then n more bits read
    // low bit first, giving 2^n plus those bits: for n = 2 followed by the bits 1, 0, the length
    // is 4 + 1 = 5. An empty output or stream writes nothing.
    if (count <= 0 || streamBytes <= 0) return;
    BitReader r(stream, streamBytes);
    auto put = [out](int32_t i, uint32_t v) {
        if constexpr (Pixels)
            static_cast<uint8_t*>(out)[4 * static_cast<int64_t>(i)] = static_cast<uint8_t>(v);
        else
            static_cast<uint32_t*>(out)[i] = v;
    };
    bool valueRun = r.Read(1) != 0;
    uint32_t s = 0;
    // s is the running sum that, with the phase i counting from 3 down to 0, picks the Rice
    // parameter; every fourth value halves s, so older values weigh less.
    int i = 3;
    int32_t written = 0;
    while (written < count) {
        // The hint is clamped to the last stream byte, so its address stays inside the stream.
        if constexpr (Prefetch) __builtin_prefetch(stream + std::min<int64_t>(r.pos_ / 8 + 32, streamBytes - 1));
        const int64_t n = CountZeros<BitScan>(r);
        // Read takes at most 30 bits, so a longer length field, or a stream that runs out, stops
        // decoding and leaves later elements as they were.
        if (n < 0 || n > 30) return;
        const int64_t length = (int64_t{1} << n) + r.Read(static_cast<int>(n));
        if (!r.InBounds()) return;
        // A run longer than what is left is cut to fit count, so no bits past the last value are
        // read.
        const int32_t run = static_cast<int32_t>(std::min<int64_t>(length, count - written));
        if (!valueRun) {
            // The bit-scan pixel forms skip a zero run and leave those bytes as they were; every
            // other form writes zeros.
            if (!(BitScan && Pixels))
                for (int32_t j = 0; j < run; ++j) put(written + j, 0);
            written += run;
        } else {
            for (int32_t j = 0; j < run; ++j) {
                // k comes from RiceParamTable, indexed by the sum s (capped to the table's 1024
                // rows) and by the phase i.
                const int k = RiceParamTable[std::min<uint32_t>(s, 1023)][i];
                uint32_t q;
                // A load whose remaining bits are all zero is an escape: the quotient is then the
                // whole byte four bytes on, and decoding resumes after that byte.
                if (r.Window() == 0) {
                    const int64_t byte = r.pos_ >> 3;
                    if (!r.Has(byte + 4)) return;
                    q = r.Byte(byte + 4);
                    r.pos_ = (byte + 5) * 8;
                } else {
                    const int64_t z = CountZeros<BitScan>(r);
                    if (z < 0) return;
                    q = static_cast<uint32_t>(z);
                }
                // The value u is the quotient shifted up by k plus k more bits: q = 2, k = 3 and
                // low bits 5 give u = 21.
                const uint32_t u = (q << k) + r.Read(k);
                if (!r.InBounds()) return;
                // Odd u gives (u + 1) / 2 and even u gives 255 - u / 2, both modulo 256, so u = 0,
                // 1, 2, 3 give 255, 1, 254, 2.
                put(written + j, (u & 1) ? ((u + 1) / 2) & 255u : (255u - u / 2) & 255u);
                s += u >> 1;
                if (--i < 0) {
                    i = 3;
                    s >>= 1;
                }
            }
            written += run;
        }
        // Runs alternate, so a zero run always follows a value run and a value run always follows
        // a zero run.
        valueRun = !valueRun;
    }
}

// Adds the four bytes lane by lane with no carry between lanes: the low seven bits of each lane
// are summed, then the top bit is set by the XOR of both top bits with that sum's carry. 0xFF +
// 0x01 in lane 0 gives 0x80 ^ 0x80 = 0, with nothing carried into lane 1.
inline uint32_t AddBytes(uint32_t a, uint32_t b) {
    return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}

template <bool Four>
void MergePortable(uint32_t* out, const uint32_t* above, const uint8_t* const* ch, int32_t count) {
    // Running sums along the row: green is restored first and added back to the blue and red
    // differences, then each sum is added to the pixel above, modulo 256. The 32-bit sums may
    // wrap, which leaves their low bytes, the only part used, unchanged.
    uint32_t sb = 0, sg = 0, sr = 0, sa = 0;
    for (int32_t x = 0; x < count; ++x) {
        const uint32_t g = ch[1][x];
        sb += ch[0][x] + g;
        sg += g;
        sr += ch[2][x] + g;
        const uint32_t p = above[x];
        // The three-channel form never reads a fourth channel and sets alpha to 255.
        const uint32_t alpha = Four ? ((p >> 24) + (sa += ch[3][x])) & 255u : 255u;
        out[x] = alpha << 24 | (((p >> 16) + sr) & 255u) << 16 | (((p >> 8) + sg) & 255u) << 8 | ((p + sb) & 255u);
    }
}

// The running sums as one word of four byte lanes.
template <bool Four>
void MergeWords(uint32_t* out, const uint32_t* above, const uint8_t* const* ch, int32_t count) {
    // Blue and red are masked to a byte before packing so that no lane spills into the next, and
    // AddBytes keeps each lane modulo 256, as the separate sums do. Without alpha, the top lane of
    // d stays 0, so the alpha of the pixel above passes through and is then forced to 255.
    uint32_t sum = 0;
    for (int32_t x = 0; x < count; ++x) {
        const uint32_t g = ch[1][x];
        uint32_t d = ((ch[0][x] + g) & 255u) | g << 8 | ((ch[2][x] + g) & 255u) << 16;
        if constexpr (Four) d |= uint32_t{ch[3][x]} << 24;
        sum = AddBytes(sum, d);
        const uint32_t p = AddBytes(above[x], sum);
        out[x] = Four ? p : p | 0xFF000000u;
    }
}

}  // namespace

// The template arguments are bit-scan zero counting, byte-per-pixel output and prefetching.
void DecodeRiceChannel(void* o, int32_t c, const uint8_t* s, int32_t n) { DecodeChannel<false, false, false>(o, c, s, n); }
void DecodeRiceChannelPixels(void* o, int32_t c, const uint8_t* s, int32_t n) { DecodeChannel<false, true, false>(o, c, s, n); }
void DecodeRiceChannelBitScan(void* o, int32_t c, const uint8_t* s, int32_t n) { DecodeChannel<true, false, false>(o, c, s, n); }
void DecodeRiceChannelPixelsBitScan(void* o, int32_t c, const uint8_t* s, int32_t n) { DecodeChannel<true, true, false>(o, c, s, n); }
// The MMX form differs from the bit-scan form only in where it keeps a
// working value; in C++ that is the same code.
void DecodeRiceChannelMmx(void* o, int32_t c, const uint8_t* s, int32_t n) {
    DecodeChannel<true, false, false>(o, c, s, n);
}
void DecodeRiceChannelPixelsMmx(void* o, int32_t c, const uint8_t* s, int32_t n) {
    DecodeChannel<true, true, false>(o, c, s, n);
}
// The extended MMX forms add the stream prefetch.
void DecodeRiceChannelMmxExt(void* o, int32_t c, const uint8_t* s, int32_t n) { DecodeChannel<true, false, true>(o, c, s, n); }
void DecodeRiceChannelPixelsMmxExt(void* o, int32_t c, const uint8_t* s, int32_t n) { DecodeChannel<true, true, true>(o, c, s, n); }

// The portable merges keep separate channel sums; the MMX-named merges keep one packed-word sum.
void MergeDeltaChannels3(uint32_t* o, const uint32_t* a, const uint8_t* const* ch, int32_t n) { MergePortable<false>(o, a, ch, n); }
void MergeDeltaChannels4(uint32_t* o, const uint32_t* a, const uint8_t* const* ch, int32_t n) { MergePortable<true>(o, a, ch, n); }
void MergeDeltaChannels3Mmx(uint32_t* o, const uint32_t* a, const uint8_t* const* ch, int32_t n) { MergeWords<false>(o, a, ch, n); }
void MergeDeltaChannels4Mmx(uint32_t* o, const uint32_t* a, const uint8_t* const* ch, int32_t n) { MergeWords<true>(o, a, ch, n); }

int32_t LzssDecodeRing(uint8_t* out, int32_t outSize, const uint8_t* in, int32_t inLength, uint8_t* ring,
                       int32_t ringPos) {
    // Empty input leaves the ring position unchanged. The position is masked to the 4096-byte
    // ring, and the returned position is passed back on the next call so that the ring carries
    // over.
    if (inLength <= 0) return ringPos;
    int32_t pos = ringPos & 4095, ip = 0, op = 0;
    auto emit = [&](uint8_t b) {
        out[op++] = b;
        ring[pos] = b;
        pos = (pos + 1) & 4095;
    };
    while (ip < inLength) {
        // Each flag byte governs up to eight items, lowest bit first: a 0 bit is one literal byte
        // and a 1 bit is a reference into the ring.
        const uint32_t flags = in[ip++];
        for (int bit = 0; bit < 8; ++bit) {
            // Input that ends inside a group ends decoding, even when flag bits remain.
            if (ip >= inLength) return pos;
            if (!(flags >> bit & 1)) {
                if (op >= outSize) return pos;
                emit(in[ip++]);
                continue;
            }
            if (ip + 2 > inLength) return pos;
            const uint32_t b0 = in[ip], b1 = in[ip + 1];
            // A reference holds a 12-bit ring position made from b0 and the low nibble of b1, and
            // a length of the high nibble plus 3 (3..17); nibble 15 takes a third byte plus 18
            // instead (18..273). b0 = 0x34, b1 = 0x52 copy 8 bytes from position 0x234.
            int32_t length = static_cast<int32_t>(b1 >> 4) + 3;
            int32_t need = 2;
            if (b1 >> 4 == 15) {
                if (ip + 3 > inLength) return pos;
                length = in[ip + 2] + 18;
                need = 3;
            }
            ip += need;
            // The position is absolute in the ring, not relative to pos.
            int32_t from = static_cast<int32_t>((b1 & 0x0F) << 8 | b0);
            // Bytes are copied one at a time and written back to the ring as they go, so a source
            // that overlaps pos repeats the bytes just written.
            for (int32_t j = 0; j < length; ++j) {
                // A full output ends decoding inside the copy; the ring holds only what was
                // emitted.
                if (op >= outSize) return pos;
                emit(ring[from]);
                from = (from + 1) & 4095;
            }
        }
    }
    return pos;
}

int32_t LzssDecodeRingFast(uint8_t* out, int32_t outSize, const uint8_t* in, int32_t inLength, uint8_t* ring,
                           int32_t ringPos) {
    if (inLength <= 0) return ringPos;
    uint32_t pos = static_cast<uint32_t>(ringPos) & 4095u;
    const uint8_t* p = in;
    const uint8_t* const end = in + inLength;
    uint8_t* o = out;
    uint8_t* const oEnd = out + std::max(outSize, 0);
    uint32_t flags = 1;  // a marker bit above the flags tells when a group ends
    while (p < end) {
        // After eight shifts only the marker is left, so the next byte becomes the new flag group.
        if (flags == 1) {
            flags = 0x100u | *p++;
            // A final flag byte with nothing after it ends decoding, as in LzssDecodeRing.
            if (p == end) break;
        }
        if (!(flags & 1)) {
            if (o == oEnd) break;
            *o++ = ring[pos] = *p++;
            pos = (pos + 1) & 4095u;
        } else {
            if (end - p < 2) break;
            // The byte pair is little-endian: the word's top four bits are b1's high nibble and
            // its low twelve bits are the ring position, as in LzssDecodeRing.
            uint16_t word = static_cast<uint16_t>(p[0] | p[1] << 8);
            uint32_t length = (word >> 12) + 3u;
            p += 2;
            // Nibble 15 gives 18, and the third byte is then added, for lengths 18..273.
            if (length == 18) {
                if (p == end) break;
                length += *p++;
            }
            uint32_t from = word & 0x0FFFu;
            // The copy is cut to the room left in out, and a cut copy ends decoding after it.
            const uint32_t room = static_cast<uint32_t>(oEnd - o);
            const bool cut = length > room;
            if (cut) length = room;
            for (uint32_t j = 0; j < length; ++j) {
                *o++ = ring[pos] = ring[from];
                pos = (pos + 1) & 4095u;
                from = (from + 1) & 4095u;
            }
            if (cut) break;
        }
        flags >>= 1;
    }
    return static_cast<int32_t>(pos);
}

void SwapRows32(uint32_t* a, uint32_t* b, int32_t count) {
    int32_t i = 0;
    // Eight pixels per step go through a 32-byte temporary, then the rest are swapped one pair at
    // a time; a count of zero or less swaps nothing.
    for (; i + 8 <= count; i += 8) {
        uint32_t t[8];
        std::memcpy(t, a + i, sizeof t);
        std::memcpy(a + i, b + i, sizeof t);
        std::memcpy(b + i, t, sizeof t);
    }
    for (; i < count; ++i) std::swap(a[i], b[i]);
}

void SwapBlocks(void* a, void* b, int32_t size) {
    auto* pa = static_cast<uint8_t*>(a);
    auto* pb = static_cast<uint8_t*>(b);
    uint8_t buffer[256];
    // The swap runs in chunks through a 256-byte stack buffer, so a size of 600 moves 256, 256,
    // then 88 bytes; a size of zero or less does nothing.
    for (int32_t done = 0; done < size;) {
        const int32_t n = std::min(size - done, 256);
        std::memmove(buffer, pa + done, static_cast<size_t>(n));
        std::memmove(pa + done, pb + done, static_cast<size_t>(n));
        std::memmove(pb + done, buffer, static_cast<size_t>(n));
        done += n;
    }
}

void FillPortableCodedRows(RasterRoutineTable& t) {
    // When SelectCodedRows runs after this, it overwrites the dictionary and channel decoders and,
    // with MMX, the merges, so the swaps and the non-MMX merges keep what is set here.
    t.decodeRiceChannel = DecodeRiceChannel;
    t.decodeRiceChannelPixels = DecodeRiceChannelPixels;
    t.lzssDecodeRing = LzssDecodeRing;
    t.mergeDeltaChannels3 = MergeDeltaChannels3;
    t.mergeDeltaChannels4 = MergeDeltaChannels4;
    t.swapRows32 = SwapRows32;
    t.swapBlocks = SwapBlocks;
}

void SelectCodedRows(RasterRoutineTable& t, bool mmx, bool mmxExt) {
    t.lzssDecodeRing = LzssDecodeRingFast;
    // Without MMX the bit-scan decoders are chosen; MMX with extended MMX picks the prefetching
    // forms, and MMX alone picks the others.
    t.decodeRiceChannel = !mmx ? DecodeRiceChannelBitScan : mmxExt ? DecodeRiceChannelMmxExt : DecodeRiceChannelMmx;
    t.decodeRiceChannelPixels =
        !mmx ? DecodeRiceChannelPixelsBitScan : mmxExt ? DecodeRiceChannelPixelsMmxExt : DecodeRiceChannelPixelsMmx;
    if (mmx) {
        t.mergeDeltaChannels3 = MergeDeltaChannels3Mmx;
        t.mergeDeltaChannels4 = MergeDeltaChannels4Mmx;
    }
}
