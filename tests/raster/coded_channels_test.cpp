/*
 * Checks the Rice-coded channel decoders, the ring-window LZSS decoders, the delta-channel row
 * merges and the row and block swaps. RiceWriter builds streams from value lists, so that each
 * slot and pixel decoder can be tried on round trips, escapes, long zero runs and cut streams. The
 * LZSS tests pin byte vectors, then run both forms on random input with a carried ring. The merge
 * and swap tests compare portable and MMX forms and recheck sums and swaps by hand.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/raster/coded_channels.h"
#include "engine/raster/raster_lookup.h"
#include "raster_test_util.h"

namespace {

// A small encoder of coded channels, written from the format.
class RiceWriter {
public:
    // Writes a start bit saying whether the first run holds non-zero values, then alternating runs
    // of zeros and non-zeros, each with a gamma-coded length. Non-zero values follow their run
    // length as Rice codes. Runs are never empty, so Gamma never receives 0.
    std::vector<uint8_t> Encode(const std::vector<uint8_t>& values) {
        bytes_.clear();
        pos_ = 0;
        const bool startsWithValues = !values.empty() && values[0] != 0;
        Put(startsWithValues, 1);
        uint32_t s = 0;
        int i = 3;
        for (size_t at = 0; at < values.size();) {
            const bool zero = values[at] == 0;
            size_t end = at;
            while (end < values.size() && (values[end] == 0) == zero) ++end;
            Gamma(static_cast<uint32_t>(end - at));
            if (!zero) {
                for (size_t j = at; j < end; ++j) {
                    const uint32_t v = values[j];
                    // Maps 1..128 to the odd numbers 1..255 and 129..255 to the even numbers
                    // 252..0, so values near 0 or 255 get small codes: 1 gives 1, 255 gives 0, 254
                    // gives 2.
                    const uint32_t u = v <= 128 ? 2 * v - 1 : 2 * (255 - v);
                    // k comes from the running sum s and the countdown i; every four values i
                    // restarts at 3 and s is halved, so k follows recent magnitudes.
                    const int k = RiceParamTable[s][i];
                    const uint32_t q = u >> k;
                    if (q >= 32 - (pos_ & 7)) {  // the 1 bit would leave the load: escape
                        const size_t byte = pos_ / 8;
                        // Jumps to four bytes past the start of the current byte, leaving the rest
                        // of that byte and three more as zeros, then stores q in eight bits.
                        pos_ = (byte + 4) * 8;
                        Put(q, 8);
                    } else {
                        // Unary quotient: q zero bits, then a 1.
                        Put(0, static_cast<int>(q));
                        Put(1, 1);
                    }
                    // The low k bits of u form the remainder.
                    Put(u & ((1u << k) - 1), k);
                    s += u >> 1;
                    if (--i < 0) i = 3, s >>= 1;
                }
            }
            at = end;
        }
        // Cuts the buffer to the bytes that hold written bits; unset bits stay 0.
        bytes_.resize((pos_ + 7) / 8);
        return bytes_;
    }

private:
    // Appends n bits of v, lowest first, growing the buffer a byte at a time; zero bits need no
    // write because new bytes start at 0.
    void Put(uint32_t v, int n) {
        for (int b = 0; b < n; ++b, ++pos_) {
            if (bytes_.size() <= pos_ / 8) bytes_.resize(pos_ / 8 + 1);
            if (v >> b & 1) bytes_[pos_ / 8] |= static_cast<uint8_t>(1u << (pos_ % 8));
        }
    }
    // Elias gamma: n zeros, a 1, then the low n bits of length, where n is the index of its top
    // bit; 4 gives n = 2 and the bits 0 0 1 0 0.
    void Gamma(uint32_t length) {
        int n = 31 - __builtin_clz(length);
        Put(0, n);
        Put(1, 1);
        Put(length - (1u << n), n);
    }
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

using Decoder = void (*)(void*, int32_t, const uint8_t*, int32_t);
const Decoder kSlotDecoders[] = {DecodeRiceChannel, DecodeRiceChannelBitScan, DecodeRiceChannelMmx,
                                 DecodeRiceChannelMmxExt};
const Decoder kPixelDecoders[] = {DecodeRiceChannelPixels, DecodeRiceChannelPixelsBitScan,
                                  DecodeRiceChannelPixelsMmx, DecodeRiceChannelPixelsMmxExt};

// Slots start at fill, so any slot the decoder does not reach still shows fill.
std::vector<uint32_t> Slots(Decoder d, const std::vector<uint8_t>& stream, int count, uint32_t fill = 0xAAAA) {
    std::vector<uint32_t> out(static_cast<size_t>(count), fill);
    // An exactly sized copy, so that any read past the stream is caught.
    std::vector<uint8_t> exact(stream);
    d(out.data(), count, exact.data(), static_cast<int32_t>(exact.size()));
    return out;
}

}  // namespace

TEST(RiceChannel, ByteVectors) {
    SetUpRasterLibrary();
    for (Decoder d : kSlotDecoders) {
        // For {0,0,0,0}, start bit 0 and the 1 of gamma(4) at bit 3 make byte 0x08.
        EXPECT_EQ(Slots(d, {0x08}, 4), (std::vector<uint32_t>{0, 0, 0, 0}));
        // For {1,255}, start bit 1 and gamma(2) set bits 0 and 2; the two Rice codes fill the
        // upper bits.
        EXPECT_EQ(Slots(d, {0x65}, 2), (std::vector<uint32_t>{1, 255}));
        EXPECT_EQ(Slots(d, {0x46}, 2), (std::vector<uint32_t>{0, 2}));
    }
    RiceWriter w;
    EXPECT_EQ(w.Encode({0, 0, 0, 0}), std::vector<uint8_t>{0x08});
    EXPECT_EQ(w.Encode({1, 255}), std::vector<uint8_t>{0x65});
    EXPECT_EQ(w.Encode({0, 2}), std::vector<uint8_t>{0x46});
}

TEST(RiceChannel, RoundTripsThroughEveryForm) {
    SetUpRasterLibrary();
    std::mt19937 rng(41);
    RiceWriter w;
    for (int trial = 0; trial < 60; ++trial) {
        // The last ten trials use up to 9000 values and runs of up to 6000, giving long gamma
        // prefixes.
        const int count = 1 + static_cast<int>(rng() % (trial < 50 ? 300 : 9000));
        std::vector<uint8_t> values(static_cast<size_t>(count));
        for (size_t j = 0; j < values.size();) {
            // Runs of zeros (some longer than twelve prefix bits) and of small and large values.
            const size_t run = 1 + rng() % (trial >= 50 ? 6000 : 20);
            const int kind = static_cast<int>(rng() % 3);
            for (size_t e = std::min(values.size(), j + run); j < e; ++j)
                values[j] = kind == 0 ? 0 : kind == 1 ? static_cast<uint8_t>(1 + rng() % 4) : static_cast<uint8_t>(1 + rng() % 255);
        }
        const auto stream = w.Encode(values);
        std::vector<uint32_t> expected(values.begin(), values.end());
        for (Decoder d : kSlotDecoders) ASSERT_EQ(Slots(d, stream, count), expected) << trial;
        // Pixel forms: one channel byte of each pixel; the bit-scan forms skip zero runs.
        for (Decoder d : kPixelDecoders) {
            std::vector<uint32_t> px(static_cast<size_t>(count), 0xA5A5A5A5u);
            // Offset 2 targets byte 2 of each pixel; the other bytes must keep 0xA5.
            d(reinterpret_cast<uint8_t*>(px.data()) + 2, count, stream.data(), static_cast<int32_t>(stream.size()));
            // Only the plain pixel form writes zero values; the other forms leave those bytes at
            // 0xA5.
            const bool writesZeros = d == DecodeRiceChannelPixels;
            for (int j = 0; j < count; ++j) {
                const uint32_t v = values[static_cast<size_t>(j)] != 0 || writesZeros ? values[static_cast<size_t>(j)] : 0xA5u;
                ASSERT_EQ(px[static_cast<size_t>(j)], (0xA500A5A5u | v << 16)) << j;
            }
        }
    }
}

TEST(RiceChannel, EscapeAndLongPrefixes) {
    SetUpRasterLibrary();
    // A large value right after the start: its quotient runs past the 32-bit load.
    RiceWriter w;
    // 200 maps to u = 110.
    const std::vector<uint8_t> values = {200, 1, 128, 255};
    const auto stream = w.Encode(values);
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream[1] | stream[2] | stream[3], 0);  // the escape's zero bytes
    for (Decoder d : kSlotDecoders) EXPECT_EQ(Slots(d, stream, 4), (std::vector<uint32_t>{200, 1, 128, 255}));
    // A zero run of 5000 has a 12-bit prefix.
    std::vector<uint8_t> zeros(5000, 0);
    zeros.push_back(7);
    for (Decoder d : kSlotDecoders) {
        // Fill 9 shows that every slot of the zero run is written as 0.
        auto out = Slots(d, w.Encode(zeros), 5001, 9);
        EXPECT_EQ(out[4999], 0u);
        EXPECT_EQ(out[5000], 7u);
    }
}

TEST(RiceChannel, StopsWhereTheStreamOrTheCountEnds) {
    SetUpRasterLibrary();
    RiceWriter w;
    std::vector<uint8_t> values(40, 9);
    auto stream = w.Encode(values);
    for (Decoder d : kSlotDecoders) {
        // Cut streams: what was decoded stays, the rest is untouched, nothing past the end is read.
        for (size_t cut : {size_t{0}, size_t{1}, stream.size() / 2, stream.size() - 1}) {
            std::vector<uint8_t> part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
            auto out = Slots(d, part, 40, 0xAAAA);
            size_t done = 0;
            while (done < out.size() && out[done] == 9) ++done;
            for (size_t j = done; j < out.size(); ++j) EXPECT_EQ(out[j], 0xAAAAu);
            EXPECT_LT(done, 40u);
        }
        // Runs longer than the count stop at the count.
        auto out = Slots(d, stream, 25);
        EXPECT_EQ(out, std::vector<uint32_t>(25, 9));
        // All-zero input: an endless prefix ends with the stream.
        std::vector<uint8_t> blank(9, 0);
        // Nine zero bytes begin with a zero run whose gamma prefix never reaches a 1, so no slot
        // is written and the fill 5 remains.
        EXPECT_EQ(Slots(d, blank, 3, 5), (std::vector<uint32_t>{5, 5, 5}));
        // A count of 0 writes nothing.
        EXPECT_EQ(Slots(d, stream, 0), std::vector<uint32_t>{});
    }
}

TEST(LzssRing, ByteVectors) {
    for (auto decode : {LzssDecodeRing, LzssDecodeRingFast}) {
        std::vector<uint8_t> ring(4096, 0), out(300, 0);
        const uint8_t a[] = {0x02, 0x41, 0x00, 0x00};
        // The result is the ring position after the bytes written: four bytes from position 0 give
        // 4, and the fifth output byte stays 0.
        EXPECT_EQ(decode(out.data(), 300, a, 4, ring.data(), 0), 4);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), (std::vector<uint8_t>{0x41, 0x41, 0x41, 0x41, 0}));
        std::fill(ring.begin(), ring.end(), 0);
        const uint8_t b[] = {0x02, 0x41, 0x00, 0xF0, 0x02};
        EXPECT_EQ(decode(out.data(), 300, b, 5, ring.data(), 0), 21);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0x41), 21);
        const uint8_t c[] = {0x00, 0x41, 0x42};
        // The two bytes land at ring positions 4094 and 4095, and the returned position wraps to
        // 0.
        EXPECT_EQ(decode(out.data(), 300, c, 3, ring.data(), 4094), 0);
        EXPECT_EQ(ring[4094], 0x41);
        EXPECT_EQ(ring[4095], 0x42);
        // Empty input returns the start position unchanged.
        EXPECT_EQ(decode(out.data(), 300, c, 0, ring.data(), 17), 17);
        // The output bound: 21 bytes asked for, 10 room.
        std::fill(ring.begin(), ring.end(), 0);
        std::vector<uint8_t> small(10, 0);
        // Output is capped at 10 bytes, so the position stops at 10 of the 21.
        EXPECT_EQ(decode(small.data(), 10, b, 5, ring.data(), 0), 10);
        // Items cut by the input's end are not decoded.
        EXPECT_EQ(decode(small.data(), 10, b, 4, ring.data(), 0), 1);
        EXPECT_EQ(decode(small.data(), 10, b, 1, ring.data(), 0), 0);
    }
}

TEST(LzssRing, BothFormsAgreeAndCarryTheWindow) {
    std::mt19937 rng(42);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> in(1 + rng() % 400);
        // About a quarter of the bytes are 0 to 2, mixed into otherwise random input.
        for (auto& b : in) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 3 : rng());
        std::vector<uint8_t> ra(4096), rb;
        for (auto& b : ra) b = static_cast<uint8_t>(rng());
        rb = ra;
        // One trial in three caps output below 200 bytes to exercise the bound.
        const int32_t cap = static_cast<int32_t>(rng() % 3 == 0 ? rng() % 200 : 120000);
        // One byte past cap is allocated and must stay 0.
        std::vector<uint8_t> oa(static_cast<size_t>(cap) + 1, 0), ob = oa;
        const int32_t start = static_cast<int32_t>(rng() % 4096);
        const int32_t n = static_cast<int32_t>(in.size());
        std::vector<uint8_t> exact(in);
        int32_t pa = LzssDecodeRing(oa.data(), cap, exact.data(), n, ra.data(), start);
        int32_t pb = LzssDecodeRingFast(ob.data(), cap, exact.data(), n, rb.data(), start);
        ASSERT_EQ(pa, pb);
        ASSERT_EQ(oa, ob);
        ASSERT_EQ(ra, rb);
        ASSERT_EQ(oa[static_cast<size_t>(cap)], 0);
        // A second call goes on from the same window.
        pa = LzssDecodeRing(oa.data(), cap, exact.data(), n, ra.data(), pa);
        pb = LzssDecodeRingFast(ob.data(), cap, exact.data(), n, rb.data(), pb);
        ASSERT_EQ(pa, pb);
        ASSERT_EQ(oa, ob);
    }
}

TEST(DeltaChannels, MergeRows) {
    std::mt19937 rng(43);
    for (int n : {0, 1, 5, 64, 133}) {
        auto above = RandomPixels(rng, 140);
        std::vector<uint8_t> c[4];
        for (auto& v : c) {
            v.resize(140);
            for (auto& b : v) b = static_cast<uint8_t>(rng());
        }
        const uint8_t* ch[4] = {c[0].data(), c[1].data(), c[2].data(), c[3].data()};
        std::vector<uint32_t> a(140, 1), b(140, 1), d(140, 1), e(140, 1);
        // Rows of 0 to 133 pixels are written into 140-pixel buffers prefilled with 1.
        MergeDeltaChannels3(a.data(), above.data(), ch, n);
        MergeDeltaChannels3Mmx(b.data(), above.data(), ch, n);
        MergeDeltaChannels4(d.data(), above.data(), ch, n);
        MergeDeltaChannels4Mmx(e.data(), above.data(), ch, n);
        ASSERT_EQ(a, b);
        ASSERT_EQ(d, e);
        // Summing the differences back: channel sums of the row.
        uint8_t sg = 0, sb = 0, sa = 0;
        for (int x = 0; x < n; ++x) {
            sg = static_cast<uint8_t>(sg + c[1][x]);
            sb = static_cast<uint8_t>(sb + c[0][x] + c[1][x]);
            sa = static_cast<uint8_t>(sa + c[3][x]);
            ASSERT_EQ(a[x] >> 24, 255u);
            ASSERT_EQ((a[x] >> 8) & 255, static_cast<uint8_t>((above[x] >> 8) + sg));
            ASSERT_EQ(a[x] & 255, static_cast<uint8_t>(above[x] + sb));
            ASSERT_EQ(d[x] >> 24, static_cast<uint8_t>((above[x] >> 24) + sa));
        }
        // Pixels past n keep their fill.
        for (size_t x = static_cast<size_t>(n); x < 140; ++x) ASSERT_EQ(a[x], 1u);
    }
    // All channels 0: the above row's colours.
    std::vector<uint8_t> z(3, 0);
    const uint8_t* zc[4] = {z.data(), z.data(), z.data(), z.data()};
    const uint32_t above[3] = {0x12345678, 0x00000000, 0x80FF0010};
    uint32_t o3[3], o4[3];
    MergeDeltaChannels3(o3, above, zc, 3);
    MergeDeltaChannels4Mmx(o4, above, zc, 3);
    // Zero deltas keep above's colours; only the 3-channel form replaces alpha with 0xFF.
    EXPECT_EQ(o3[0], 0xFF345678u);
    EXPECT_EQ(o3[2], 0xFFFF0010u);
    EXPECT_TRUE(std::equal(o4, o4 + 3, above));
}

TEST(Swaps, RowsAndBlocks) {
    std::mt19937 rng(44);
    // Counts around eight, including 0, cover partial and whole groups; words past n must not
    // move.
    for (int n : {0, 1, 7, 8, 9, 33}) {
        auto a = RandomPixels(rng, 40), b = RandomPixels(rng, 40);
        auto a0 = a, b0 = b;
        SwapRows32(a.data(), b.data(), n);
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(a[i], i < n ? b0[i] : a0[i]);
            ASSERT_EQ(b[i], i < n ? a0[i] : b0[i]);
        }
    }
    std::vector<uint8_t> x(601), y(601);
    for (size_t i = 0; i < 601; ++i) x[i] = static_cast<uint8_t>(i), y[i] = static_cast<uint8_t>(~i);
    auto x0 = x, y0 = y;
    // Swaps 600 bytes; byte 600 lies outside the count and must not move, and a count of 0 swaps
    // nothing.
    SwapBlocks(x.data(), y.data(), 600);
    EXPECT_TRUE(std::equal(x.begin(), x.begin() + 600, y0.begin()));
    EXPECT_TRUE(std::equal(y.begin(), y.begin() + 600, x0.begin()));
    EXPECT_EQ(x[600], x0[600]);
    SwapBlocks(x.data(), y.data(), 0);
    EXPECT_EQ(x[0], y0[0]);
}
