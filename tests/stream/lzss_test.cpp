#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/registry/interface_mng.h"
#include "engine/stream/lzss.h"
#include "tests/support/registry_scope.h"
#include "tests/support/stream_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(std::initializer_list<int> v) { return Bytes(v.begin(), v.end()); }

Bytes Random(size_t n, uint32_t seed) {
    Bytes v(n);
    std::mt19937 rng(seed);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Text-like data: words from a small vocabulary, so there are matches of every length.
Bytes Repetitive(size_t n, uint32_t seed) {
    static const char* words[] = {"the ", "ring ", "window ", "of ", "bytes ", "AAAAAAAAAAAAAAAAAAAAAAAAA", "\r\n", "\0\0\0"};
    std::mt19937 rng(seed);
    Bytes v;
    while (v.size() < n) {
        std::string w = words[rng() % 8];
        v.insert(v.end(), w.begin(), w.end());
    }
    v.resize(n);
    return v;
}

// Output of the allocating calls, freed with delete[].
struct Owned {
    uint8_t* p = nullptr;
    ~Owned() { delete[] p; }
};

Bytes EncodeTo(const Bytes& in) {
    GearLZSS lzss;
    Owned out;
    uint32_t size = 0;
    EXPECT_EQ(lzss.EncodeTo(in.data(), static_cast<uint32_t>(in.size()), &out.p, &size, true), 0);
    return Bytes(out.p, out.p + size);
}

const Bytes kAbc = {'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C'};
const Bytes kAbcPacked = Hex({0x07, 0x41, 0x42, 0x43, 0xEE, 0xF9});

TEST(Lzss, KnownVectorEncodesAndDecodes) {
    GearLZSS lzss;
    Owned out;
    uint32_t size = 0;
    ASSERT_EQ(lzss.Encode(kAbc.data(), &out.p, 12, &size, true), 0);
    EXPECT_EQ(Bytes(out.p, out.p + size), kAbcPacked);
    EXPECT_EQ(EncodeTo(kAbc), kAbcPacked);
    EXPECT_EQ(lzss.GetEncodedSize(kAbc.data(), 12), 6u);
    EXPECT_EQ(lzss.GetDecodedSize(kAbcPacked.data(), 6), 12u);

    Owned dec;
    uint32_t used = 0;
    ASSERT_EQ(lzss.DecodeToSize(kAbcPacked.data(), 6, &dec.p, 12, &used, true), 0);
    EXPECT_EQ(Bytes(dec.p, dec.p + 12), kAbc);
    EXPECT_EQ(used, 6u);
}

// The tokens of a stream, each with the input offset where it starts.
struct Token {
    size_t at = 0;
    bool match = false;
    uint32_t position = 0, length = 1;
};

std::vector<Token> Tokens(const Bytes& packed, size_t size) {
    std::vector<Token> tokens;
    size_t k = 0, at = 0;
    uint32_t flags = 0;
    for (size_t n = 0; at < size; ++n) {
        if (n % 8 == 0) flags = packed.at(k++);
        Token t;
        t.at = at;
        if (flags >> (n % 8) & 1) {
            k += 1;
        } else {
            t.match = true;
            t.position = packed.at(k) | (packed.at(k + 1) & 0xF0u) << 4;
            t.length = ((packed.at(k + 1) & 0x0Fu) ^ 0x0Fu) + GearLZSS::THRESHOLD + 1;
            k += 2;
        }
        at += t.length;
        tokens.push_back(t);
    }
    EXPECT_EQ(k, packed.size());
    return tokens;
}

// Worked out by hand: abc, then abcabc from the first a (overlapping itself), d, then
// 0 0 0 abc from the zeros before the first byte (4,075), d, then cabca from the first c,
// cut short by the input's end where it would run on; z opens a second group whose
// unused flag bits stay 0.
TEST(Lzss, SmallInputEncodesAsWorkedOut) {
    const Bytes in = Hex({'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'd', 0, 0, 0, 'a', 'b', 'c', 'd', 'c', 'a', 'b',
                          'c', 'a', 'z'});
    const Bytes expected = Hex({0x57, 'a', 'b', 'c', 0xEE, 0xFC, 'd', 0xEB, 0xFC, 'd', 0xF0, 0xFD, 0x01, 'z'});
    EXPECT_EQ(EncodeTo(in), expected);
    GearLZSS lzss;
    Owned back;
    ASSERT_EQ(lzss.Decode(expected.data(), 14, &back.p, 23, true), 0);
    EXPECT_EQ(Bytes(back.p, back.p + 23), in);
}

// Bytes with no three-byte string twice, no 0 and none of A to R: each one a literal.
Bytes Unrepeated(size_t n) {
    Bytes v;
    for (uint32_t t = 0; v.size() < n; ++t) {
        v.push_back(static_cast<uint8_t>(0x80 + (t >> 6)));
        v.push_back(static_cast<uint8_t>(0xC0 + (t & 63)));
    }
    v.resize(n);
    return v;
}

// The window holds the 4,078 strings before the current one: an 18-byte string repeated
// 4,078 bytes later is one match, 4,079 bytes later it has left. The zeros before the first
// byte leave the same way: the one at 4,075 is in reach of a token up to 4,075 bytes in,
// also once the zero at 4,060, first in their chain, has left (from 4,061 bytes in).
TEST(Lzss, FarEdgeOfTheWindow) {
    const Bytes eighteen = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R'};
    struct Case {
        size_t at;          // where the repeat starts
        bool zeros;         // the repeat is 0 0 0 and the input's first four bytes, else the 18 letters
        bool match;         // expected: one match at `position`, else literals only
        uint32_t position;  // in the ring
        uint32_t length;
    };
    const Case cases[] = {
        {4078, false, true, 4078, 18}, {4079, false, false, 0, 0},  {4061, true, true, 4075, 7},
        {4075, true, true, 4075, 7},   {4076, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes in = c.zeros ? Unrepeated(c.at) : eighteen;
        if (!c.zeros) {
            const Bytes filler = Unrepeated(c.at - eighteen.size());
            in.insert(in.end(), filler.begin(), filler.end());
            in.insert(in.end(), eighteen.begin(), eighteen.end());
        } else {
            const Bytes head(in.begin(), in.begin() + 4);
            in.insert(in.end(), {0, 0, 0});
            in.insert(in.end(), head.begin(), head.end());
        }
        const Bytes packed = EncodeTo(in);
        const std::vector<Token> tokens = Tokens(packed, in.size());
        const size_t repeat = in.size() - c.at;
        if (c.match) {
            // Literals up to the repeat, then the one match.
            ASSERT_EQ(tokens.size(), c.at + 1) << c.at;
            EXPECT_TRUE(tokens.back().match) << c.at;
            EXPECT_EQ(tokens.back().position, c.position) << c.at;
            EXPECT_EQ(tokens.back().length, c.length) << c.at;
            EXPECT_EQ(packed.size(), c.at + 2 + (c.at + 1 + 7) / 8) << c.at;
        } else {
            EXPECT_EQ(tokens.size(), c.at + repeat) << c.at;
            EXPECT_EQ(packed.size(), in.size() + (in.size() + 7) / 8) << c.at;
        }
        GearLZSS lzss;
        Owned back;
        ASSERT_EQ(lzss.Decode(packed.data(), static_cast<uint32_t>(packed.size()), &back.p,
                              static_cast<uint32_t>(in.size()), true),
                  0);
        EXPECT_EQ(Bytes(back.p, back.p + in.size()), in) << c.at;
    }
}

TEST(Lzss, ZerosMatchTheZeroedWindow) {
    Bytes zeros(4096, 0);
    Bytes packed = EncodeTo(zeros);
    ASSERT_EQ(packed.size(), 485u);
    // 28 full groups of eight 18-byte matches, then one of four; the first match reaches
    // back into the zeroed window at 4,060.
    EXPECT_EQ(packed[0], 0x00);
    EXPECT_EQ(packed[1], 4060 & 0xFF);
    EXPECT_EQ(packed[2], 0xF0);
    EXPECT_EQ(packed[28 * 17], 0x00);

    GearLZSS lzss;
    Owned dec;
    ASSERT_EQ(lzss.Decode(packed.data(), 485, &dec.p, 4096, true), 0);
    EXPECT_EQ(Bytes(dec.p, dec.p + 4096), zeros);
}

TEST(Lzss, OneByteIsRefusedByEncodeButFitsEncodeTo) {
    GearLZSS lzss;
    const uint8_t one = 'x';
    Owned out;
    uint32_t size = 77;
    EXPECT_EQ(lzss.Encode(&one, &out.p, 1, &size, true), 1);
    EXPECT_EQ(out.p, nullptr);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(EncodeTo(Bytes{'x'}), Hex({0x01, 'x'}));

    // Empty sources.
    EXPECT_EQ(lzss.Encode(&one, &out.p, 0, &size, true), 1);
    EXPECT_EQ(lzss.EncodeTo(&one, 0, &out.p, &size, true), 1);
    EXPECT_EQ(lzss.GetEncodedSize(&one, 0), 0u);
}

TEST(Lzss, EncodeToRefusesAnOutputThatDoesNotFit) {
    GearLZSS lzss;
    Bytes out(5);
    uint8_t* p = out.data();
    uint32_t size = 5;
    EXPECT_EQ(lzss.EncodeTo(kAbc.data(), 12, &p, &size, false), E_FAIL);
    Bytes exact(6);
    p = exact.data();
    size = 6;
    EXPECT_EQ(lzss.EncodeTo(kAbc.data(), 12, &p, &size, false), 0);
    EXPECT_EQ(exact, kAbcPacked);
}

class LzssRoundTrip : public ::testing::TestWithParam<std::tuple<size_t, bool>> {};

TEST_P(LzssRoundTrip, EveryEncoderAndDecoderAgree) {
    auto [n, random] = GetParam();
    Bytes in = random ? Random(n, static_cast<uint32_t>(n)) : Repetitive(n, static_cast<uint32_t>(n));
    const uint32_t size = static_cast<uint32_t>(n);
    GearLZSS lzss;

    Bytes packed = n ? EncodeTo(in) : Bytes{};
    EXPECT_EQ(lzss.GetEncodedSize(in.data(), size), packed.size());
    if (n == 0) return;

    Owned viaEncode;
    uint32_t encodedSize = 0;
    int32_t r = lzss.Encode(in.data(), &viaEncode.p, size, &encodedSize, true);
    if (packed.size() >= 2 * n) {
        EXPECT_EQ(r, 1);
    } else {
        ASSERT_EQ(r, 0);
        EXPECT_EQ(Bytes(viaEncode.p, viaEncode.p + encodedSize), packed);
    }
    const uint32_t psize = static_cast<uint32_t>(packed.size());

    Owned a;
    uint32_t used = 0;
    ASSERT_EQ(lzss.DecodeToSize(packed.data(), psize, &a.p, size, &used, true), 0);
    EXPECT_EQ(Bytes(a.p, a.p + n), in);
    EXPECT_EQ(used, psize);

    EXPECT_EQ(lzss.GetDecodedSize(packed.data(), psize), size);
    Owned b;
    uint32_t outSize = 0;
    ASSERT_EQ(lzss.DecodeAll(packed.data(), psize, &b.p, &outSize, true), 0);
    ASSERT_EQ(outSize, size);
    EXPECT_EQ(Bytes(b.p, b.p + n), in);

    Bytes c(n);
    uint8_t* cp = c.data();
    outSize = size;
    ASSERT_EQ(lzss.DecodeAll(packed.data(), psize, &cp, &outSize, false), 0);
    EXPECT_EQ(c, in);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LzssRoundTrip,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3, 17, 18, 19, 4095, 4096, 4097, 100000),
                                            ::testing::Bool()));

