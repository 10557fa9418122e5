#include "engine/archive/secure_mng.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#include <tmmintrin.h>
#define GEAR_SECURE_SHUFFLE_BYTES 1
#endif

#include "engine/base/buffer.h"
#include "engine/base/random.h"
#include "engine/registry/i_interface_mng.h"
#include "platform/clock.h"

namespace {

bool g_bytePasses = false;

// A transform is up to three passes, each a reversible byte pass rebuilt from a 32-bit seed.
enum class PassKind : uint8_t {
    None,
    Xor,         // byte ^= key[i mod 256] ^ (i / 256)
    Add,         // byte += key[(i + seed) mod 256]
    Substitute,  // byte = sbox[byte]
    Shuffle,     // bytes change places inside groups of 16 (a shorter tail has its own order)
};

struct PassSpec {
    PassKind kind;
    uint32_t seed;
};

struct TransformSpec {
    GUID guid;
    bool primary;
    PassSpec passes[3];
};

// The key table of the build. Files written with one table read back only with the same
// table, so a build may bring its own (-DGEAR_SECURE_KEY_TABLE="path/to/table.inc", which
// defines kKeyTable the same way); these are the shipped values.
#ifdef GEAR_SECURE_KEY_TABLE
#include GEAR_SECURE_KEY_TABLE
#else
constexpr TransformSpec kKeyTable[] = {
    {kGearArchiveHeaderGUID,
     true,
     {{PassKind::Substitute, 0x6A1F0C93u}, {PassKind::Xor, 0x1D2B3C4Du}, {PassKind::Shuffle, 0x0BADF00Du}}},
    {MakeGUID("{0C9A18D8-A040-4822-A64C-C27CF46A8F5B}"),
     true,
     {{PassKind::Xor, 0x9E3779B9u}, {PassKind::Add, 0x7F4A7C15u}, {PassKind::None, 0}}},
    {MakeGUID("{D519E4E1-2D35-4BA8-A5D1-518219F993F4}"),
     true,
     {{PassKind::Add, 0x2545F491u}, {PassKind::Substitute, 0x5851F42Du}, {PassKind::None, 0}}},
    {MakeGUID("{4EA8E131-AE3D-439D-8706-6E33136FB8B0}"),
     true,
     {{PassKind::Shuffle, 0x4C957F2Du}, {PassKind::Xor, 0x14057B7Eu}, {PassKind::None, 0}}},
    {MakeGUID("{85A082CB-3C87-4BA2-A28D-BF0F5AAE723B}"),
     false,
     {{PassKind::Xor, 0xF767814Fu}, {PassKind::None, 0}, {PassKind::None, 0}}},
    {MakeGUID("{11C1EFB0-918A-46D1-AABE-5B6554C32433}"),
     false,
     {{PassKind::Add, 0x8C2D1B6Eu}, {PassKind::Xor, 0x31415926u}, {PassKind::None, 0}}},
    {MakeGUID("{EC3A421B-E69D-4E83-A822-9D66C0CA71FC}"),
     false,
     {{PassKind::Substitute, 0x27182818u}, {PassKind::None, 0}, {PassKind::None, 0}}},
    {MakeGUID("{D914355D-057B-4F9B-A299-B65D81400DA7}"),
     false,
     {{PassKind::Substitute, 0xC0FFEE11u}, {PassKind::Add, 0x5EED1234u}, {PassKind::None, 0}}},
    {MakeGUID("{2C8EB130-7746-4534-AA76-DCDE00532B0B}"),
     false,
     {{PassKind::Shuffle, 0xA5A5F00Fu}, {PassKind::Substitute, 0x13579BDFu}, {PassKind::None, 0}}},
    {MakeGUID("{6FE7E5CC-9033-4EE0-A194-E0FC257643D0}"),
     false,
     {{PassKind::Xor, 0x2468ACE0u}, {PassKind::Shuffle, 0x0F1E2D3Cu}, {PassKind::Add, 0x4B5A6978u}}},
    {MakeGUID("{337EA9FB-BF95-41B4-8FE1-594B3F9E067E}"),
     false,
     {{PassKind::Add, 0xDEADBEA7u}, {PassKind::None, 0}, {PassKind::None, 0}}},
    {MakeGUID("{EC69E2EF-AADC-4E26-9714-6E1EB686FDD8}"),
     false,
     {{PassKind::Substitute, 0x600DCAFEu}, {PassKind::Xor, 0x87654321u}, {PassKind::Shuffle, 0x0DDBA11u}}},
};
#endif

// The key material is rebuilt from the seeds with a small generator of our own, so it does
// not depend on the runtime's rand.
class KeyGenerator {
public:
    explicit KeyGenerator(uint32_t seed) : state_(seed ^ 0xA3C59AC3u) {}
    uint32_t Next() {
        state_ += 0x9E3779B9u;
        uint32_t z = state_;
        z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
        z = (z ^ (z >> 13)) * 0xC2B2AE35u;
        return z ^ (z >> 16);
    }

private:
    uint32_t state_;
};

template <size_t N>
std::array<uint8_t, N> MakePermutation(uint32_t seed, size_t count = N) {
    std::array<uint8_t, N> p{};
    for (size_t i = 0; i < count; ++i) p[i] = static_cast<uint8_t>(i);
    KeyGenerator gen(seed);
    for (size_t i = count; i > 1; --i) std::swap(p[i - 1], p[gen.Next() % i]);
    return p;
}

class Pass {
public:
    Pass(PassKind kind, uint32_t seed) : kind_(kind), seed_(seed) {
        KeyGenerator gen(seed);
        for (auto& k : key_) k = static_cast<uint8_t>(gen.Next() >> 24);
        for (size_t i = 0; i < 512; ++i) addKey_[i] = key_[(i + seed) & 255];
        if (kind == PassKind::Substitute) {
            sbox_ = MakePermutation<256>(seed);
            for (int i = 0; i < 256; ++i) inverse_[sbox_[i]] = static_cast<uint8_t>(i);
            // Reading is the hot direction: two bytes per look-up.
            inverse2_.reset(new uint16_t[65536]);
            for (uint32_t v = 0; v < 65536; ++v)
                inverse2_[v] = static_cast<uint16_t>(inverse_[v & 255] | inverse_[v >> 8] << 8);
        } else if (kind == PassKind::Shuffle) {
            for (size_t n = 1; n <= kGroup; ++n) {
                order_[n] = MakePermutation<kGroup>(seed + static_cast<uint32_t>(n), n);
                for (size_t j = 0; j < n; ++j) back_[n][order_[n][j]] = static_cast<uint8_t>(j);
            }
        }
    }

