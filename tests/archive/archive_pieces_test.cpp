// Entry reads that read and decode only the pieces of a block they touch, and the key
// store's 16-byte passes against the passes one byte at a time.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/archive/archive.h"
#include "engine/archive/secure_mng.h"
#include "engine/stream/mem_stream.h"
#include "tests/support/registry_scope.h"
#include "tests/support/stream_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gear_test::BufferBytes;

class ArchivePieces : public gear_test::RegistryTest {
protected:
    void TearDown() override {
        GearSecureUseBytePasses(false);
        gear_test::RegistryTest::TearDown();
    }
};

Bytes Random(size_t n, uint32_t seed) {
    Bytes b(n);
    std::mt19937 rng(seed);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

Bytes Transcode(IGSecure* t, const Bytes& in, bool decode) {
    ref_ptr<IGBuffer> buf(new GearBuffer());
    buf->Alloc(static_cast<uint32_t>(in.size()));
    if (!in.empty()) std::memcpy(buf->GetData(), in.data(), in.size());
    return BufferBytes((decode ? GearSecureDecode(t, buf.Get()) : GearSecureEncode(t, buf.Get())).Get());
}

// Every transform of the store: whole blocks of sizes around the 16-byte groups and the
// 256-byte key period, and ranges of a block at every kind of boundary.
TEST_F(ArchivePieces, PassesMatchTheByteModel) {
    ref_ptr<IGSecureMng> mng = GearGetSecureMng();
    ASSERT_TRUE(mng);
    const size_t sizes[] = {0, 1, 15, 16, 17, 31, 255, 256, 257, 4095, 4096, 4097, 37856, 131072};
    for (int i = 0; i < mng->GetCount(); ++i) {
        ref_ptr<IGSecure> t;
        ASSERT_EQ(mng->GetSecure(mng->GetGUID(i), reinterpret_cast<IGSecure**>(t.Receive())), S_OK);
        auto* range = dynamic_cast<GearSecureRange*>(t.Get());
        ASSERT_NE(range, nullptr);
        for (size_t n : sizes) {
            const Bytes data = Random(n, uint32_t(n * 31 + i));
            GearSecureUseBytePasses(true);
            const Bytes modelEnc = Transcode(t.Get(), data, false), modelDec = Transcode(t.Get(), data, true);
            GearSecureUseBytePasses(false);
            ASSERT_EQ(Transcode(t.Get(), data, false), modelEnc) << "transform " << i << " size " << n;
            ASSERT_EQ(Transcode(t.Get(), data, true), modelDec) << "transform " << i << " size " << n;
            if (n == 0) continue;
            // Ranges from a multiple of 16 to a multiple of 16 or the end.
            std::mt19937 rng(uint32_t(n + i));
            for (int r = 0; r < 12; ++r) {
                const uint32_t groups = uint32_t((n + 15) / 16);
                uint32_t a = uint32_t(rng() % groups) * 16, b = uint32_t(rng() % (groups + 1)) * 16;
                if (r == 0) a = 0, b = uint32_t(n);
                b = std::min<uint32_t>(std::max(a + 16, b), uint32_t(n));
                Bytes block = modelEnc;
                range->DecodeRange(block.data(), a, b, uint32_t(n));
                ASSERT_TRUE(std::equal(block.begin() + a, block.begin() + b, data.begin() + a))
                    << "transform " << i << " size " << n << " range " << a << ".." << b;
                ASSERT_TRUE(std::equal(block.begin(), block.begin() + a, modelEnc.begin()));
                ASSERT_TRUE(std::equal(block.begin() + b, block.end(), modelEnc.begin() + b));
            }
        }
    }
}

// Reads of every size at offsets on and beside piece and block boundaries, in any order,
// give the entry's bytes; the source stream's own position is left alone.
TEST_F(ArchivePieces, ReadsAnywhereGiveTheEntrysBytes) {
    const Bytes data = Random(3 * 131072 + 5000, 9);
    ref_ptr<IGStream> file(new GearMemStream());
    {
        ref_ptr<GearArchive2> w(new GearArchive2());
        ASSERT_EQ(w->Create(file.Get()), S_OK);
        ASSERT_EQ(w->AddData("big", data.data(), uint32_t(data.size())), S_OK);
        ASSERT_EQ(w->Finish(), S_OK);
    }
    file->Seek(0);
    ref_ptr<GearArchive2> a(new GearArchive2());
    ASSERT_EQ(a->Open(file.Get()), S_OK);
    IGStream* raw = nullptr;
    ASSERT_EQ(a->OpenStream("big", &raw), S_OK);
    ref_ptr<IGStream> s(raw);
    raw->Release();
    std::mt19937 rng(10);
    const uint32_t size = uint32_t(data.size());
    const uint32_t marks[] = {0, 1, 15, 16, 4095, 4096, 4097, 131071, 131072, 131073, 262144 - 8, size - 1};
    Bytes buf;
    for (int round = 0; round < 400; ++round) {
        uint32_t at = round < 48 ? marks[round % 12] + uint32_t(round / 12) * 3 : uint32_t(rng() % size);
        at = std::min(at, size);
        const uint32_t want = round % 5 == 0 ? uint32_t(rng() % 300000) : uint32_t(rng() % 9000);
        buf.assign(want, 0);
        file->Seek(77);
        s->Seek(at);
        const uint32_t got = s->Read(buf.data(), want);
        ASSERT_EQ(got, std::min(want, size - at)) << "round " << round;
        ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + got, data.begin() + at)) << "round " << round << " at " << at;
        EXPECT_EQ(s->Tell(), at + got);
        EXPECT_EQ(file->Tell(), 77u);
        EXPECT_LE(static_cast<GearArchiveStream2*>(s.Get())->CachedBlockIndices().size(), 3u);
    }
}

}  // namespace
