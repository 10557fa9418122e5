// LZSS encode and decode throughput on a 4 MiB corpus of mixed text and picture bytes,
// beside a plain memcpy of the same bytes; decoding also beside a plain byte-at-a-time
// decoder of the format on text, long runs and incompressible bytes; encoding also beside
// the search-tree encoder on ordinary data and on the chain encoder's worst cases.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/stream/lzss.h"

namespace {

constexpr size_t kCorpusSize = 4u << 20;

// Alternating 256 KiB stretches of script-like text and 32-bit pixels (smooth gradients
// with a little noise and flat runs, as in backgrounds and sprites).
const std::vector<uint8_t>& Corpus() {
    static const std::vector<uint8_t> corpus = [] {
        std::vector<uint8_t> v;
        v.reserve(kCorpusSize);
        std::mt19937 rng(2024);
        const char* words[] = {"the ",  "rain ",    "window ", "said ",  "she ",   "quietly ", "\r\n",
                               "\"",    "morning ", "light ",  "over ",  "river ", "and ",     "bell ",
                               "tower ", "evening ", "train ", "@wait ", "100",    "\\n"};
        bool text = true;
        while (v.size() < kCorpusSize) {
            size_t end = std::min(kCorpusSize, v.size() + (256u << 10));
            if (text) {
                while (v.size() < end) {
                    const char* w = words[rng() % 20];
                    v.insert(v.end(), w, w + std::strlen(w));
                }
                v.resize(end);
            } else {
                for (uint32_t i = 0; v.size() < end; ++i) {
                    uint32_t x = i % 800, y = i / 800;
                    bool flat = (y / 40) % 3 == 0;
                    uint8_t noise = flat ? 0 : static_cast<uint8_t>(rng() % 4);
                    v.push_back(static_cast<uint8_t>(x / 4 + noise));
                    v.push_back(static_cast<uint8_t>(y / 3 + noise));
                    v.push_back(static_cast<uint8_t>((x + y) / 8));
                    v.push_back(0xFF);
                }
                v.resize(end);
            }
            text = !text;
        }
        return v;
    }();
    return corpus;
}

void BM_LzssEncode(benchmark::State& state) {
    const auto& in = Corpus();
    GearLZSS lzss;
    uint32_t packedSize = 0;
    for (auto _ : state) {
        uint8_t* out = nullptr;
        packedSize = 0;
        lzss.EncodeTo(in.data(), static_cast<uint32_t>(in.size()), &out, &packedSize, true);
        benchmark::DoNotOptimize(out);
        delete[] out;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["ratio"] = double(packedSize) / double(in.size());
}
BENCHMARK(BM_LzssEncode)->Unit(benchmark::kMillisecond);

void BM_LzssDecode(benchmark::State& state) {
    const auto& in = Corpus();
    GearLZSS lzss;
    uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    lzss.EncodeTo(in.data(), static_cast<uint32_t>(in.size()), &packed, &packedSize, true);
    std::unique_ptr<uint8_t[]> owned(packed);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        uint8_t* p = out.data();
        lzss.DecodeToSize(packed, packedSize, &p, static_cast<uint32_t>(out.size()), nullptr, false);
        benchmark::ClobberMemory();
    }
    if (out != in) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    const auto& in = Corpus();
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// ---- decoding beside a plain decoder of the format, per kind of data ----

// The format decoded a byte at a time through the ring, as it is written down: the
// yardstick the engine's decoder is measured against.
void PlainDecode(const uint8_t* src, uint32_t srcSize, uint8_t* out, uint32_t outSize) {
    uint8_t ring[GearLZSS::N] = {};
    uint32_t r = GearLZSS::kStart, flags = 0, at = 0, produced = 0;
    while (produced < outSize) {
        flags >>= 1;
        if (!(flags & 0x100)) {
            if (at >= srcSize) return;
            flags = src[at++] | 0xFF00u;
        }
        if (flags & 1) {
            if (at >= srcSize) return;
            out[produced++] = ring[r] = src[at++];
            r = (r + 1) & (GearLZSS::N - 1);
        } else {
            if (at + 2 > srcSize) return;
            uint32_t pos = src[at] | ((src[at + 1] & 0xF0u) << 4);
            uint32_t len = ((src[at + 1] & 0x0Fu) ^ 0x0Fu) + 3;
            at += 2;
            for (uint32_t k = 0; k < len && produced < outSize; ++k) {
                out[produced++] = ring[r] = ring[(pos + k) & (GearLZSS::N - 1)];
                r = (r + 1) & (GearLZSS::N - 1);
            }
        }
    }
}

// 4 MiB of one kind: 0 script text, 1 long runs of one byte, 2 incompressible bytes.
std::vector<uint8_t> KindCorpus(int kind) {
    std::vector<uint8_t> v;
    v.reserve(kCorpusSize);
    std::mt19937 rng(99);
    const char* words[] = {"the ", "rain ", "window ", "said ", "she ", "quietly ", "\r\n", "\"", "morning ", "light "};
    while (v.size() < kCorpusSize) {
        if (kind == 0) {
            const char* w = words[rng() % 10];
            v.insert(v.end(), w, w + std::strlen(w));
        } else if (kind == 1) {
            v.insert(v.end(), 200 + rng() % 4000, static_cast<uint8_t>(rng() % 3));
        } else {
            v.push_back(static_cast<uint8_t>(rng()));
        }
    }
    v.resize(kCorpusSize);
    return v;
}

void BM_LzssDecodeVsPlain(benchmark::State& state) {
    const std::vector<uint8_t> in = KindCorpus(static_cast<int>(state.range(0)));
    GearLZSS lzss;
    uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    lzss.EncodeTo(in.data(), static_cast<uint32_t>(in.size()), &packed, &packedSize, true);
    std::unique_ptr<uint8_t[]> owned(packed);
    std::vector<uint8_t> out(in.size()), plain(in.size());
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        uint8_t* p = out.data();
        lzss.DecodeToSize(packed, packedSize, &p, static_cast<uint32_t>(out.size()), nullptr, false);
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        PlainDecode(packed, packedSize, plain.data(), static_cast<uint32_t>(plain.size()));
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    if (out != in || plain != in) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    const double n = double(state.iterations());
    state.counters["decode_ms"] = ours / n;
    state.counters["plain_ms"] = theirs / n;
    // How many times faster than the plain decoder.
    state.counters["speedup"] = ours > 0 ? theirs / ours : 0;
}
BENCHMARK(BM_LzssDecodeVsPlain)->ArgName("text0_runs1_noise2")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// ---- encoding beside the search-tree encoder the chains replaced, per kind of data ----

// The encoder that found its matches in binary search trees, one per first byte, with a
// descent per input byte: the yardstick for the chain encoder's speed on any input, and
// for its sizes (each of its tokens is the longest match in the window).
class TreeEncoder {
public:
    std::vector<uint8_t> Encode(const uint8_t* source, uint32_t sourceSize) {
        std::vector<uint8_t> out;
        std::fill(std::begin(right_) + N + 1, std::end(right_), kNil);
        std::fill(std::begin(parent_), std::end(parent_), kNil);
        std::memset(window_, 0, sizeof window_);
        uint32_t next = 0, s = 0, r = N - F, len = 0;
        for (; len < F && next < sourceSize; ++len) window_[r + len] = source[next++];
        if (len == 0) return out;
        for (uint32_t i = 1; i <= F; ++i) Insert(r - i);
        Insert(r);
        uint8_t group[1 + 8 * 2];
        uint32_t groupLen = 1;
        uint8_t mask = 1;
        group[0] = 0;
        do {
            if (matchLength_ > len) matchLength_ = len;
            if (matchLength_ <= 2) {
                matchLength_ = 1;
                group[0] |= mask;
                group[groupLen++] = window_[r];
            } else {
                group[groupLen++] = static_cast<uint8_t>(matchPosition_);
                group[groupLen++] = static_cast<uint8_t>(((matchPosition_ >> 4) & 0xF0) | ((matchLength_ - 3) ^ 0x0F));
            }
            mask = static_cast<uint8_t>(mask << 1);
            if (mask == 0) {
                out.insert(out.end(), group, group + groupLen);
                group[0] = 0;
                groupLen = 1;
                mask = 1;
            }
            const uint32_t last = matchLength_;
            uint32_t i = 0;
            for (; i < last && next < sourceSize; ++i) {
                Delete(s);
                const uint8_t c = source[next++];
                window_[s] = c;
                if (s < F - 1) window_[s + N] = c;
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                Insert(r);
            }
            for (; i < last; ++i) {
                Delete(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) Insert(r);
            }
        } while (len > 0);
        if (groupLen > 1) out.insert(out.end(), group, group + groupLen);
        return out;
    }

private:
    static constexpr uint32_t N = GearLZSS::N, F = GearLZSS::F, kNil = N;

    static uint32_t MatchingPrefix(const uint8_t* a, const uint8_t* b) {
        for (uint32_t at = 1; at + 8 <= F; at += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + at, 8);
            std::memcpy(&y, b + at, 8);
            if (x != y) return at + static_cast<uint32_t>(std::countr_zero(x ^ y)) / 8;
        }
        return a[F - 1] == b[F - 1] ? F : F - 1;
    }

    void Insert(uint32_t r) {
        const uint8_t* key = &window_[r];
        int cmp = 1;
        uint32_t p = N + 1 + key[0];
        right_[r] = left_[r] = kNil;
        matchLength_ = 0;
        for (;;) {
            uint32_t& link = cmp >= 0 ? right_[p] : left_[p];
            if (link == kNil) {
                link = r;
                parent_[r] = p;
                return;
            }
            p = link;
            const uint32_t i = MatchingPrefix(key, &window_[p]);
            cmp = i < F ? int(key[i]) - int(window_[p + i]) : 0;
            if (i > matchLength_) {
                matchPosition_ = p;
                matchLength_ = i;
                if (i >= F) break;
            }
        }
        parent_[r] = parent_[p];
        left_[r] = left_[p];
        right_[r] = right_[p];
        parent_[left_[p]] = r;
        parent_[right_[p]] = r;
        if (right_[parent_[p]] == p)
            right_[parent_[p]] = r;
        else
            left_[parent_[p]] = r;
        parent_[p] = kNil;
    }

    void Delete(uint32_t p) {
        if (parent_[p] == kNil) return;
        uint32_t q;
        if (right_[p] == kNil) {
            q = left_[p];
        } else if (left_[p] == kNil) {
            q = right_[p];
        } else {
            q = left_[p];
            if (right_[q] != kNil) {
                do q = right_[q];
                while (right_[q] != kNil);
                right_[parent_[q]] = left_[q];
                parent_[left_[q]] = parent_[q];
                left_[q] = left_[p];
                parent_[left_[p]] = q;
            }
            right_[q] = right_[p];
            parent_[right_[p]] = q;
        }
        parent_[q] = parent_[p];
        if (right_[parent_[p]] == p)
            right_[parent_[p]] = q;
        else
            left_[parent_[p]] = q;
        parent_[p] = kNil;
    }

    uint8_t window_[N + F - 1] = {};
    uint32_t parent_[N + 1] = {};
    uint32_t left_[N + 1] = {};
    uint32_t right_[N + 257] = {};
    uint32_t matchPosition_ = 0;
    uint32_t matchLength_ = 0;
};

constexpr size_t kKindSize = 1u << 20;

// Names alike but for their numbers, as in a global save's read marks.
std::vector<uint8_t> NumberedNames() {
    std::vector<uint8_t> v;
    for (int i = 0; v.size() < kKindSize; ++i) {
        const std::string name = "labels/chapter" + std::to_string(i % 40) + ".scene_" + std::to_string(i);
        v.push_back(static_cast<uint8_t>(name.size()));
        v.insert(v.end(), name.begin(), name.end());
        v.push_back(static_cast<uint8_t>(i % 500));
    }
    v.resize(kKindSize);
    return v;
}

// Runs of 3 to 32 equal bytes, each followed by another byte: every string in a run
// starts alike, and few matches reach 18 bytes.
std::vector<uint8_t> ShortRuns() {
    std::vector<uint8_t> v;
    std::mt19937 rng(5);
    while (v.size() < kKindSize) {
        v.insert(v.end(), 3 + rng() % 30, 'a');
        v.push_back(static_cast<uint8_t>('b' + rng() % 100));
    }
    v.resize(kKindSize);
    return v;
}

// Three-byte strings that the chain encoder's hash puts in one bucket (the hash as the
// encoder has it: 14 bits), laid end to end in a shuffled order again and again: every
// third string joins one chain, and most of them only hash alike.
std::vector<uint8_t> OneBucket() {
    auto hash = [](uint32_t three) { return (three * 2654435761u) >> 18; };
    std::vector<uint32_t> alike;
    for (uint32_t three = 0; three < (1u << 24); ++three)
        if (hash(three) == 1234) alike.push_back(three);
    std::mt19937 rng(6);
    std::vector<uint8_t> v;
    while (v.size() < kKindSize) {
        std::shuffle(alike.begin(), alike.end(), rng);
        for (uint32_t three : alike) {
            v.push_back(static_cast<uint8_t>(three >> 16));
            v.push_back(static_cast<uint8_t>(three >> 8));
            v.push_back(static_cast<uint8_t>(three));
        }
    }
    v.resize(kKindSize);
    return v;
}

// 1 MiB of: 0 the mixed corpus, 1 numbered names, 2 short runs, 3 one hash bucket,
// 4 incompressible bytes, 5 random text of two letters (every three-byte start recurs
// hundreds of times in the window).
std::vector<uint8_t> EncodeKind(int kind) {
    switch (kind) {
        case 0: return {Corpus().begin(), Corpus().begin() + kKindSize};
        case 1: return NumberedNames();
        case 2: return ShortRuns();
        case 3: return OneBucket();
        case 5: {
            std::vector<uint8_t> v(kKindSize);
            std::mt19937 rng(8);
            for (auto& b : v) b = rng() % 2 ? 'a' : 'b';
            return v;
        }
        default: {
            std::vector<uint8_t> v(kKindSize);
            std::mt19937 rng(7);
            for (auto& b : v) b = static_cast<uint8_t>(rng());
            return v;
        }
    }
}

void BM_LzssEncodeVsTree(benchmark::State& state) {
    const std::vector<uint8_t> in = EncodeKind(static_cast<int>(state.range(0)));
    const auto size = static_cast<uint32_t>(in.size());
    GearLZSS lzss;
    auto tree = std::make_unique<TreeEncoder>();
    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    std::vector<uint8_t> packed(2 * in.size()), treePacked;
    uint32_t packedSize = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        uint8_t* p = packed.data();
        packedSize = static_cast<uint32_t>(packed.size());
        lzss.EncodeTo(in.data(), size, &p, &packedSize, false);
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        treePacked = tree->Encode(in.data(), size);
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    std::vector<uint8_t> back(in.size());
    uint8_t* b = back.data();
    lzss.DecodeToSize(packed.data(), packedSize, &b, size, nullptr, false);
    if (back != in) state.SkipWithError("decoded bytes differ");
    const double n = double(state.iterations()), mb = double(in.size()) / 1e6;
    state.counters["chain_MBps"] = ours > 0 ? mb * n / ours : 0;
    state.counters["tree_MBps"] = theirs > 0 ? mb * n / theirs : 0;
    // How many times faster than the tree encoder.
    state.counters["speedup"] = ours > 0 ? theirs / ours : 0;
    state.counters["chain_bytes"] = packedSize;
    state.counters["tree_bytes"] = double(treePacked.size());
}
BENCHMARK(BM_LzssEncodeVsTree)
    ->ArgName("mixed0_names1_runs2_bucket3_noise4_ab5")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