    // One byte at a time, as the passes are defined: the model of the range forms below.
    void Forward(uint8_t* p, size_t n) const {
        switch (kind_) {
        case PassKind::Xor:
            for (size_t i = 0; i < n; ++i) p[i] ^= key_[i & 255] ^ static_cast<uint8_t>(i >> 8);
            break;
        case PassKind::Add:
            for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(p[i] + key_[(i + seed_) & 255]);
            break;
        case PassKind::Substitute:
            for (size_t i = 0; i < n; ++i) p[i] = sbox_[p[i]];
            break;
        case PassKind::Shuffle:
            Permute(p, n, order_);
            break;
        case PassKind::None:
            break;
        }
    }

    void Backward(uint8_t* p, size_t n) const {
        switch (kind_) {
        case PassKind::Xor:
            Forward(p, n);
            break;
        case PassKind::Add:
            for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(p[i] - key_[(i + seed_) & 255]);
            break;
        case PassKind::Substitute:
            for (size_t i = 0; i < n; ++i) p[i] = inverse_[p[i]];
            break;
        case PassKind::Shuffle:
            Permute(p, n, back_);
            break;
        case PassKind::None:
            break;
        }
    }

    // The pass over bytes [from, to) of a block of blockSize bytes, in place, 16 bytes at a
    // time; q holds just those bytes (q[0] is the block's byte at from). from is a multiple
    // of 16, to a multiple of 16 or the block's end, so that shuffled groups stay whole.
    void ForwardRange(uint8_t* q, size_t from, size_t to, size_t blockSize) const {
        Range(q, from, to, blockSize, true);
    }
    void BackwardRange(uint8_t* q, size_t from, size_t to, size_t blockSize) const {
        Range(q, from, to, blockSize, false);
    }

private:
    static constexpr size_t kGroup = 16;
    using Orders = std::array<std::array<uint8_t, kGroup>, kGroup + 1>;