// Names that differ only in their numbers, as in a global save's read marks: many
// strings share long beginnings, so the match search has many candidates to weigh.
Bytes NumberedNames(size_t n) {
    Bytes v;
    for (int i = 0; v.size() < n; ++i) {
        std::string name = "labels/chapter" + std::to_string(i % 40) + ".scene_" + std::to_string(i);
        v.push_back(static_cast<uint8_t>(name.size()));
        v.insert(v.end(), name.begin(), name.end());
        v.push_back(static_cast<uint8_t>(i % 500));
    }
    v.resize(n);
    return v;
}

// Bytes over a two-letter alphabet: every three-byte start recurs hundreds of times in the
// window, with matches of every length among them.
Bytes TwoLetters(size_t n, uint32_t seed) {
    Bytes v(n);
    std::mt19937 rng(seed);
    for (auto& b : v) b = rng() % 2 ? 'a' : 'b';
    return v;
}

// Runs of 3 to 32 equal bytes, each followed by another byte: the strings of every run
// hash alike, and the longest match can lie further back than the walk reaches.
Bytes ShortRuns(size_t n, uint32_t seed) {
    Bytes v;
    std::mt19937 rng(seed);
    while (v.size() < n) {
        v.insert(v.end(), 3 + rng() % 30, 'a');
        v.push_back(static_cast<uint8_t>('b' + rng() % 100));
    }
    v.resize(n);
    return v;
}

