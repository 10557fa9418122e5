/*
 * Tests GearSealStream, which holds content (100 zero bytes when new) and saves it as a header
 * followed by a compressed body that Load checks before taking it. Holding and Sealed build a
 * sealed image from chosen content, and WithHeaderWord and Loads alter such an image and reload it
 * into a stream that held other bytes. The tests cover round trips across sizes and a header fixed
 * for known content once the engine's random numbers are seeded. They also cover how far Load
 * reads its input, the refusal of damaged images, and files saved through a temporary file with
 * write-back on Close or destruction.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/base/random.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/seal_stream.h"
#include "tests/support/files.h"
#include "tests/support/stream_bytes.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The same n and seed always give the same bytes, so a failing size can be run again.
Bytes RandomBytes(size_t n, uint32_t seed) {
    Bytes v(n);
    std::mt19937 rng(seed);
    for (auto& b : v) b = static_cast<uint8_t>(rng() % 7);  // compressible, not trivial
    return v;
}

using gear_test::ReadFileBytes;
using gear_test::ReadWhole;
using gear_test::TempFolder;

// A sealed stream whose content is exactly `content`.
ref_ptr<GearSealStream> Holding(const Bytes& content) {
    ref_ptr<GearSealStream> s(new GearSealStream);
    // A new stream holds 100 zeros, and Clear empties it so the stream holds exactly `content`
    // with nothing left past its end.
    s->Clear();
    s->Write(content.data(), static_cast<uint32_t>(content.size()));
    return s;
}

// The sealed image of `content`.
Bytes Sealed(const Bytes& content) {
    ref_ptr<GearMemStream> out(new GearMemStream);
    // The stream made by Holding is released at the end of this statement, after Save has written
    // into out.
    Holding(content)->Save(out.Get());
    return ReadWhole(out.Get());
}

TEST(SealStream, NewStreamHoldsOneHundredZeros) {
    ref_ptr<GearSealStream> s(new GearSealStream);
    EXPECT_EQ(s->GetSize(), 100u);
    EXPECT_EQ(s->Tell(), 0u);
    EXPECT_EQ(ReadWhole(s.Get()), Bytes(100, 0));
}

TEST(SealStream, RoundTripsOfManySizes) {
    // The sizes straddle the 100 bytes a new stream holds (99, 100, 101) and go up to 70,000, and
    // each size seeds its own content.
    for (size_t n : {1u, 2u, 10u, 99u, 100u, 101u, 5000u, 70000u}) {
        Bytes content = RandomBytes(n, static_cast<uint32_t>(n));
        Bytes sealed = Sealed(content);
        // Even one byte of content gives more than the header alone, and the image starts with
        // kMagic.
        ASSERT_GT(sealed.size(), GearSealStream::kHeaderSize) << n;
        EXPECT_TRUE(std::equal(GearSealStream::kMagic.begin(), GearSealStream::kMagic.end(), sealed.begin()));

        ref_ptr<GearMemStream> in(new GearMemStream(sealed.data(), static_cast<uint32_t>(sealed.size())));
        ref_ptr<GearSealStream> back(new GearSealStream);
        ASSERT_TRUE(back->Load(in.Get())) << n;
        // Load rewinds the loaded stream to 0 but leaves the input just past the image, which here
        // is its end.
        EXPECT_EQ(back->Tell(), 0u);
        EXPECT_EQ(in->Tell(), sealed.size());
        // Short contents come back padded with zeros to 100 bytes.
        Bytes expect = content;
        // For example, n = 10 comes back as its ten bytes followed by 90 zeros, while n = 101 or
        // more comes back as it is.
        if (expect.size() < 100) expect.resize(100, 0);
        EXPECT_EQ(ReadWhole(back.Get()), expect) << n;
    }
}

// Files already saved rely on this header: 70,000 bytes of i % 7 with the random numbers
// seeded 2026 (checksum 0x0088AB6D, random 0x19FE, size 0x00011170), written down once.
TEST(SealStream, TheHeaderOfAKnownContentIsTheSameBytesAsEver) {
    Bytes content(70000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i % 7);
    // Seeds the engine's random numbers so the header word taken from them is the same on every
    // run, and the comparison below can hold.
    GearSrand(2026);
    const Bytes sealed = Sealed(content);
    const Bytes header = {0x47, 0x53, 0x4C, 0x1A, 0x11, 0xAB, 0x19, 0x00, 0x00, 0x88, 0x00, 0x01, 0x70, 0x6D, 0x00, 0xFE};
    ASSERT_GT(sealed.size(), header.size());
    // Only the first 16 bytes are compared, so the body's bytes are not pinned here.
    EXPECT_EQ(Bytes(sealed.begin(), sealed.begin() + 16), header);
}

TEST(SealStream, EmptyContentSavesNothing) {
    ref_ptr<GearSealStream> s(new GearSealStream);
    s->Clear();
    ref_ptr<GearMemStream> out(new GearMemStream);
    // Save answers the number of bytes it wrote, and with no content it writes no header either.
    EXPECT_EQ(s->Save(out.Get()), 0u);
    EXPECT_EQ(out->GetSize(), 0u);
}

TEST(SealStream, LoadLeavesTheInputRightAfterTheBlock) {
    Bytes sealed = Sealed(RandomBytes(5000, 2));
    ref_ptr<GearMemStream> in(new GearMemStream);
    in->Write("lead", 4);
    in->Write(sealed.data(), static_cast<uint32_t>(sealed.size()));
    in->Write("tail", 4);
    // The image sits between 4 bytes on each side, and Load starts at offset 4, where the image
    // begins.
    in->Seek(4);
    ref_ptr<GearSealStream> s(new GearSealStream);
    ASSERT_TRUE(s->Load(in.Get()));
    // After Load the input points at the first byte of "tail", so a caller can go on reading what
    // follows the block.
    EXPECT_EQ(in->Tell(), 4 + sealed.size());
    char tail[4];
    in->Read(tail, 4);
    EXPECT_EQ(std::string(tail, 4), "tail");
}

// A sealed block followed by a great deal more (a huge or sparse file) is read only as
// far as its body can reach, not to the end.
TEST(SealStream, LoadReadsNoFurtherThanTheBodyCanReach) {
    // Counts the bytes each Read asks for, whatever it returns, so the test can bound how much
    // Load requests.
    struct Counting : GearMemStream {
        uint32_t Read(void* buffer, uint32_t length) override {
            asked += length;
            return GearMemStream::Read(buffer, length);
        }
        uint64_t asked = 0;
    };
    const Bytes content = RandomBytes(5000, 3);
    const Bytes sealed = Sealed(content);
    ref_ptr<Counting> in(new Counting);
    in->Write(sealed.data(), static_cast<uint32_t>(sealed.size()));
    // 8 MiB of zeros after the image stand in for a large file.
    const Bytes tail(8u << 20, 0);
    in->Write(tail.data(), static_cast<uint32_t>(tail.size()));
    in->Seek(0);
    ref_ptr<GearSealStream> s(new GearSealStream);
    ASSERT_TRUE(s->Load(in.Get()));
    EXPECT_EQ(in->Tell(), sealed.size());
    // For 5000 bytes of content the bound is 5000 / 8 * 9 + 64 = 5689 bytes, far below the 8 MiB
    // that follow.
    EXPECT_LE(in->asked, content.size() / 8 * 9 + 64);
    EXPECT_EQ(ReadWhole(s.Get()), content);
}

// Sealed bytes with a word of the header (offset 4, 8 or 12) changed through the exchange.
Bytes WithHeaderWord(Bytes sealed, int at, uint32_t v) {
    auto exchange = [&] {
        // Swaps each listed pair of header bytes in turn.
        for (const auto& pair : GearSealStream::kExchangedBytes) std::swap(sealed[pair[0]], sealed[pair[1]]);
    };
    exchange();
    // The word is written low byte first between the two exchanges, so v = 4999 (0x1387) at 12
    // writes 87 13 00 00.
    for (int i = 0; i < 4; ++i) sealed[at + i] = static_cast<uint8_t>(v >> (8 * i));
    exchange();
    return sealed;
}

bool Loads(const Bytes& sealed, ref_ptr<GearSealStream>& s) {
    ref_ptr<GearMemStream> in(new GearMemStream(sealed.data(), static_cast<uint32_t>(sealed.size())));
    s = ref_ptr<GearSealStream>(new GearSealStream);
    // Content written before Load lets the test see that a refused load drops it and falls back to
    // 100 zeros.
    s->Write("junk", 4);
    return s->Load(in.Get());
}

TEST(SealStream, DamageIsRefusedAndLeavesOneHundredZeros) {
    Bytes content(5000);
    std::mt19937 rng(3);
    // Full-range bytes give few matches, and rng keeps running to pick the random damage further
    // down.
    for (auto& b : content) b = static_cast<uint8_t>(rng());  // few matches: mostly literals
    const Bytes sealed = Sealed(content);
    const uint32_t checksum = GearSealStream::Checksum(content.data(), 5000);

    Bytes literal = sealed;
    literal[17] ^= 0x10;  // the first token after the first flag byte
    Bytes magic = sealed;
    magic[0] ^= 0xFF;  // not checked
    // Each entry alters one thing: a header word, the first body token, or the image's length
    // (header only, one byte short of a header, or the last byte cut).
    const std::vector<std::pair<const char*, Bytes>> damaged = {
        {"checksum", WithHeaderWord(sealed, 4, checksum + 1)},
        {"size smaller", WithHeaderWord(sealed, 12, 4999)},
        {"size larger", WithHeaderWord(sealed, 12, 5001)},
        {"size huge", WithHeaderWord(sealed, 12, 0xFFFFFFF0u)},
        {"size zero", WithHeaderWord(sealed, 12, 0)},
        {"literal", literal},
        {"no body", Bytes(sealed.begin(), sealed.begin() + 16)},
        {"short header", Bytes(sealed.begin(), sealed.begin() + 15)},
        {"cut body", Bytes(sealed.begin(), sealed.end() - 1)},
    };
    ref_ptr<GearSealStream> s;
    for (const auto& [what, bytes] : damaged) {
        EXPECT_FALSE(Loads(bytes, s)) << what;
        // A refused load leaves the stream like a new one, with 100 zeros at position 0 and not
        // the "junk" that Loads wrote.
        EXPECT_EQ(ReadWhole(s.Get()), Bytes(100, 0)) << what;
        EXPECT_EQ(s->Tell(), 0u) << what;
    }
    ASSERT_TRUE(Loads(magic, s));
    EXPECT_EQ(ReadWhole(s.Get()), content);
    ASSERT_TRUE(Loads(WithHeaderWord(sealed, 8, 12345), s));  // the random value: not checked

    // Random damage anywhere: loads stay within their bytes (ASan watches) and most are refused.
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        Bytes bad = sealed;
        // Flips body bytes only, from offset 16 on, with a mask from 1 to 255 so every try really
        // changes a byte.
        bad[16 + rng() % (bad.size() - 16)] ^= static_cast<uint8_t>(1 + rng() % 255);
        if (!Loads(bad, s)) ++refused;
    }
    // At least 251 of the 300 tries must be refused, and the rest may load.
    EXPECT_GT(refused, 250);
}

TEST(SealStream, OneChangedContentByteFailsTheChecksum) {
    // Re-seal the content with one byte changed, but keep the original header.
    Bytes content = RandomBytes(1000, 4);
    Bytes sealed = Sealed(content);
    Bytes changed = content;
    changed[500] ^= 0x40;
    Bytes other = Sealed(changed);
    // Keeps the original image's first 16 bytes with the changed image's body: the size matches
    // and the body is valid, but the stored checksum belongs to the old content.
    Bytes mixed(sealed.begin(), sealed.begin() + 16);
    mixed.insert(mixed.end(), other.begin() + 16, other.end());
    ref_ptr<GearMemStream> in(new GearMemStream(mixed.data(), static_cast<uint32_t>(mixed.size())));
    ref_ptr<GearSealStream> s(new GearSealStream);
    EXPECT_FALSE(s->Load(in.Get()));
}

TEST(SealStream, FilesOpenSaveAndWriteBack) {
    TempFolder dir;
    const std::string path = (dir / "global.sav").string();

    ref_ptr<GearSealStream> s(new GearSealStream);
    // Opening a missing file with true fails and makes no file.
    EXPECT_FALSE(s->Open(path.c_str(), true));
    EXPECT_FALSE(fs::exists(path));

    // Writable Open of a missing file: Close creates it from the present content.
    EXPECT_TRUE(s->Open(path.c_str(), false));
    s->Seek(0);
    s->Write("hello", 5);
    EXPECT_TRUE(s->Close());
    ASSERT_TRUE(fs::exists(path));
    // No path + ".tmp" file is left beside the saved one.
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    ref_ptr<GearSealStream> back(new GearSealStream);
    ASSERT_TRUE(back->Open(path.c_str(), true));
    Bytes expect(100, 0);
    // "hello" goes over the first 5 of the 100 zeros, and the other 95 stay zero.
    std::copy_n("hello", 5, expect.begin());
    EXPECT_EQ(ReadWhole(back.Get()), expect);

    // Destruction writes back too; SaveFile replaces the file whole.
    {
        ref_ptr<GearSealStream> w(new GearSealStream);
        ASSERT_TRUE(w->Open(path.c_str(), false));
        w->Seek(0);
        w->Write("HELLO", 5);
    }
    ASSERT_TRUE(back->Open(path.c_str(), true));
    std::copy_n("HELLO", 5, expect.begin());
    EXPECT_EQ(ReadWhole(back.Get()), expect);

    Bytes content = RandomBytes(5000, 6);
    uint32_t written = Holding(content)->SaveFile(path.c_str());
    // SaveFile answers the bytes it wrote, which equal the file's size on disk.
    EXPECT_EQ(written, fs::file_size(path));
    ASSERT_TRUE(back->Open(path.c_str(), true));
    EXPECT_EQ(ReadWhole(back.Get()), content);
}

TEST(SealStream, AFailedSaveLeavesTheOldFileWhole) {
    TempFolder dir;
    const std::string path = (dir / "global.sav").string();
    ASSERT_GT(Holding(RandomBytes(3000, 7))->SaveFile(path.c_str()), 0u);
    const Bytes before = ReadFileBytes(path);

    // A full disk: the file size limit stops the temporary file part way.
    struct rlimit old;
    // A 64-byte limit on file size stops the 200,000-byte image part way, and ignoring SIGXFSZ
    // makes the write fail instead of ending the process.
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 64;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    uint32_t written = Holding(RandomBytes(200000, 8))->SaveFile(path.c_str());
    // The limit and the handler are put back right after the save, before any check can stop the
    // test with them still set.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // A failed save answers 0, leaves the earlier file byte for byte and removes its temporary
    // file.
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // Nothing to save: the old file stays.
    ref_ptr<GearSealStream> empty(new GearSealStream);
    empty->Clear();
    // SaveFile with empty content answers 0 and does not touch the old file.
    EXPECT_EQ(empty->SaveFile(path.c_str()), 0u);
    EXPECT_EQ(ReadFileBytes(path), before);

    // A folder that does not exist.
    EXPECT_EQ(Holding(RandomBytes(10, 9))->SaveFile((dir / "no/such/file").string().c_str()), 0u);
}

TEST(SealStream, SaveCancelsAPendingWriteBack) {
    TempFolder dir;
    const std::string path = (dir / "never.sav").string();
    {
        ref_ptr<GearSealStream> s(new GearSealStream);
        ASSERT_TRUE(s->Open(path.c_str(), false));
        ref_ptr<GearMemStream> out(new GearMemStream);
        // Saving to another stream cancels the write-back that Open with false set up, so the
        // destruction at the end of the scope makes no file.
        EXPECT_GT(s->Save(out.Get()), 0u);
    }
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