    void Range(uint8_t* q, size_t from, size_t to, size_t blockSize, bool forward) const {
        switch (kind_) {
        case PassKind::Xor:
            XorRange(q, from, to);
            break;
        case PassKind::Add:
            AddRange(q, from, to, forward);
            break;
        case PassKind::Substitute:
            // Places do not matter to a substitution.
            if (forward)
                SubstituteRange(q, 0, to - from, sbox_.data());
            else
                SubstitutePairs(q, 0, to - from, inverse2_.get(), inverse_.data());
            break;
        case PassKind::Shuffle:
            ShuffleRange(q, from, to, blockSize, forward ? order_ : back_);
            break;
        case PassKind::None:
            break;
        }
    }

    // q holds the block's bytes [from, to): the block's byte i is q[i - from].
    void XorRange(uint8_t* q, size_t from, size_t to) const {
        size_t i = from;
#if GEAR_SECURE_SHUFFLE_BYTES
        if (HasByteTable()) i = KeyBlocks(q, i, to, key_.data(), true, true);
#endif
#if defined(__SSE2__)
        for (; i + 16 <= to; i += 16) {
            const __m128i k = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key_.data() + (i & 255))),
                                            _mm_set1_epi8(static_cast<char>(i >> 8)));
            auto* at = reinterpret_cast<__m128i*>(q + (i - from));
            _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), k));
        }
#endif
        for (; i < to; ++i) q[i - from] ^= key_[i & 255] ^ static_cast<uint8_t>(i >> 8);
    }

    void AddRange(uint8_t* q, size_t from, size_t to, bool forward) const {
        size_t i = from;
#if GEAR_SECURE_SHUFFLE_BYTES
        if (HasByteTable()) i = KeyBlocks(q, i, to, addKey_.data(), false, forward);
#endif
#if defined(__SSE2__)
        for (; i + 16 <= to; i += 16) {
            const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(addKey_.data() + (i & 255)));
            auto* at = reinterpret_cast<__m128i*>(q + (i - from));
            const __m128i v = _mm_loadu_si128(at);
            _mm_storeu_si128(at, forward ? _mm_add_epi8(v, k) : _mm_sub_epi8(v, k));
        }
#endif
        for (; i < to; ++i) {
            uint8_t& b = q[i - from];
            b = static_cast<uint8_t>(forward ? b + addKey_[i & 255] : b - addKey_[i & 255]);
        }
    }

    static void SubstituteRange(uint8_t* p, size_t from, size_t to, const uint8_t* table) {
        size_t i = from;
#if GEAR_SECURE_SHUFFLE_BYTES
        if (HasByteTable()) i = SubstituteBlocks(p, from, to, table);
#endif
        // Eight look-ups before eight stores: no store can change a later look-up's table.
        for (; i + 8 <= to; i += 8) {
            uint8_t* q = p + i;
            const uint8_t c0 = table[q[0]], c1 = table[q[1]], c2 = table[q[2]], c3 = table[q[3]];
            const uint8_t c4 = table[q[4]], c5 = table[q[5]], c6 = table[q[6]], c7 = table[q[7]];
            q[0] = c0, q[1] = c1, q[2] = c2, q[3] = c3, q[4] = c4, q[5] = c5, q[6] = c6, q[7] = c7;
        }
        for (; i < to; ++i) p[i] = table[p[i]];
    }

    static void SubstitutePairs(uint8_t* p, size_t from, size_t to, const uint16_t* pairs, const uint8_t* table) {
        size_t i = from;
#if GEAR_SECURE_SHUFFLE_BYTES
        if (HasByteTable()) i = SubstituteBlocks(p, from, to, table);
#endif
        for (; i + 8 <= to; i += 8) {
            uint16_t v[4];
            std::memcpy(v, p + i, 8);
            const uint16_t r[4] = {pairs[v[0]], pairs[v[1]], pairs[v[2]], pairs[v[3]]};
            std::memcpy(p + i, r, 8);
        }
        for (; i < to; ++i) p[i] = table[p[i]];
    }

    static void ShuffleRange(uint8_t* q, size_t from, size_t to, size_t blockSize, const Orders& orders) {
        size_t at = from;
#if GEAR_SECURE_SHUFFLE_BYTES
        if (HasWideShuffle())
            at = from + ShuffleWideGroups(q, to - from, orders[kGroup].data());
        else if (HasByteShuffle())
            at = from + ShuffleWholeGroups(q, to - from, orders[kGroup].data());
#endif
        for (; at < to; at += kGroup) {
            const size_t len = std::min(kGroup, blockSize - at);
            const auto& order = orders[len];
            uint8_t group[kGroup];
            uint8_t* g = q + (at - from);
            std::memcpy(group, g, len);
            for (size_t j = 0; j < len; ++j) g[j] = group[order[j]];
        }
    }