// The encoder is greedy: every token is the longest match that the window then offered
// (any of the 4,078 strings before the current one, the zeros at 4,060 to 4,077 included,
// clamped to the bytes left), or a literal where none reaches 3 bytes, whenever at most
// kChainSteps strings there begin with its three bytes; where more do, it is never
// shorter than the longest match among the nearest kChainSteps of them. (Strings that
// only hash alike are too few in these inputs to end a search early.) Checked against a
// plain search over the input laid after the zeroed ring.
TEST(Lzss, EveryTokenIsTheLongestMatchAtHand) {
    constexpr size_t kZeros = GearLZSS::kStart;
    const Bytes inputs[] = {NumberedNames(20000), Repetitive(20000, 3), TwoLetters(20000, 7), ShortRuns(20000, 5)};
    for (const Bytes& in : inputs) {
        SCOPED_TRACE(&in - inputs);
        Bytes packed = EncodeTo(in);
        Bytes line(kZeros, 0);
        line.insert(line.end(), in.begin(), in.end());
        for (const Token& t : Tokens(packed, in.size())) {
            const size_t at = kZeros + t.at;
            const size_t most = std::min<size_t>(GearLZSS::F, line.size() - at);
            size_t best = 0, nearBest = 0, alike = 0;
            for (size_t from = at - 1; from + 1 > at - std::min<size_t>(at - (kZeros - GearLZSS::F), GearLZSS::N - GearLZSS::F);
                 --from) {
                size_t n = 0;
                while (n < most && line[from + n] == line[at + n]) ++n;
                best = std::max(best, n);
                // Nearest first; the zeros come last.
                if (n >= 3 && ++alike <= GearLZSS::kChainSteps && from >= kZeros) nearBest = std::max(nearBest, n);
            }
            const size_t want = alike <= GearLZSS::kChainSteps ? best : nearBest;
            if (!t.match) {
                ASSERT_LE(want, GearLZSS::THRESHOLD) << "literal at " << t.at;
            } else {
                ASSERT_LE(t.length, best) << "match at " << t.at;
                ASSERT_GE(t.length, want) << "match at " << t.at;
            }
        }
        GearLZSS lzss;
        Owned back;
        ASSERT_EQ(lzss.Decode(packed.data(), static_cast<uint32_t>(packed.size()), &back.p,
                              static_cast<uint32_t>(in.size()), true),
                  0);
        EXPECT_EQ(Bytes(back.p, back.p + in.size()), in);
    }
}

