// The decoder's whole-group path against a plain ring decoder that follows the format
// byte by byte: random token streams (matches of every length and distance, into the
// zeroed ring, overlapping themselves), every output limit and capacity near the ends.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/stream/lzss.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The format as written: ring of zeros, write position 4,078, eight tokens per flag byte.
// Stops when `want` bytes are out or the source ends; *used counts what was read.
Bytes RingDecode(const Bytes& src, size_t want, uint32_t* used, bool* afterFlag = nullptr) {
    uint8_t ring[4096] = {};
    uint32_t r = 4078, flags = 0;
    size_t at = 0;
    Bytes out;
    while (out.size() < want) {
        flags >>= 1;
        if (!(flags & 0x100)) {
            if (at == src.size()) break;
            flags = src[at++] | 0xFF00u;
            if (afterFlag) *afterFlag = at == src.size();
        }
        if (flags & 1) {
            if (at == src.size()) break;
            out.push_back(ring[r] = src[at++]);
            r = (r + 1) & 4095;
            continue;
        }
        if (src.size() - at < 2) break;
        uint32_t pos = src[at] | ((src[at + 1] & 0xF0u) << 4);
        uint32_t len = ((src[at + 1] & 0x0Fu) ^ 0x0Fu) + 3;
        at += 2;
        for (uint32_t k = 0; k < len && out.size() < want; ++k) {
            uint8_t c = ring[(pos + k) & 4095];
            out.push_back(ring[r] = c);
            r = (r + 1) & 4095;
        }
    }
    *used = uint32_t(at);
    return out;
}

// A random stream of whole groups. Match positions lean towards the write position
// (distances 1 to 20) so that overlapping copies and runs are common.
Bytes RandomStream(std::mt19937& rng, size_t groups, int literalShare) {
    Bytes s;
    uint32_t r = 4078;
    for (size_t g = 0; g < groups; ++g) {
        uint8_t flag = 0;
        for (int t = 0; t < 8; ++t)
            if (int(rng() % 100) < literalShare) flag |= uint8_t(1u << t);
        if (rng() % 8 == 0) flag = 0xFF;
        s.push_back(flag);
        for (int t = 0; t < 8; ++t) {
            if (flag & (1u << t)) {
                s.push_back(uint8_t(rng()));
                r = (r + 1) & 4095;
                continue;
            }
            uint32_t len = 3 + rng() % 16;
            uint32_t pos = rng() % 2 ? (r - 1 - rng() % 20) & 4095 : rng() % 4096;
            s.push_back(uint8_t(pos));
            s.push_back(uint8_t(((pos >> 4) & 0xF0) | ((len - 3) ^ 0x0F)));
            r = (r + len) & 4095;
        }
    }
    return s;
}

TEST(LzssGroups, DecodeToSizeMatchesTheRingDecoder) {
    std::mt19937 rng(77);
    for (int round = 0; round < 200; ++round) {
        const Bytes src = RandomStream(rng, 1 + rng() % 600, int(rng() % 101));
        uint32_t fullUsed = 0;
        const Bytes full = RingDecode(src, SIZE_MAX, &fullUsed);
        // Limits near the start, inside and at the end of the data.
        for (size_t want : {size_t(1), size_t(17), size_t(145), full.size() / 3, full.size() - 1, full.size()}) {
            if (want == 0 || want > full.size()) continue;
            uint32_t wantUsed = 0;
            const Bytes expect = RingDecode(src, want, &wantUsed);
            // Guard bytes after the output must stay as they were.
            Bytes out(want + 32, 0xA5);
            uint8_t* p = out.data();
            uint32_t used = 0;
            GearLZSS lzss;
            ASSERT_EQ(lzss.DecodeToSize(src.data(), uint32_t(src.size()), &p, uint32_t(want), &used, false), 0);
            ASSERT_TRUE(std::equal(expect.begin(), expect.end(), out.begin())) << "round " << round << " want " << want;
            EXPECT_EQ(used, wantUsed) << "round " << round << " want " << want;
            for (size_t i = want; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "round " << round;
        }
    }
}

TEST(LzssGroups, DecodeAllMatchesTheRingDecoderAndKeepsTheRestOfItsBuffer) {
    std::mt19937 rng(78);
    for (int round = 0; round < 200; ++round) {
        Bytes src = RandomStream(rng, 1 + rng() % 400, int(rng() % 101));
        // Cut the stream anywhere: inside a group, after a flag, inside a match.
        if (rng() % 2) src.resize(src.size() - rng() % std::min<size_t>(src.size(), 17));
        if (src.empty()) continue;
        uint32_t used = 0;
        bool afterFlag = false;
        const Bytes expect = RingDecode(src, SIZE_MAX, &used, &afterFlag);
        GearLZSS lzss;
        const bool cleanEnd = used == src.size();
        for (size_t extra : {size_t(0), size_t(1), size_t(200)}) {
            Bytes out(expect.size() + extra + 1, 0x5A);
            uint8_t* p = out.data();
            uint32_t size = uint32_t(expect.size() + extra);
            if (size == 0) continue;
            const HRESULT hr = lzss.DecodeAll(src.data(), uint32_t(src.size()), &p, &size, false);
            if (!cleanEnd) {
                // A source that ends inside a match fails.
                EXPECT_NE(hr, 0) << "round " << round;
                continue;
            }
            ASSERT_EQ(hr, 0) << "round " << round;
            ASSERT_EQ(size, expect.size()) << "round " << round;
            ASSERT_TRUE(std::equal(expect.begin(), expect.end(), out.begin())) << "round " << round;
            for (size_t i = expect.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A) << "round " << round;
        }
        // A source that ends right after a flag byte measures as 0.
        if (cleanEnd) {
            EXPECT_EQ(lzss.GetDecodedSize(src.data(), uint32_t(src.size())), afterFlag ? 0u : expect.size());
        }
    }
}

// Runs, text and incompressible bytes encoded by the codec itself come back whole.
TEST(LzssGroups, EncodedCorporaComeBack) {
    std::mt19937 rng(79);
    std::vector<Bytes> corpora;
    Bytes runs;
    while (runs.size() < 100000) runs.insert(runs.end(), 1 + rng() % 3000, uint8_t(rng() % 4));
    corpora.push_back(runs);
    Bytes noise(100000);
    for (auto& b : noise) b = uint8_t(rng());
    corpora.push_back(noise);
    Bytes text;
    const char* words[] = {"rain ", "over ", "the ", "river ", "\r\n", "bell "};
    while (text.size() < 100000) {
        const char* w = words[rng() % 6];
        text.insert(text.end(), w, w + std::strlen(w));
    }
    corpora.push_back(text);
    for (const Bytes& in : corpora) {
        GearLZSS lzss;
        uint8_t* packed = nullptr;
        uint32_t packedSize = 0;
        ASSERT_EQ(lzss.EncodeTo(in.data(), uint32_t(in.size()), &packed, &packedSize, true), 0);
        Bytes out(in.size());
        uint8_t* p = out.data();
        EXPECT_EQ(lzss.DecodeToSize(packed, packedSize, &p, uint32_t(out.size()), nullptr, false), 0);
        delete[] packed;
        EXPECT_EQ(out, in);
    }
}

}  // namespace