#if GEAR_SECURE_SHUFFLE_BYTES
    static bool HasByteShuffle() {
        static const bool has = __builtin_cpu_supports("ssse3");
        return has;
    }
    static bool HasWideShuffle() {
        static const bool has = __builtin_cpu_supports("avx512bw");
        return has;
    }
    // Four groups of 16 at a time (the byte shuffle stays inside each 16-byte lane), then
    // the whole groups left; returns how far it went.
    __attribute__((target("avx512f,avx512bw"))) static size_t ShuffleWideGroups(uint8_t* q, size_t n,
                                                                                 const uint8_t* order) {
        uint8_t lanes[4 * kGroup];
        for (size_t k = 0; k < 4; ++k) std::memcpy(lanes + k * kGroup, order, kGroup);
        const __m512i mask = _mm512_loadu_si512(lanes);
        const __m128i one = _mm_loadu_si128(reinterpret_cast<const __m128i*>(order));
        size_t at = 0;
        for (; at + 4 * kGroup <= n; at += 4 * kGroup)
            _mm512_storeu_si512(q + at, _mm512_shuffle_epi8(_mm512_loadu_si512(q + at), mask));
        for (; at + kGroup <= n; at += kGroup) {
            auto* g = reinterpret_cast<__m128i*>(q + at);
            _mm_storeu_si128(g, _mm_shuffle_epi8(_mm_loadu_si128(g), one));
        }
        return at;
    }
    // Whole groups of 16 of the n bytes at q in one byte shuffle each; returns how far it went.
    __attribute__((target("ssse3"))) static size_t ShuffleWholeGroups(uint8_t* q, size_t n, const uint8_t* order) {
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(order));
        size_t at = 0;
        for (; at + kGroup <= n; at += kGroup) {
            auto* g = reinterpret_cast<__m128i*>(q + at);
            _mm_storeu_si128(g, _mm_shuffle_epi8(_mm_loadu_si128(g), mask));
        }
        return at;
    }
#endif