// One object encodes many inputs in turn (a save writes several blocks): nothing of an
// earlier input may steer a later one's matches.
TEST(Lzss, AnObjectUsedBeforeEncodesAsAFreshOne) {
    const Bytes first = NumberedNames(30000), second = NumberedNames(9000);
    GearLZSS used;
    uint32_t size = used.GetEncodedSize(first.data(), static_cast<uint32_t>(first.size()));
    ASSERT_GT(size, 0u);
    Bytes again(2 * second.size());
    uint8_t* p = again.data();
    size = static_cast<uint32_t>(again.size());
    ASSERT_EQ(used.EncodeTo(second.data(), static_cast<uint32_t>(second.size()), &p, &size, false), 0);
    again.resize(size);
    EXPECT_EQ(again, EncodeTo(second));
}

TEST(Lzss, DecodeToSizeStopsInsideAMatchAndCountsItsBytes) {
    GearLZSS lzss;
    Owned out;
    uint32_t used = 0;
    ASSERT_EQ(lzss.DecodeToSize(kAbcPacked.data(), 6, &out.p, 5, &used, true), 0);
    EXPECT_EQ(Bytes(out.p, out.p + 5), Bytes(kAbc.begin(), kAbc.begin() + 5));
    EXPECT_EQ(used, 6u);
    EXPECT_EQ(lzss.DecodeToSize(kAbcPacked.data(), 6, &out.p, 0, &used, true), 1);
}

