// Entry reads that read and decode only the pieces of a block they touch, and the key
// store's 16-byte passes against the passes one byte at a time.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/archive/archive.h"
#include "engine/archive/secure_mng.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/mem_stream.h"
#include "tests/support/files.h"
#include "tests/support/registry_scope.h"
#include "tests/support/stream_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gear_test::BufferBytes;

class ArchivePieces : public gear_test::RegistryTest {
protected:
    void TearDown() override {
        GearSecureUseBytePasses(false);
        GearArchiveUsePlainReads(false);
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
                // The same bytes taken apart from their block, with and without the model.
                for (bool model : {false, true}) {
                    GearSecureUseBytePasses(model);
                    Bytes apart(modelEnc.begin() + a, modelEnc.begin() + b);
                    range->DecodeBytes(apart.data(), a, b, uint32_t(n));
                    GearSecureUseBytePasses(false);
                    ASSERT_TRUE(std::equal(apart.begin(), apart.end(), data.begin() + a))
                        << "transform " << i << " size " << n << " range " << a << ".." << b << " model " << model;
                }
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

// Long reads go straight to the reader's buffer, others through the block cache: every
// kind of read, from every kind of source, gives what the plain form gives (each read
// through the cache, blocks read with a seek and seek-back and decoded whole) and the
// entry's own bytes, and leaves positions alike.
TEST_F(ArchivePieces, FastReadsAnswerAsThePlainForm) {
    constexpr uint32_t kBlock = 131072;
    // The last block ends inside a group of 16.
    const Bytes data = Random(3 * kBlock + 5000 + 8, 21);
    const uint32_t size = uint32_t(data.size());
    Bytes archive;
    {
        ref_ptr<IGStream> out(new GearMemStream());
        ref_ptr<GearArchive2> w(new GearArchive2());
        ASSERT_EQ(w->Create(out.Get()), S_OK);
        ASSERT_EQ(w->AddData("big", data.data(), size), S_OK);
        ASSERT_EQ(w->Finish(), S_OK);
        archive = gear_test::ReadWhole(out.Get());
    }
    Bytes outer;  // the same archive as an entry of another
    {
        ref_ptr<IGStream> out(new GearMemStream());
        ref_ptr<GearArchive2> w(new GearArchive2());
        ASSERT_EQ(w->Create(out.Get()), S_OK);
        ASSERT_EQ(w->AddData("inner.arc", archive.data(), uint32_t(archive.size())), S_OK);
        ASSERT_EQ(w->Finish(), S_OK);
        outer = gear_test::ReadWhole(out.Get());
    }
    gear_test::TempFolder folder;
    gear_test::WriteFile(folder / "a.arc", archive);

    struct Op {
        uint32_t at, want;
    };
    std::vector<Op> ops = {
        {0, 0},                          // nothing
        {size, 100},                     // at the very end
        {size - 5, 100},                 // across the end
        {size + 100, 10},                // past the end (the seek is clamped)
        {kBlock - 7, 14},                // a short read across a block edge
        {0, kBlock},                     // a whole block
        {16, 4096},                      // on the groups
        {kBlock - 4096 - 3, 8192 + 6},   // off the groups, across an edge
        {5000, 10},                      // caches a piece ...
        {4096, 8192},                    // ... that a long read partly covers
        {4100, 4000},                    // ... and one that lies wholly in it
        {100, 100000},                   // long, off the groups at both ends
        {3 * kBlock - 50, 5058 + 50},    // into the last block up to its ragged end
        {0, size},                       // everything
        {7, size},                       // everything but the start, asked too much
    };
    std::mt19937 rng(22);
    for (int i = 0; i < 300; ++i) {
        const uint32_t kinds[] = {uint32_t(rng() % 20), 4096 + uint32_t(rng() % 41) - 20, 60000 + uint32_t(rng() % 80000),
                                  uint32_t(rng() % 300000)};
        ops.push_back({uint32_t(rng() % (size + 10)), kinds[rng() % 4]});
    }

    struct Result {
        uint32_t got, tell, sourceTell;
        Bytes bytes;
        bool operator==(const Result&) const = default;
    };
    // Opens the entry afresh on a source of the kind and runs every read.
    auto run = [&](int kind, bool plain) {
        GearArchiveUsePlainReads(plain);
        ref_ptr<IGStream> source;
        ref_ptr<GearArchive2> host;  // the outer archive, for the nested source
        if (kind == 0) {
            ref_ptr<GearFileStream> file(new GearFileStream());
            EXPECT_TRUE(file->Open((folder / "a.arc").string().c_str(), "rb"));
            source = ref_ptr<IGStream>(file.Get());
        } else if (kind == 1) {
            source = ref_ptr<IGStream>(new GearMemStream(archive.data(), uint32_t(archive.size())));
        } else {
            ref_ptr<IGStream> outerFile(new GearMemStream(outer.data(), uint32_t(outer.size())));
            host = ref_ptr<GearArchive2>(new GearArchive2());
            EXPECT_EQ(host->Open(outerFile.Get()), S_OK);
            IGStream* raw = nullptr;
            EXPECT_EQ(host->OpenStream("inner.arc", &raw), S_OK);
            source = ref_ptr<IGStream>(raw);
            raw->Release();
        }
        ref_ptr<GearArchive2> a(new GearArchive2());
        EXPECT_EQ(a->Open(source.Get()), S_OK);
        IGStream* raw = nullptr;
        EXPECT_EQ(a->OpenStream("big", &raw), S_OK);
        ref_ptr<IGStream> s(raw);
        raw->Release();
        std::vector<Result> results;
        Bytes buf;
        for (const Op& op : ops) {
            source->Seek(33);
            s->Seek(op.at);
            buf.assign(op.want, 0xEE);
            const uint32_t got = s->Read(buf.data(), op.want);
            buf.resize(got);
            results.push_back({got, s->Tell(), source->Tell(), buf});
            EXPECT_LE(static_cast<GearArchiveStream2*>(s.Get())->CachedBlockIndices().size(), 3u);
        }
        GearArchiveUsePlainReads(false);
        return results;
    };
    for (int kind = 0; kind < 3; ++kind) {
        const std::vector<Result> plain = run(kind, true), fast = run(kind, false);
        ASSERT_EQ(plain.size(), ops.size());
        ASSERT_EQ(fast.size(), ops.size());
        for (size_t i = 0; i < ops.size(); ++i) {
            ASSERT_EQ(fast[i], plain[i]) << "source " << kind << " read " << i;
            const uint32_t at = std::min(ops[i].at, size);
            ASSERT_EQ(fast[i].got, std::min(ops[i].want, size - at)) << "source " << kind << " read " << i;
            ASSERT_TRUE(std::equal(fast[i].bytes.begin(), fast[i].bytes.end(), data.begin() + at))
                << "source " << kind << " read " << i;
            ASSERT_EQ(fast[i].sourceTell, 33u);
        }
    }
}

}  // namespace