#if GEAR_SECURE_SHUFFLE_BYTES
    // The key passes 64 bytes at a time from the first multiple of 64 (the 16-byte steps
    // before it are left to the caller): such a block never crosses a multiple of 256, so
    // its key bytes lie side by side in the table and i >> 8 is the same for all of them.
    // xor: byte ^= key[i mod 256] ^ (i >> 8); else byte += or -= key[i mod 256].
    // q holds the block's bytes from `from` on.
    __attribute__((target("avx512f,avx512bw"))) static size_t KeyBlocks(uint8_t* q, size_t from, size_t to,
                                                                         const uint8_t* key, bool xorPass,
                                                                         bool forward) {
        if (from % 64 != 0) return from;
        size_t i = from;
        for (; i + 64 <= to; i += 64) {
            uint8_t* p = q + (i - from);
            const __m512i k = _mm512_loadu_si512(key + (i & 255));
            const __m512i v = _mm512_loadu_si512(p);
            __m512i r;
            if (xorPass)
                r = _mm512_xor_si512(v, _mm512_xor_si512(k, _mm512_set1_epi8(static_cast<char>(i >> 8))));
            else
                r = forward ? _mm512_add_epi8(v, k) : _mm512_sub_epi8(v, k);
            _mm512_storeu_si512(p, r);
        }
        return i;
    }
    static bool HasByteTable() {
        static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
        return has;
    }
    // 64 bytes at a time through the whole 256-byte table: two 128-byte look-ups, the
    // byte's top bit choosing between them; returns where it stopped.
    __attribute__((target("avx512f,avx512bw,avx512vbmi"))) static size_t SubstituteBlocks(uint8_t* p, size_t from,
                                                                                           size_t to,
                                                                                           const uint8_t* table) {
        const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
        const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
        size_t i = from;
        for (; i + 64 <= to; i += 64) {
            const __m512i v = _mm512_loadu_si512(p + i);
            const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
            const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
            _mm512_storeu_si512(p + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
        }
        return i;
    }
#endif

    // out[j] = in[order[j]] in every group; the tail uses the order made for its length.
    static void Permute(uint8_t* p, size_t n, const Orders& orders) {
        uint8_t group[kGroup];
        for (size_t at = 0; at < n; at += kGroup) {
            size_t len = n - at < kGroup ? n - at : kGroup;
            const auto& order = orders[len];
            std::memcpy(group, p + at, len);
            for (size_t j = 0; j < len; ++j) p[at + j] = group[order[j]];
        }
    }

    PassKind kind_;
    uint32_t seed_;
    std::array<uint8_t, 256> key_{};
    std::array<uint8_t, 512> addKey_{};  // key_[(i + seed) & 255] at i, twice round
    std::array<uint8_t, 256> sbox_{};
    std::array<uint8_t, 256> inverse_{};
    std::shared_ptr<uint16_t[]> inverse2_;  // inverse_ of both bytes of a little-endian pair
    Orders order_{};
    Orders back_{};
};

class GearSecurePasses final : public GearUnknownImpl<IGSecure>, public GearSecureRange {
public:
    explicit GearSecurePasses(const TransformSpec& spec) : spec_(spec) {}

    HRESULT Encode(IGBuffer* in, IGBuffer** out) override {
        const std::vector<Pass>& passes = Passes();
        return Run(in, out, [&passes](uint8_t* p, size_t n) {
            if (g_bytePasses) {
                for (const Pass& pass : passes) pass.Forward(p, n);
                return;
            }
            Pieces(0, n, [&](size_t from, size_t to) {
                for (const Pass& pass : passes) pass.ForwardRange(p + from, from, to, n);
            });
        });
    }
    HRESULT Decode(IGBuffer* in, IGBuffer** out) override {
        const std::vector<Pass>& passes = Passes();
        return Run(in, out, [this, &passes](uint8_t* p, size_t n) {
            if (g_bytePasses) {
                for (auto it = passes.rbegin(); it != passes.rend(); ++it) it->Backward(p, n);
                return;
            }
            DecodeRange(p, 0, uint32_t(n), uint32_t(n));
        });
    }
    void DecodeRange(uint8_t* block, uint32_t from, uint32_t to, uint32_t blockSize) override {
        DecodeBytes(block + from, from, to, blockSize);
    }
    void DecodeBytes(uint8_t* bytes, uint32_t from, uint32_t to, uint32_t blockSize) override {
        const std::vector<Pass>& passes = Passes();
        if (g_bytePasses) {
            // The model undoes a whole block; the range is then taken from it. Every pass
            // keeps to its place or its group of 16, so the rest of the block may be anything.
            std::vector<uint8_t> whole(blockSize, 0);
            std::memcpy(whole.data() + from, bytes, to - from);
            for (auto it = passes.rbegin(); it != passes.rend(); ++it) it->Backward(whole.data(), blockSize);
            std::memcpy(bytes, whole.data() + from, to - from);
            return;
        }
        Pieces(from, to, [&](size_t a, size_t b) {
            for (auto it = passes.rbegin(); it != passes.rend(); ++it)
                it->BackwardRange(bytes + (a - from), a, b, blockSize);
        });
    }
    const GUID* GetGUID() override { return &guid_; }
    void SetGUID(const GUID* guid) override { guid_ = guid ? *guid : GUID{}; }

private:
    template <class Apply>
    static HRESULT Run(IGBuffer* in, IGBuffer** out, Apply apply) {
        if (!in || !out) return E_FAIL;
        uint32_t size = in->GetSize();
        if (size > 0 && !in->GetData()) return E_FAIL;
        auto* result = new GearBuffer();
        result->AddRef();
        result->Alloc(size);
        if (size > 0) {
            auto* p = static_cast<uint8_t*>(result->GetData());
            std::memcpy(p, in->GetData(), size);
            apply(p, size);
        }
        *out = result;
        return S_OK;
    }