TEST(Lzss, EndsOfTheSource) {
    GearLZSS lzss;
    // A full group of eight literals, then a lone flag byte.
    const Bytes eight = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    const Bytes trailingFlag = {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x00};
    Owned a;
    uint32_t size = 0;
    EXPECT_EQ(lzss.DecodeAll(trailingFlag.data(), 10, &a.p, &size, true), E_FAIL);  // measured as 0
    Bytes out(12, 0xEE);
    uint8_t* p = out.data();
    size = 12;
    EXPECT_EQ(lzss.DecodeAll(trailingFlag.data(), 10, &p, &size, false), 0);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), eight);
    EXPECT_EQ(lzss.GetDecodedSize(trailingFlag.data(), 10), 0u);
    EXPECT_EQ(lzss.GetDecodedSize(trailingFlag.data(), 9), 8u);

    // The first byte of a match alone.
    size = 12;
    EXPECT_EQ(lzss.DecodeAll(kAbcPacked.data(), 5, &p, &size, false), E_FAIL);
    EXPECT_EQ(lzss.GetDecodedSize(kAbcPacked.data(), 5), 0u);

    // Nothing to decode, or nowhere to put it.
    size = 12;
    EXPECT_EQ(lzss.DecodeAll(kAbcPacked.data(), 0, &p, &size, false), E_FAIL);
    size = 0;
    EXPECT_EQ(lzss.DecodeAll(kAbcPacked.data(), 6, &p, &size, false), E_FAIL);
}

TEST(Lzss, DecodersStayInsideTheirBuffers) {
    GearLZSS lzss;
    Bytes in = Repetitive(20000, 3);
    Bytes packed = EncodeTo(in);
    const uint32_t psize = static_cast<uint32_t>(packed.size());

    // A source cut short: the decoder stops at its end and says so.
    for (uint32_t cut : {0u, 1u, 2u, psize / 2, psize - 1}) {
        auto src = std::make_unique<uint8_t[]>(cut + 1);  // exact size: ASan sees any overread
        std::copy(packed.begin(), packed.begin() + cut, src.get());
        Owned out;
        uint32_t used = 0;
        EXPECT_EQ(lzss.DecodeToSize(src.get(), cut, &out.p, 20000, &used, true), E_FAIL) << cut;
        EXPECT_EQ(out.p, nullptr);
        EXPECT_LE(used, cut);
    }

    // An output smaller than the data.
    auto small = std::make_unique<uint8_t[]>(19999);
    uint8_t* p = small.get();
    uint32_t size = 19999;
    EXPECT_EQ(lzss.DecodeAll(packed.data(), psize, &p, &size, false), E_FAIL);

    // Garbage of every kind decodes within bounds.
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        Bytes junk = Random(rng() % 300, rng());
        uint32_t jsize = static_cast<uint32_t>(junk.size());
        Owned o;
        uint32_t want = rng() % 2000 + 1;
        lzss.DecodeToSize(junk.data(), jsize, &o.p, want, nullptr, true);
        auto cap = std::make_unique<uint8_t[]>(64);
        uint8_t* cp = cap.get();
        uint32_t capSize = 64;
        lzss.DecodeAll(junk.data(), jsize, &cp, &capSize, false);
        EXPECT_LE(capSize, 64u);
    }
}

using LzssBuffers = gear_test::RegistryTest;

TEST_F(LzssBuffers, WrapBothDirections) {
    Bytes in = Repetitive(30000, 4);
    ref_ptr<IGBuffer> packed = GearLZSSEncodeToBuffer(in.data(), 30000);
    ASSERT_TRUE(packed);
    EXPECT_EQ(gear_test::BufferBytes(packed.Get()), EncodeTo(in));

    for (uint32_t given : {0u, 30000u}) {
        ref_ptr<IGBuffer> plain = GearLZSSDecodeToBuffer(packed->GetData(), packed->GetSize(), given);
        ASSERT_EQ(plain->GetSize(), 30000u);
        EXPECT_EQ(gear_test::BufferBytes(plain.Get()), in);
    }
}

}  // namespace
