/*
 * Checks the second archive format end to end. Archives are built in memory with GearArchive2,
 * then taken apart by hand: the header is decoded with the header GUID, and the index through the
 * four GUIDs the header holds. This checks the layout, and entries are also read back through
 * their streams. Rewrite and WithIndexImage re-encode an edited header or index image, which feeds
 * the reader older versions and damaged files. The tests cover path case rules, the block cache,
 * shared-source positions, refusal of damaged archives and entries, and the writer's call order:
 * Create or SaveFile, then adds, then one Finish.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/archive/archive.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/mem_stream.h"
#include "tests/support/files.h"
#include "tests/support/registry_scope.h"
#include "tests/support/stream_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using Archive = gear_test::RegistryTest;
using gear_test::BufferBytes;
using gear_test::ReadWhole;

// Deterministic bytes from a 32-bit linear congruential step, keeping the top byte of each state.
// The same seed always gives the same data, so expected entry contents never need storing.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    return b;
}

// A memory stream holding b, rewound so Open starts at the header. An empty b skips Write and
// leaves an empty stream.
ref_ptr<IGStream> MemOf(const Bytes& b) {
    ref_ptr<IGStream> s(new GearMemStream());
    if (!b.empty()) s->Write(b.data(), static_cast<uint32_t>(b.size()));
    s->Seek(0);
    return s;
}

// Reads a little-endian 32-bit field at byte at. The top byte is widened before its shift, because
// a byte of 0x80 or more shifted by 24 as int would overflow.
uint32_t U32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
// Writes v low byte first into the four bytes at at; b must already be long enough.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
GUID GuidAt(const uint8_t* p) {
    GUID g;
    std::memcpy(&g, p, 16);  // little-endian host, as the format
    return g;
}

// Looks up the transform registered for guid. An unknown GUID gives an empty pointer instead of
// failing the test.
ref_ptr<IGSecure> Transform(const GUID& guid) {
    IGSecure* raw = nullptr;
    if (FAILED(GearGetSecureMng()->GetSecure(&guid, &raw))) return {};
    ref_ptr<IGSecure> s(raw);
    raw->Release();
    return s;
}

// Runs all n bytes through the transform for guid in one call, encoding or decoding, and returns a
// plain copy of the result.
Bytes Transcode(const GUID& guid, const uint8_t* p, size_t n, bool decode) {
    ref_ptr<IGBuffer> in(new GearBuffer());
    in->Alloc(static_cast<uint32_t>(n));
    if (n) std::memcpy(in->GetData(), p, n);
    ref_ptr<IGSecure> t = Transform(guid);
    ref_ptr<IGBuffer> out = decode ? GearSecureDecode(t.Get(), in.Get()) : GearSecureEncode(t.Get(), in.Get());
    return BufferBytes(out.Get());
}

ref_ptr<GearArchive2> NewArchive() { return ref_ptr<GearArchive2>(new GearArchive2()); }

struct Entry {
    std::string path;
    Bytes data;
};

// Writes the entries in order to a fresh memory archive and returns its bytes. Failures are
// reported but do not stop the test.
Bytes Build(const std::vector<Entry>& entries) {
    ref_ptr<IGStream> out(new GearMemStream());
    ref_ptr<GearArchive2> a = NewArchive();
    EXPECT_EQ(a->Create(out.Get()), S_OK);
    for (const Entry& e : entries)
        EXPECT_EQ(a->AddData(e.path.c_str(), e.data.data(), static_cast<uint32_t>(e.data.size())), S_OK);
    EXPECT_EQ(a->Finish(), S_OK);
    return ReadWhole(out.Get());
}

// Decoded header and index tree of a written archive.
struct Parts {
    Bytes header;
    ref_ptr<IGCDBNode> index;
};

// Decodes the fixed-size header, then the index image at the offset and size stored at header
// bytes 84 and 88. The four GUIDs at bytes 20, 36, 52 and 68 are undone last to first, the reverse
// of the order Rewrite encodes with.
Parts Parse(const Bytes& archive) {
    Parts p;
    p.header = Transcode(kGearArchiveHeaderGUID, archive.data(), kGearArchiveHeaderSize, true);
    uint32_t off = U32(p.header, 84), size = U32(p.header, 88);
    Bytes index(archive.begin() + off, archive.begin() + off + size);
    for (int k = 3; k >= 0; --k) index = Transcode(GuidAt(&p.header[20 + 16 * k]), index.data(), index.size(), true);
    p.index = ref_ptr<IGCDBNode>(new GearCDBNode());
    ref_ptr<IGStream> image = MemOf(index);
    // A positive result from Load is taken as a successful parse.
    EXPECT_GT(p.index->Load(image.Get()), 0);
    return p;
}

// The archive with its header text replaced and its index edited and written anew.
Bytes Rewrite(const Bytes& archive, const char* text, const std::function<void(Parts&)>& edit) {
    // The data region, meaning everything before the old index, is kept byte for byte; only the
    // index and header change.
    Parts p = Parse(archive);
    edit(p);
    IGBuffer* raw = nullptr;
    p.index->SaveToBuffer(&raw);
    Bytes index = BufferBytes(raw);
    raw->Release();
    // Re-encodes with GUID 0 first, mirroring Parse's last-to-first decoding.
    for (int k = 0; k < 4; ++k) index = Transcode(GuidAt(&p.header[20 + 16 * k]), index.data(), index.size(), false);
    Bytes out(archive.begin(), archive.begin() + U32(p.header, 84));
    // The new index starts where the old one did, because out ends there. Its size may change with
    // the edit, so the word at 88 is rewritten.
    PutU32(p.header, 84, static_cast<uint32_t>(out.size()));
    PutU32(p.header, 88, static_cast<uint32_t>(index.size()));
    out.insert(out.end(), index.begin(), index.end());
    // Replaces the 18-byte format text, for example to present the archive as 2.0 or 2.2; the two
    // bytes after it keep their written values.
    std::memcpy(p.header.data(), text, 18);
    Bytes header = Transcode(kGearArchiveHeaderGUID, p.header.data(), p.header.size(), false);
    // The re-encoded header overwrites the start of out, taking the place of the original encoded
    // header.
    std::copy(header.begin(), header.end(), out.begin());
    return out;
}

// The archive with the bytes of its decoded index image changed in place.
Bytes WithIndexImage(const Bytes& archive, const std::function<void(Bytes&)>& damage) {
    // Follows the same decoding path as Parse, but damages raw image bytes rather than the tree,
    // so it can express breakage the tree cannot. The result goes back at the old offset, so
    // damage must not change the image's length.
    Bytes header = Transcode(kGearArchiveHeaderGUID, archive.data(), kGearArchiveHeaderSize, true);
    uint32_t off = U32(header, 84), size = U32(header, 88);
    Bytes index(archive.begin() + off, archive.begin() + off + size);
    for (int k = 3; k >= 0; --k) index = Transcode(GuidAt(&header[20 + 16 * k]), index.data(), index.size(), true);
    damage(index);
    for (int k = 0; k < 4; ++k) index = Transcode(GuidAt(&header[20 + 16 * k]), index.data(), index.size(), false);
    Bytes out = archive;
    std::copy(index.begin(), index.end(), out.begin() + off);
    return out;
}

// Returns an empty pointer when OpenStream fails, so tests can assert on the pointer's truth.
ref_ptr<IGStream> OpenEntry(IGArchive* a, const char* path) {
    IGStream* raw = nullptr;
    if (FAILED(a->OpenStream(path, &raw))) return {};
    ref_ptr<IGStream> s(raw);
    raw->Release();
    return s;
}

const Bytes kText = {'h', 'e', 'l', 'l', 'o', ',', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e', '\n'};
const Bytes kSmall = Pattern(5000, 7);
// kBig spans three 131072-byte blocks, the last one 37856 bytes long; kSmall fits inside one
// block.
const Bytes kBig = Pattern(300000, 11);

// c is an empty entry added just before big.bin, so its record shows where an empty entry points.
std::vector<Entry> Sample() { return {{"a.txt", kText}, {"data/b.bin", kSmall}, {"c", {}}, {"big.bin", kBig}}; }

TEST_F(Archive, RegistryMakesTheReader) {
    ref_ptr<IUnknown> made;
    // The registry builds the reader from its class id alone.
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearArchive2, made.ReceiveUnknown()), S_OK);
    EXPECT_NE(dynamic_cast<GearArchive2*>(made.Get()), nullptr);
}

TEST_F(Archive, FileLayoutFollowsTheFormat) {
    Bytes file = Build(Sample());
    Parts p = Parse(file);
    // The header opens with 18 bytes of format text, followed by two zero bytes.
    EXPECT_EQ(std::string(p.header.begin(), p.header.begin() + 18), "GearArchiveData2.1");
    EXPECT_EQ(p.header[18], 0);
    EXPECT_EQ(p.header[19], 0);
    // The index is the last thing in the file, and it ends exactly at the file's end.
    EXPECT_EQ(U32(p.header, 84) + U32(p.header, 88), file.size());
    // Entry data follows the 92-byte header with no gaps, in the order the entries were added.
    EXPECT_EQ(U32(p.header, 84), 92u + kText.size() + kSmall.size() + kBig.size());

    // The 300,000-byte entry: three blocks, each encoded with the block GUID of its index.
    IGCDBData* item = p.index->FindData("BIG.BIN");
    // Index keys are upper-cased paths.
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->GetType(), GEAR_CDB_TYPE_BINARY);
    auto* bin = static_cast<IGCDBDataBinary*>(item);
    // A file entry is a 76-byte binary record: a zero word, the size, the data offset, then four
    // 16-byte block GUIDs from byte 12.
    ASSERT_EQ(bin->GetSize(), 76);
    Bytes record(static_cast<uint8_t*>(bin->GetDataPtr()), static_cast<uint8_t*>(bin->GetDataPtr()) + 76);
    EXPECT_EQ(U32(record, 0), 0u);
    EXPECT_EQ(U32(record, 4), 300000u);
    const uint32_t offset = U32(record, 8);
    EXPECT_EQ(offset, 92u + kText.size() + kSmall.size());
    // 300000 = 2 × 131072 + 37856, so the last block is short, and only three GUID slots are
    // checked.
    const size_t blocks[] = {131072, 131072, 37856};
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        // Each block decodes on its own with its own GUID, without the blocks before it.
        Bytes plain = Transcode(GuidAt(&record[12 + 16 * i]), &file[offset + at], blocks[i], true);
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), kBig.begin() + static_cast<long>(at))) << "block " << i;
        at += blocks[i];
    }
    // The empty entry has no data and zero GUIDs.
    auto* empty = static_cast<IGCDBDataBinary*>(p.index->FindData("C"));
    ASSERT_NE(empty, nullptr);
    Bytes zero(76, 0);
    PutU32(zero, 8, offset);  // an empty entry sits where the next one starts
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(empty->GetDataPtr()), static_cast<uint8_t*>(empty->GetDataPtr()) + 76),
              zero);
}

TEST_F(Archive, EntriesReadBackWholeInPiecesAndWithSeeks) {
    ref_ptr<IGStream> file = MemOf(Build(Sample()));
    ref_ptr<GearArchive2> a = NewArchive();
    ASSERT_EQ(a->Open(file.Get()), S_OK);

    // Lookups here ignore case and accept a leading slash and backslashes.
    for (const char* path : {"A.TXT", "a.txt", "/a.txt"}) {
        ref_ptr<IGStream> s = OpenEntry(a.Get(), path);
        ASSERT_TRUE(s) << path;
        EXPECT_EQ(ReadWhole(s.Get()), kText);
    }
    for (const char* path : {"data\\b.bin", "DATA/B.BIN"}) {
        ref_ptr<IGStream> s = OpenEntry(a.Get(), path);
        ASSERT_TRUE(s) << path;
        EXPECT_EQ(ReadWhole(s.Get()), kSmall);
    }
    ref_ptr<IGStream> c = OpenEntry(a.Get(), "c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetSize(), 0u);
    uint8_t byte = 0;
    EXPECT_EQ(c->Read(&byte, 1), 0u);

    ref_ptr<IGStream> big = OpenEntry(a.Get(), "big.bin");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->GetSize(), 300000u);
    EXPECT_EQ(ReadWhole(big.Get()), kBig);
    // These piece sizes make reads end mid-block and cross block edges on either side of 131072.
    for (uint32_t piece : {1000u, 997u, 131071u, 131073u}) {
        big->Seek(0);
        Bytes got;
        Bytes buf(piece);
        while (uint32_t n = big->Read(buf.data(), piece)) got.insert(got.end(), buf.begin(), buf.begin() + n);
        EXPECT_EQ(got, kBig) << piece;
        EXPECT_EQ(big->Tell(), 300000u);
    }
    // Seeks across block edges, and past the end (clamped).
    for (uint32_t pos : {131071u, 262143u, 5u, 299990u, 131072u, 200000u}) {
        EXPECT_EQ(big->Seek(pos), 0);
        Bytes buf(3001);
        uint32_t n = big->Read(buf.data(), 3001);
        ASSERT_EQ(n, std::min<uint32_t>(3001, 300000 - pos));
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, kBig.begin() + pos)) << pos;
        EXPECT_EQ(big->Tell(), pos + n);
    }
    // A seek past the end stops at the size, 300000, and reads there return nothing. Write on an
    // entry returns 0.
    big->Seek(400000);
    EXPECT_EQ(big->Tell(), 300000u);
    uint8_t tail[10];
    EXPECT_EQ(big->Read(tail, 10), 0u);
    EXPECT_EQ(big->Write("x", 1), 0u);
}

TEST_F(Archive, ReadsLeaveTheSharedSourceWhereItWas) {
    ref_ptr<IGStream> file = MemOf(Build(Sample()));
    ref_ptr<GearArchive2> a = NewArchive();
    ASSERT_EQ(a->Open(file.Get()), S_OK);
    ref_ptr<IGStream> big = OpenEntry(a.Get(), "big.bin");
    ref_ptr<IGStream> small = OpenEntry(a.Get(), "data/b.bin");
    // The source is moved to an arbitrary position, to show that entry reads put it back rather
    // than leaving it at a data offset.
    file->Seek(1234);
    Bytes x(70000), y(1000);
    // Interleaved reads of two entries over one source.
    for (int i = 0; i < 4; ++i) {
        big->Read(x.data(), 70000);
        small->Read(y.data(), 1000);
        EXPECT_EQ(file->Tell(), 1234u);
    }
    // After four rounds big has read 4 × 70000 bytes, so x holds bytes 210000 to 279999; small's
    // last read covered 3000 to 3999.
    EXPECT_TRUE(std::equal(y.begin(), y.end(), kSmall.begin() + 3000));
    EXPECT_TRUE(std::equal(x.begin(), x.end(), kBig.begin() + 210000));
    // The entry outlives the archive object.
    a.Release();
    big->Seek(0);
    EXPECT_EQ(ReadWhole(big.Get()), kBig);
}

TEST_F(Archive, BackwardReadKeepsThreeBlocks) {
    // Six blocks: five full ones and one of 10 bytes, read from last to first.
    const Bytes data = Pattern(5 * 131072 + 10, 3);
    ref_ptr<IGStream> file = MemOf(Build({{"five", data}}));
    ref_ptr<GearArchive2> a = NewArchive();
    ASSERT_EQ(a->Open(file.Get()), S_OK);
    ref_ptr<IGStream> s = OpenEntry(a.Get(), "five");
    auto* entry = static_cast<GearArchiveStream2*>(s.Get());
    Bytes buf(100);
    for (int i = 5; i >= 0; --i) {
        s->Seek(static_cast<uint32_t>(i) * 131072);
        ASSERT_EQ(s->Read(buf.data(), 10), 10u);
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 10, data.begin() + i * 131072));
        EXPECT_LE(entry->CachedBlockIndices().size(), 3u);
    }
    // The cache lists the most recently used block first and keeps at most three. After reading
    // blocks 5 down to 0, only 0, 1 and 2 remain, in that order.
    EXPECT_EQ(entry->CachedBlockIndices(), (std::list<uint32_t>{0, 1, 2}));
    s->Seek(131072 * 2);
    s->Read(buf.data(), 1);
    // A hit moves its block to the front without evicting anything, so {0,1,2} becomes {2,0,1}.
    EXPECT_EQ(entry->CachedBlockIndices(), (std::list<uint32_t>{2, 0, 1}));
}

TEST_F(Archive, IndexCarriesTheVersion) {
    ref_ptr<IGStream> file = MemOf(Build(Sample()));
    ref_ptr<GearArchive2> a = NewArchive();
    IGCDBNode* raw = nullptr;
    // Before Open there is no index to hand out.
    EXPECT_EQ(a->GetIndex(&raw), E_FAIL);
    ASSERT_EQ(a->Open(file.Get()), S_OK);
    ASSERT_EQ(a->GetIndex(&raw), S_OK);
    ref_ptr<IGCDBNode> index(raw);
    raw->Release();
    ASSERT_NE(index->FindString(kGearArchiveVersionItem), nullptr);
    EXPECT_STREQ(index->FindString(kGearArchiveVersionItem)->GetValue(), "2.1");
}

TEST_F(Archive, Version20MatchesCaseExactly) {
    // Every block and record is kept, but the file is marked as version 2.0 and a.txt is stored in
    // its own case.
    Bytes v20 = Rewrite(Build(Sample()), "GearArchiveData2.0", [](Parts& p) {
        // Store a.txt in its own case, as an older writer did.
        auto* upper = static_cast<IGCDBDataBinary*>(p.index->FindData("A.TXT"));
        p.index->CreateBinary("a.txt")->SetData(upper->GetDataPtr(), upper->GetSize());
        p.index->RemoveData("A.TXT");
    });
    ref_ptr<IGStream> file = MemOf(v20);
    ref_ptr<GearArchive2> a = NewArchive();
    ASSERT_EQ(a->Open(file.Get()), S_OK);
    ref_ptr<IGStream> s = OpenEntry(a.Get(), "a.txt");
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadWhole(s.Get()), kText);
    // In 2.0 archives lookups are exact. The stored case is found and any other is not, so big.bin
    // is only reachable by its upper-cased key.
    EXPECT_FALSE(OpenEntry(a.Get(), "A.TXT"));
    EXPECT_FALSE(OpenEntry(a.Get(), "big.bin"));
    EXPECT_TRUE(OpenEntry(a.Get(), "BIG.BIN"));
    IGCDBNode* raw = nullptr;
    ASSERT_EQ(a->GetIndex(&raw), S_OK);
    // The version item reports the version from the header text.
    EXPECT_STREQ(raw->FindString(kGearArchiveVersionItem)->GetValue(), "2.0");
    raw->Release();
}

TEST_F(Archive, DoubleByteSecondByteIsNotUpperCased) {
    // 0x82 0x61 is one character whose second byte is the code of 'a'.
    const std::string stored = "pic/\x82\x61x.png";
    ref_ptr<IGStream> file = MemOf(Build({{stored, kText}}));
    // Upper-casing skips the byte after the lead byte 0x82, so 0x61 survives while the following x
    // becomes X.
    EXPECT_EQ(GearArchiveUpperPath(stored.c_str()), "PIC/\x82\x61X.PNG");
    Parts p = Parse(ReadWhole(file.Get()));
    EXPECT_NE(p.index->FindData("PIC/\x82\x61X.PNG"), nullptr);
    file->Seek(0);
    ref_ptr<GearArchive2> a = NewArchive();
    ASSERT_EQ(a->Open(file.Get()), S_OK);
    EXPECT_TRUE(OpenEntry(a.Get(), stored.c_str()));
    // Lookup upper-cases the asked path the same way, so a path whose second byte was upper-cased
    // to 0x41 names no entry.
    EXPECT_FALSE(OpenEntry(a.Get(), "PIC/\x82\x41X.PNG"));
}

TEST_F(Archive, DamagedArchivesFailToOpen) {
    const Bytes good = Build(Sample());
    struct Case {
        const char* what;
        std::function<Bytes()> make;
    };
    // 91 bytes is one short of the 92-byte header, and dropping the last byte cuts the index.
    // Header bytes 36 to 51 hold the second index GUID. The image cases change its first byte, or
    // the words at 8, 12 and 16 of the second 24-byte record after a 16-byte start.
    const Case cases[] = {
        {"empty", [] { return Bytes(); }},
        {"short header", [&] { return Bytes(good.begin(), good.begin() + 91); }},
        {"index cut off", [&] { return Bytes(good.begin(), good.end() - 1); }},
        {"foreign text", [&] { return Rewrite(good, "GearArchiveData2.2", [](Parts&) {}); }},
        {"unknown index GUID",
         [&] {
             Bytes b = good;
             Bytes h = Transcode(kGearArchiveHeaderGUID, b.data(), 92, true);
             h[36 + 3] ^= 0x5A;  // index GUID 1
             Bytes e = Transcode(kGearArchiveHeaderGUID, h.data(), 92, false);
             std::copy(e.begin(), e.end(), b.begin());
             return b;
         }},
        {"index size past the end",
         [&] {
             Bytes b = good;
             Bytes h = Transcode(kGearArchiveHeaderGUID, b.data(), 92, true);
             // 0xFFFFFFF0 puts the index's end far past the file.
             PutU32(h, 88, 0xFFFFFFF0u);
             Bytes e = Transcode(kGearArchiveHeaderGUID, h.data(), 92, false);
             std::copy(e.begin(), e.end(), b.begin());
             return b;
         }},
        {"index magic damaged", [&] { return WithIndexImage(good, [](Bytes& image) { image[0] = 'X'; }); }},
        {"index type code unknown",
         [&] { return WithIndexImage(good, [](Bytes& image) { PutU32(image, 16 + 24 * 1 + 12, 77); }); }},
        {"index parent out of range",
         [&] { return WithIndexImage(good, [](Bytes& image) { PutU32(image, 16 + 24 * 1 + 8, 1000); }); }},
        {"index value past its area",
         [&] { return WithIndexImage(good, [](Bytes& image) { PutU32(image, 16 + 24 * 1 + 16, 0x7FFFFFF0u); }); }},
    };
    for (const Case& c : cases) {
        ref_ptr<IGStream> file = MemOf(c.make());
        ref_ptr<GearArchive2> a = NewArchive();
        // A failed Open leaves nothing behind: GetIndex and every entry lookup fail as well.
        EXPECT_EQ(a->Open(file.Get()), E_FAIL) << c.what;
        IGCDBNode* raw = nullptr;
        EXPECT_EQ(a->GetIndex(&raw), E_FAIL) << c.what;
        EXPECT_FALSE(OpenEntry(a.Get(), "a.txt")) << c.what;
    }
}

TEST_F(Archive, AnOversizedIndexIsRefusedBeforeItIsRead) {
    // A sparse file as long as the 2 GiB index its header claims: the size alone refuses it.
    Bytes header = Transcode(kGearArchiveHeaderGUID, Build(Sample()).data(), kGearArchiveHeaderSize, true);
    // The header places the index right after itself and claims 0x80000000 bytes. The file is
    // stretched sparsely to exactly that length, so a check against the file's length alone would
    // pass.
    const uint32_t claimed = 0x80000000u;
    PutU32(header, 84, kGearArchiveHeaderSize);
    PutU32(header, 88, claimed);
    gear_test::TempFolder dir;
    const auto path = dir / "sparse.arc";
    gear_test::WriteFile(path, Transcode(kGearArchiveHeaderGUID, header.data(), header.size(), false));
    std::filesystem::resize_file(path, uint64_t{kGearArchiveHeaderSize} + claimed);

    ref_ptr<GearFileStream> file(new GearFileStream());
    ASSERT_TRUE(file->Open(path.c_str(), "rb"));
    ref_ptr<GearArchive2> a = NewArchive();
    EXPECT_EQ(a->Open(file.Get()), E_FAIL);
    // The position still at the header's end shows Open refused on the claimed size before reading
    // the index.
    EXPECT_EQ(file->Tell(), kGearArchiveHeaderSize);  // not one byte of the index was read
}

TEST_F(Archive, DamagedEntriesAreRefusedOrReadShort) {
    const Bytes good = Build(Sample());
    // Adds four bad records to an otherwise intact archive: one points outside the file, one names
    // an unknown block GUID, one is cut to 40 of 76 bytes, and one is not binary.
    Bytes bad = Rewrite(good, "GearArchiveData2.1", [](Parts& p) {
        auto record = [&](const char* path) {
            auto* b = static_cast<IGCDBDataBinary*>(p.index->FindData(path));
            return Bytes(static_cast<uint8_t*>(b->GetDataPtr()), static_cast<uint8_t*>(b->GetDataPtr()) + 76);
        };
        Bytes big = record("BIG.BIN");
        Bytes outside = big;
        PutU32(outside, 8, 0xFFFFFF00u);
        p.index->CreateBinary("OUTSIDE")->SetData(outside.data(), 76);
        Bytes foreign = big;
        // 12 + 16 is the start of the second GUID slot.
        foreign[12 + 16 + 5] ^= 0x33;  // block GUID 1 unknown: the second block cannot be decoded
        p.index->CreateBinary("FOREIGN")->SetData(foreign.data(), 76);
        p.index->CreateBinary("SHORT")->SetData(big.data(), 40);
        p.index->CreateLong("NUMBER")->SetValue(5);
    });
    ref_ptr<IGStream> file = MemOf(bad);
    ref_ptr<GearArchive2> a = NewArchive();
    ASSERT_EQ(a->Open(file.Get()), S_OK);
    EXPECT_FALSE(OpenEntry(a.Get(), "outside"));
    EXPECT_FALSE(OpenEntry(a.Get(), "short"));
    EXPECT_FALSE(OpenEntry(a.Get(), "number"));
    // data is only a folder prefix of data/b.bin, not an entry.
    EXPECT_FALSE(OpenEntry(a.Get(), "data"));
    EXPECT_FALSE(OpenEntry(a.Get(), "missing"));

    ref_ptr<IGStream> foreign = OpenEntry(a.Get(), "foreign");
    ASSERT_TRUE(foreign);
    Bytes buf(300000);
    // A block that cannot be decoded ends the read at its start: only block 0's 131072 bytes come
    // back, and the next read gives 0. Seeking to 262144 lands in block 2, which decodes.
    EXPECT_EQ(foreign->Read(buf.data(), 300000), 131072u);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 131072, kBig.begin()));
    EXPECT_EQ(foreign->Read(buf.data(), 10), 0u);
    foreign->Seek(262144);
    EXPECT_EQ(foreign->Read(buf.data(), 100), 100u);  // block 2 is readable again
}

TEST_F(Archive, WriterNeedsCreateAndWritesFiles) {
    ref_ptr<GearArchive2> a = NewArchive();
    // Before Create or SaveFile the writer has no output, so each of these fails; an empty path
    // fails too.
    EXPECT_EQ(a->AddData("x", "y", 1), E_FAIL);
    EXPECT_EQ(a->Finish(), E_FAIL);
    EXPECT_EQ(a->Reserved(), E_FAIL);
    EXPECT_EQ(a->SaveFile(""), E_FAIL);

    gear_test::TempFolder dir;
    const std::string path = (dir / "out.arc").string();
    // SaveFile with a path starts writing to that file, in place of Create.
    ASSERT_EQ(a->SaveFile(path.c_str()), S_OK);
    // AddStream takes the rest of the source from its position and puts the source back.
    ref_ptr<IGStream> source = MemOf(kSmall);
    source->Seek(1000);
    // A length of 0 takes the rest of the source, here the 4000 bytes from position 1000.
    ASSERT_EQ(a->AddStream("tail.bin", source.Get(), 0), S_OK);
    EXPECT_EQ(source->Tell(), 1000u);
    // A later record under the same path wins.
    ASSERT_EQ(a->AddData("A.txt", kSmall.data(), 10), S_OK);
    ASSERT_EQ(a->AddData("a.txt", kText.data(), static_cast<uint32_t>(kText.size())), S_OK);
    ASSERT_EQ(a->Finish(), S_OK);
    // Finish succeeds once; the writer refuses a second Finish.
    EXPECT_EQ(a->Finish(), E_FAIL);

    ref_ptr<GearFileStream> file(new GearFileStream());
    ASSERT_TRUE(file->Open(path.c_str(), "rb"));
    ref_ptr<GearArchive2> b = NewArchive();
    ASSERT_EQ(b->Open(file.Get()), S_OK);
    EXPECT_EQ(ReadWhole(OpenEntry(b.Get(), "tail.bin").Get()), Bytes(kSmall.begin() + 1000, kSmall.end()));
    EXPECT_EQ(ReadWhole(OpenEntry(b.Get(), "a.txt").Get()), kText);
}

}  // namespace