    // Every pass runs over a piece that stays in the first-level cache before the next piece.
    template <class Each>
    static void Pieces(size_t from, size_t to, Each each) {
        constexpr size_t kPiece = 4096;
        for (size_t at = from; at < to; at += kPiece) each(at, std::min(to, at + kPiece));
    }

    // Made when the transform is first used: a file uses one or two of the table's, and the
    // tables of all of them would take several frames' time before the game's first picture.
    const std::vector<Pass>& Passes() {
        std::call_once(made_, [this] {
            for (const PassSpec& p : spec_.passes)
                if (p.kind != PassKind::None) passes_.emplace_back(p.kind, p.seed);
        });
        return passes_;
    }

    const TransformSpec spec_;
    std::once_flag made_;
    std::vector<Pass> passes_;
    GUID guid_{};
};

}  // namespace

void GearSecureUseBytePasses(bool on) { g_bytePasses = on; }

GearSecureMng::GearSecureMng() {
    GearSrand(plat::CurrentClock().NowMs());
    for (const TransformSpec& spec : kKeyTable) {
        ref_ptr<IGSecure> secure(new GearSecurePasses(spec));
        Register(&spec.guid, secure.Get(), spec.primary);
    }
}

GearSecureMng::~GearSecureMng() = default;

namespace {
const GUID* Pick(const std::vector<GearGUID>& list) {
    if (list.empty()) return nullptr;
    return &list[static_cast<size_t>(GearRand()) % list.size()].Get();
}
}  // namespace

const GUID* GearSecureMng::PickPrimaryGUID() { return Pick(primary_); }
const GUID* GearSecureMng::PickSecondaryGUID() { return Pick(secondary_); }

HRESULT GearSecureMng::GetSecure(const GUID* guid, IGSecure** out) {
    if (!guid || !out) return E_FAIL;
    // A plain find: looking up a foreign GUID must not grow the table.
    auto it = secures_.find(GearGUID(*guid));
    if (it == secures_.end() || !it->second) return E_FAIL;
    IGSecure* secure = it->second.Get();
    secure->AddRef();
    *out = secure;
    return S_OK;
}

HRESULT GearSecureMng::Register(const GUID* guid, IGSecure* secure, bool primary) {
    if (!guid) return E_FAIL;
    if (secure) secure->SetGUID(guid);
    (primary ? primary_ : secondary_).emplace_back(*guid);
    secures_[GearGUID(*guid)] = ref_ptr<IGSecure>(secure);
    return S_OK;
}

int GearSecureMng::GetCount() { return static_cast<int>(secondary_.size() + primary_.size()); }

const GUID* GearSecureMng::GetGUID(int index) {
    if (index < 0) return nullptr;
    auto i = static_cast<size_t>(index);
    if (i < secondary_.size()) return &secondary_[i].Get();
    i -= secondary_.size();
    if (i < primary_.size()) return &primary_[i].Get();
    return nullptr;
}

ref_ptr<IGSecureMng> GearGetSecureMng() {
    ref_ptr<IGSecureMng> mng;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    if (!registry || FAILED(registry->CreateInstance(CLSID_GearSecureMng, mng.ReceiveUnknown()))) return {};
    return mng;
}

namespace {
ref_ptr<IGBuffer> Adopt(IGBuffer* raw) {
    ref_ptr<IGBuffer> held(raw);
    raw->Release();  // the transform's own reference now lives in held
    return held;
}
}  // namespace

ref_ptr<IGBuffer> GearSecureEncode(IGSecure* secure, IGBuffer* in) {
    IGBuffer* raw = nullptr;
    if (!secure || FAILED(secure->Encode(in, &raw)) || !raw) return {};
    return Adopt(raw);
}

ref_ptr<IGBuffer> GearSecureDecode(IGSecure* secure, IGBuffer* in) {
    IGBuffer* raw = nullptr;
    if (!secure || FAILED(secure->Decode(in, &raw)) || !raw) return {};
    return Adopt(raw);
}
