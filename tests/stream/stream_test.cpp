/*
 * Tests three stream pieces. For GearMemStream it checks growth in pages, zero-filled gaps, a
 * fixed-size mode over a caller's buffer and the 32-bit position limit, against a plain vector as
 * the model. For GearFileStream it checks closed-stream answers, seeks and sizes, ReadAt against a
 * second handle that does Seek then Read, and engine paths in CP932 with either separator. For
 * GearCopyStream it checks copying from the current positions in bounded chunks, using
 * StingyStream, a memory stream that takes short writes and fills up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/stream/copy_stream.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/mem_stream.h"
#include "platform/text_encoding.h"
#include "tests/support/files.h"
#include "tests/support/stream_bytes.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    // Full-range bytes, so a wrong offset or a missing zero fill shows up as a mismatch.
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

using gear_test::ReadWhole;
using gear_test::TempFolder;

TEST(MemStream, NewStreamIsEmptyAndWritesGrowInPages) {
    ref_ptr<GearMemStream> s(new GearMemStream);
    uint8_t b;
    EXPECT_EQ(s->GetSize(), 0u);
    // Reading an empty stream returns 0 bytes.
    EXPECT_EQ(s->Read(&b, 1), 0u);

    auto data = Pattern(25000, 1);
    EXPECT_EQ(s->Write(data.data(), 25000), 25000u);
    EXPECT_EQ(s->GetSize(), 25000u);
    EXPECT_EQ(s->Tell(), 25000u);
    // 25,000 bytes take three pages, and the 25,001-byte fixed stream further down takes three as
    // well.
    EXPECT_EQ(s->PageCount(), 3u);
    EXPECT_EQ(ReadWhole(s.Get()), data);
}

TEST(MemStream, GapPastTheEndReadsAsZeros) {
    ref_ptr<GearMemStream> s(new GearMemStream);
    // Seek answers 0 and may go past the end, and the write there leaves bytes 0 to 29,999 as
    // zeros.
    EXPECT_EQ(s->Seek(30000), 0);
    EXPECT_EQ(s->Write("0123456789", 10), 10u);
    EXPECT_EQ(s->GetSize(), 30010u);
    auto all = ReadWhole(s.Get());
    ASSERT_EQ(all.size(), 30010u);
    EXPECT_TRUE(std::all_of(all.begin(), all.begin() + 30000, [](uint8_t c) { return c == 0; }));
    EXPECT_EQ(std::string(all.begin() + 30000, all.end()), "0123456789");
}

TEST(MemStream, ScatteredReadsAndWritesMatchAPlainVector) {
    ref_ptr<GearMemStream> s(new GearMemStream);
    std::vector<uint8_t> model;
    std::mt19937 rng(7);
    for (int step = 0; step < 400; ++step) {
        // Positions up to 60,000 and lengths up to 25,000 reach 85,000 bytes, across several pages
        // and often past the current end.
        uint32_t at = rng() % 60000;
        uint32_t len = rng() % 25000;
        s->Seek(at);
        if (rng() % 2) {
            auto data = Pattern(len, step);
            ASSERT_EQ(s->Write(data.data(), len), len);
            // Writes past the end grow the model with zeros, just as the stream fills its gap.
            if (model.size() < at + len) model.resize(at + len);
            std::copy(data.begin(), data.end(), model.begin() + at);
        } else {
            std::vector<uint8_t> got(len);
            // A read answers 0 at or past the end and otherwise the bytes left, so at = 50,000
            // with a model of 55,000 and len 10,000 gives 5,000.
            uint32_t expect = at >= model.size() ? 0 : std::min<uint32_t>(len, model.size() - at);
            ASSERT_EQ(s->Read(got.data(), len), expect);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + expect, model.begin() + at));
            // A read moves the position only by what it returned.
            ASSERT_EQ(s->Tell(), at + expect);
        }
        ASSERT_EQ(s->GetSize(), model.size());
    }
}

TEST(MemStream, FixedSizeStreamWritesIntoTheCallersBufferAndNeverGrows) {
    std::vector<uint8_t> buffer(100, 0xEE);
    ref_ptr<GearMemStream> s(new GearMemStream(buffer.data(), 100));
    auto data = Pattern(150, 2);
    s->Seek(40);
    // From 40, only 60 of the 150 bytes fit in the 100-byte buffer, and the stream writes them
    // straight into it.
    EXPECT_EQ(s->Write(data.data(), 150), 60u);
    EXPECT_EQ(s->GetSize(), 100u);
    EXPECT_TRUE(std::equal(buffer.begin() + 40, buffer.end(), data.begin()));
    // The byte before the seek point is untouched.
    EXPECT_EQ(buffer[39], 0xEE);

    // At or past the end nothing moves.
    uint8_t b;
    EXPECT_EQ(s->Read(&b, 1), 0u);
    EXPECT_EQ(s->Tell(), 100u);
    // Seeking beyond a fixed stream is allowed, but a write there moves nothing and changes no
    // size.
    s->Seek(500);
    EXPECT_EQ(s->Write(data.data(), 1), 0u);
    EXPECT_EQ(s->Tell(), 500u);
}

TEST(MemStream, FixedSizeStreamOverSeveralPagesReadsTheCallersBytes) {
    auto data = Pattern(25001, 3);
    ref_ptr<GearMemStream> s(new GearMemStream(data.data(), 25001));
    EXPECT_EQ(s->PageCount(), 3u);
    EXPECT_EQ(ReadWhole(s.Get()), data);
}

TEST(MemStream, ClearMakesAFixedStreamGrowableAndLeavesItsBufferAlone) {
    std::vector<uint8_t> buffer(100, 0x11);
    ref_ptr<GearMemStream> s(new GearMemStream(buffer.data(), 100));
    // Clear detaches the stream from the buffer, so later writes go to its own growing pages.
    s->Clear();
    EXPECT_EQ(s->GetSize(), 0u);
    EXPECT_EQ(s->Tell(), 0u);
    auto data = Pattern(20000, 4);
    EXPECT_EQ(s->Write(data.data(), 20000), 20000u);
    EXPECT_EQ(ReadWhole(s.Get()), data);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t c) { return c == 0x11; }));
}

TEST(MemStream, WriteNeverRunsPastTheLastPosition) {
    ref_ptr<GearMemStream> s(new GearMemStream);
    // 0xFFFFFFF0 + 15 = 0xFFFFFFFF, the largest 32-bit position, so a 100-byte write stores 15
    // bytes and stops there.
    s->Seek(0xFFFFFFF0u);
    uint8_t data[100] = {1};
    EXPECT_EQ(s->Write(data, 100), 15u);
    EXPECT_EQ(s->GetSize(), 0xFFFFFFFFu);
    EXPECT_EQ(s->Tell(), 0xFFFFFFFFu);
}

TEST(FileStream, ClosedStreamAnswersZero) {
    ref_ptr<GearFileStream> f(new GearFileStream);
    // A missing folder, an empty path and a null path all fail, and the stream stays closed.
    EXPECT_FALSE(f->Open("/nonexistent-folder/x.bin", "rb"));
    EXPECT_FALSE(f->Open("", "rb"));
    EXPECT_FALSE(f->Open(nullptr, "rb"));
    EXPECT_FALSE(f->IsOpen());
    EXPECT_STREQ(f->GetPath(), "");
    uint8_t b = 0;
    EXPECT_EQ(f->Read(&b, 1), 0u);
    EXPECT_EQ(f->Write(&b, 1), 0u);
    // Seek on a closed stream answers 0.
    EXPECT_EQ(f->Seek(5), 0);
    EXPECT_EQ(f->GetSize(), 0u);
    EXPECT_EQ(f->Tell(), 0u);
}

TEST(FileStream, WritesReadsSeeksAndMeasures) {
    TempFolder dir;
    std::string path = (dir.path() / "data.bin").string();
    auto data = Pattern(5000, 5);
    {
        ref_ptr<GearFileStream> f(new GearFileStream);
        ASSERT_TRUE(f->Open(path.c_str(), "wb"));
        EXPECT_STREQ(f->GetPath(), path.c_str());
        EXPECT_EQ(f->Write(data.data(), 5000), 5000u);
        // Flush answers 0 here, and the end of the scope releases the writing handle before the
        // file is opened again.
        EXPECT_EQ(f->Flush(), 0);
    }
    ref_ptr<GearFileStream> f(new GearFileStream);
    ASSERT_TRUE(f->Open(path.c_str(), "rb"));
    // On a file stream Seek answers the new position, while the memory stream above answers 0.
    EXPECT_EQ(f->Seek(1234), 1234);
    EXPECT_EQ(f->GetSize(), 5000u);
    EXPECT_EQ(f->Tell(), 1234u);
    std::vector<uint8_t> got(10000);
    // The read from 1234 stops at the file's end: 5000 - 1234 = 3766 bytes.
    EXPECT_EQ(f->Read(got.data(), 10000), 5000u - 1234u);
    EXPECT_TRUE(std::equal(data.begin() + 1234, data.end(), got.begin()));

    // A failing Open closes the file it had.
    EXPECT_FALSE(f->Open((dir.path() / "missing").string().c_str(), "rb"));
    EXPECT_FALSE(f->IsOpen());
    EXPECT_STREQ(f->GetPath(), "");
}

// Reads at a position answer as a seek and a read would, for files read through the kept
// position and for files opened for writing too, and move nothing: the reads around them
// go on where they were.
TEST(FileStream, ReadsAtAPositionAnswerAsSeekAndReadAndMoveNothing) {
    TempFolder dir;
    const std::string path = (dir.path() / "data.bin").string();
    const auto data = Pattern(70000, 6);
    gear_test::WriteFile(dir.path() / "data.bin", data);
    const uint32_t size = uint32_t(data.size());
    struct {
        uint32_t at, want;
    } cases[] = {{0, 0}, {0, 10}, {5, 4096}, {size - 3, 10}, {size, 10}, {size + 5, 10}, {100, 70000}, {16380, 20}};
    for (const char* mode : {"rb", "r+b"}) {
        // fast answers through ReadAt, while plain opens the same file in the same mode and
        // answers through Seek and Read.
        ref_ptr<GearFileStream> fast(new GearFileStream), plain(new GearFileStream);
        ASSERT_TRUE(fast->Open(path.c_str(), mode));
        ASSERT_TRUE(plain->Open(path.c_str(), mode));
        std::mt19937 rng(3);
        uint32_t next = 0;  // where the reads around them go on
        for (int i = 0; i < 60; ++i) {
            const uint32_t at = i < 8 ? cases[i].at : uint32_t(rng() % (size + 100));
            const uint32_t want = i < 8 ? cases[i].want : uint32_t(rng() % 20000);
            // A short read fills the read-ahead; the read at a position must not disturb it.
            uint8_t before[7];
            // The 7-byte read starts at next, so next = size - 3 gives 3 and next = size gives 0.
            ASSERT_EQ(fast->Read(before, 7), std::min<uint32_t>(7, size - std::min(next, size)));
            next = fast->Tell();
            // One spare byte beyond want, filled with 0xEE, shows that neither read writes past
            // want.
            std::vector<uint8_t> a(want + 1, 0xEE), b(want + 1, 0xEE);
            const uint32_t got = fast->ReadAt(at, a.data(), want);
            plain->Seek(at);
            EXPECT_EQ(got, plain->Read(b.data(), want)) << mode << " " << at << " " << want;
            EXPECT_EQ(a, b) << mode << " " << at << " " << want;
            // For example, at = size - 3 with want 10 answers 3, and at = size or beyond answers
            // 0.
            EXPECT_EQ(got, at < size ? std::min(want, size - at) : 0u);
            // ReadAt leaves the position where the 7-byte read put it.
            EXPECT_EQ(fast->Tell(), next) << mode;
            // Once the 7-byte read reaches the end, rewind so the 5-byte read after it has data to
            // compare.
            if (next >= size) {
                fast->Seek(0);
                next = 0;
            }
            uint8_t after[5];
            const uint32_t n = fast->Read(after, 5);
            ASSERT_EQ(n, std::min<uint32_t>(5, size - next));
            // The 5 bytes after match the file at next, so ReadAt disturbed neither the position
            // nor what is read from there.
            EXPECT_TRUE(std::equal(after, after + n, data.begin() + next)) << mode;
            next += n;
        }
    }
    ref_ptr<GearFileStream> closed(new GearFileStream);
    uint8_t b = 0;
    // A closed stream's ReadAt answers 0.
    EXPECT_EQ(closed->ReadAt(0, &b, 1), 0u);
}

TEST(FileStream, EnginePathsAreShiftJisWithEitherSeparator) {
    TempFolder dir;
    // The second byte of this character is 0x5C, the same as "\".
    std::string folder = plat::Utf8ToCp932("表");
    ASSERT_EQ(folder.size(), 2u);
    ASSERT_EQ(folder[1], '\\');
    fs::create_directory(dir.path() / "表");
    // The path joins its parts with backslashes and has CP932 names, and the file must still land
    // as 表/名前.txt in the folder.
    std::string enginePath = dir.path().string() + "\\" + folder + "\\" + plat::Utf8ToCp932("名前.txt");

    ref_ptr<GearFileStream> f(new GearFileStream);
    ASSERT_TRUE(f->Open(enginePath.c_str(), "wb"));
    // GetPath gives back the path as it was passed.
    EXPECT_EQ(f->GetPath(), enginePath);
    EXPECT_EQ(f->Write("ok", 2), 2u);
    f->Close();
    EXPECT_TRUE(fs::exists(dir.path() / "表" / "名前.txt"));
}

// Takes at most `limit` bytes per call, and nothing once `capacity` bytes are stored.
class StingyStream : public GearMemStream {
public:
    StingyStream(uint32_t limit, uint32_t capacity) : limit_(limit), capacity_(capacity) {}
    uint32_t Write(const void* buffer, uint32_t length) override {
        // capacity_ - min(capacity_, GetSize()) is the room left and never wraps below 0, so limit
        // 1000 and capacity 2500 with 2000 stored let 500 bytes through.
        uint32_t n = std::min({length, limit_, capacity_ - std::min(capacity_, GetSize())});
        // Records the length asked for, not the length written, so tests can bound the copy's
        // chunk sizes.
        writes.push_back(length);
        return GearMemStream::Write(buffer, n);
    }
    std::vector<uint32_t> writes;

private:
    uint32_t limit_, capacity_;
};

TEST(CopyStream, CopiesToTheEndInBoundedChunks) {
    auto data = Pattern(250000, 6);
    ref_ptr<GearMemStream> src(new GearMemStream(data.data(), 250000));
    ref_ptr<StingyStream> dst(new StingyStream(UINT32_MAX, UINT32_MAX));
    // A count of 0 copies up to the source's end.
    EXPECT_EQ(GearCopyStream(dst.Get(), src.Get(), 0), 250000u);
    EXPECT_EQ(ReadWhole(dst.Get()), data);
    // 250,000 bytes in chunks of at most 102,400 take three writes, for example 102,400, 102,400
    // and 45,200.
    EXPECT_EQ(dst->writes.size(), 3u);
    for (uint32_t w : dst->writes) EXPECT_LE(w, 102400u);

    // Nothing left: nothing copied.
    EXPECT_EQ(GearCopyStream(dst.Get(), src.Get(), 0), 0u);
}

TEST(CopyStream, CopiesACountFromTheCurrentPositions) {
    auto data = Pattern(3000, 7);
    ref_ptr<GearMemStream> src(new GearMemStream(data.data(), 3000));
    ref_ptr<GearMemStream> dst(new GearMemStream);
    // dst already holds "head" and sits at position 4, so the copy lands after it.
    dst->Write("head", 4);
    src->Seek(100);
    EXPECT_EQ(GearCopyStream(dst.Get(), src.Get(), 500), 500u);
    // Copying moves the source's position by the count copied.
    EXPECT_EQ(src->Tell(), 600u);
    auto all = ReadWhole(dst.Get());
    ASSERT_EQ(all.size(), 504u);
    EXPECT_TRUE(std::equal(data.begin() + 100, data.begin() + 600, all.begin() + 4));
    // A count beyond the source copies what there is.
    EXPECT_EQ(GearCopyStream(dst.Get(), src.Get(), 10000), 2400u);
}

TEST(CopyStream, ShortWritesLoseNoBytes) {
    auto data = Pattern(5000, 8);
    ref_ptr<GearMemStream> src(new GearMemStream(data.data(), 5000));
    // Each write takes 7 bytes, so the copy must pass the rest of each chunk again until all of it
    // is taken.
    ref_ptr<StingyStream> dst(new StingyStream(7, UINT32_MAX));
    EXPECT_EQ(GearCopyStream(dst.Get(), src.Get(), 0), 5000u);
    EXPECT_EQ(ReadWhole(dst.Get()), data);
}

TEST(CopyStream, ADestinationThatFillsUpEndsTheCopyWithTheCountWritten) {
    auto data = Pattern(5000, 9);
    ref_ptr<GearMemStream> src(new GearMemStream(data.data(), 5000));
    ref_ptr<StingyStream> dst(new StingyStream(1000, 2500));
    // The capacity stops the copy at 2500: once the stream takes nothing more, the count written
    // so far is returned.
    EXPECT_EQ(GearCopyStream(dst.Get(), src.Get(), 0), 2500u);
    auto all = ReadWhole(dst.Get());
    EXPECT_TRUE(std::equal(all.begin(), all.end(), data.begin()));
}

}  // namespace
