/*
 * Checks the PGX codec through the registry, with pictures saved to memory and loaded back, and
 * with files damaged byte by byte. The tests read a 32-byte header: a case-blind "PGX" magic
 * ending in a zero byte, the first four bytes of the LZSS pixel data at 4, width at 8, height at
 * 12, flags at 16 and packed size at 20. A sealed section of information blocks may follow the
 * header, and the packed pixels close the file. Save and LoadBytes wrap the codecs, and LoadBytes
 * also checks that a failed load leaves the stream at 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/archive/archive.h"
#include "engine/codec/codec_option.h"
#include "engine/codec/pgx_codec.h"
#include "engine/config/cdb_node.h"
#include "engine/stream/lzss.h"
#include "engine/stream/seal_stream.h"
#include "codec_test_util.h"

namespace {

class Pgx : public CodecTest {
protected:
    Bytes Save(IGBg* image) {
        ref_ptr<IGBgSaver> saver = Make<IGBgSaver>(CLSID_GearPGXSaver);
        ref_ptr<IGStream> out(new GearMemStream());
        EXPECT_EQ(saver->Save(out.Get(), image), 1);
        return Contents(out.Get());
    }
    ref_ptr<IGBg> LoadBytes(const Bytes& b, HRESULT expected = S_OK) {
        ref_ptr<IGBgLoader> loader = Make<IGBgLoader>(CLSID_GearPGXLoader);
        ref_ptr<IGStream> in = StreamOf(b);
        IGBg* raw = nullptr;
        EXPECT_EQ(loader->Load(in.Get(), &raw, false), expected);
        // Adopted before the position check, so a picture from an unexpected success is still
        // released.
        ref_ptr<IGBg> image = Adopt(raw);
        if (expected != S_OK) {
            EXPECT_EQ(in->Tell(), 0u) << "a failed load keeps the position";
        }
        return image;
    }
    static void AddBlock(IGBg* image, const char* name, const std::string& data) {
        ref_ptr<IGBuffer> buffer(new GearBuffer());
        buffer->Alloc(uint32_t(data.size()));
        std::memcpy(buffer->GetData(), data.data(), data.size());
        image->AddInfoBuffer(name, buffer.Get());
    }
    // A missing block reads as "<absent>"; the out-parameter's reference is handed to ref_ptr and
    // then released.
    static std::string Block(IGBg* image, const char* name) {
        IGBuffer* raw = nullptr;
        if (FAILED(image->FindInfoBuffer(name, &raw))) return "<absent>";
        ref_ptr<IGBuffer> data(raw);
        raw->Release();
        return std::string(static_cast<const char*>(data->GetData()), data->GetSize());
    }
};

TEST_F(Pgx, RoundTripKeepsPixelsAlphaAndBlocksAndLeavesTheSourceAlone) {
    for (bool alpha : {false, true}) {
        ref_ptr<IGBg> image = MakeBg(37, 11, alpha);
        AddBlock(image.Get(), "layer", std::string("\x01\x00\x02", 3));
        AddBlock(image.Get(), "empty", "");
        // A CDB tree saved into the "info" block; the loaded picture must expose it again through
        // GetInfo.
        ref_ptr<IGCDBNode> tree = Make<IGCDBNode>(CLSID_GearCDBNode);
        tree->CreateLong("pattern/count")->SetValue(4);
        IGBuffer* treeBytes = nullptr;
        ASSERT_GT(tree->SaveToBuffer(&treeBytes), 0);
        image->AddInfoBuffer("info", treeBytes);
        treeBytes->Release();
        const std::vector<uint32_t> before = Pixels(image.Get());

        const Bytes file = Save(image.Get());
        EXPECT_EQ(Pixels(image.Get()), before);
        // Bit 0 follows alpha, and 0x10000000 is set in both cases, where the picture carries
        // blocks.
        EXPECT_EQ(U32At(file, 16), (alpha ? 0x1u : 0u) | 0x10000000u);

        ref_ptr<IGBg> back = LoadBytes(file);
        ASSERT_TRUE(back.Get());
        EXPECT_EQ(Pixels(back.Get()), before);
        EXPECT_EQ(back->HasAlpha(), alpha);
        int count = 0;
        back->GetInfoBufferCount(&count);
        // Three blocks: layer, the empty one and info.
        EXPECT_EQ(count, 3);
        EXPECT_EQ(Block(back.Get(), "layer"), std::string("\x01\x00\x02", 3));
        EXPECT_EQ(Block(back.Get(), "empty"), "");
        ASSERT_NE(back->GetInfo(), nullptr);
        ASSERT_NE(back->GetInfo()->FindLong("pattern/count"), nullptr);
        EXPECT_EQ(back->GetInfo()->FindLong("pattern/count")->GetValue(), 4);
    }
}

TEST_F(Pgx, HeaderHoldsTheFirstPackedBytesAndTheFileDoesNotNeedThem) {
    ref_ptr<IGBg> image = MakeBg(64, 48, true);
    Bytes file = Save(image.Get());
    // With no blocks, words 24 and 28 are zero and the file is just header plus packed data.
    ASSERT_EQ(U32At(file, 24), 0u);
    ASSERT_EQ(U32At(file, 28), 0u);
    EXPECT_EQ(U32At(file, 8), 64u);
    EXPECT_EQ(U32At(file, 12), 48u);
    const uint32_t packedSize = U32At(file, 20);
    ASSERT_EQ(file.size(), 32u + packedSize) << "no section without blocks";

    GearLZSS lzss;
    uint8_t* packed = nullptr;
    uint32_t size = 0;
    // The same LZSS coder run directly on the pixels gives the bytes the saver must have written.
    ASSERT_EQ(lzss.EncodeTo(image->GetBitsConst(), 64 * 48 * 4, &packed, &size, true), 0);
    std::unique_ptr<uint8_t[]> owned(packed);
    EXPECT_EQ(size, packedSize);
    // Header bytes 4–7 equal the first four packed bytes and the file from 36 on equals the rest;
    // bytes 32–35 are left unchecked here.
    EXPECT_EQ(std::memcmp(file.data() + 4, packed, 4), 0);
    EXPECT_EQ(std::memcmp(file.data() + 36, packed + 4, size - 4), 0);

    // Whatever stands in the first packed bytes of the file is not read.
    for (int i = 0; i < 4; ++i) file[32 + i] ^= 0x5A;
    ref_ptr<IGBg> back = LoadBytes(file);
    ASSERT_TRUE(back.Get());
    EXPECT_EQ(Pixels(back.Get()), Pixels(image.Get()));
}

TEST_F(Pgx, TinyPictureWhosePackedDataIsShorterThanFourBytes) {
    ref_ptr<IGBg> image = Make<IGBg>(CLSID_GearBg);
    ASSERT_EQ(image->Create(1, 1, false, false), S_OK);
    image->Fill(0, nullptr);
    const Bytes file = Save(image.Get());
    // The edge where the packed data is shorter than the header's four-byte copy.
    ASSERT_LT(U32At(file, 20), 4u);
    ref_ptr<IGBg> back = LoadBytes(file);
    ASSERT_TRUE(back.Get());
    EXPECT_EQ(Pixels(back.Get()), std::vector<uint32_t>{0u});
}

TEST_F(Pgx, MagicIsCaseBlindButEndsInAZeroByte) {
    const Bytes file = Save(MakeBg(3, 2, false).Get());
    ref_ptr<IGBgLoader> loader = Make<IGBgLoader>(CLSID_GearPGXLoader);
    struct Case {
        const char magic[4];
        HRESULT result;
    } cases[] = {{{'P', 'G', 'X', 0}, S_OK}, {{'p', 'g', 'x', 0}, S_OK}, {{'P', 'g', 'X', 0}, S_OK},
                 {{'P', 'G', 'X', '1'}, E_FAIL}, {{'P', 'N', 'G', 0}, E_FAIL}};
    // CanLoad, GetInfo and Load must agree on each magic, and the probes leave the position at 0.
    for (const Case& c : cases) {
        Bytes b = file;
        std::memcpy(b.data(), c.magic, 4);
        ref_ptr<IGStream> in = StreamOf(b);
        EXPECT_EQ(loader->CanLoad(in.Get()), c.result) << std::string(c.magic, 4);
        GearBgLoadInfo info;
        EXPECT_EQ(loader->GetInfo(in.Get(), &info), c.result);
        EXPECT_EQ(in->Tell(), 0u);
        LoadBytes(b, c.result);
    }
    // A stream shorter than the header is refused even with the right magic.
    Bytes shortHeader(file.begin(), file.begin() + 31);
    ref_ptr<IGStream> in = StreamOf(shortHeader);
    EXPECT_EQ(loader->CanLoad(in.Get()), E_FAIL);
}

TEST_F(Pgx, DamagedFilesFailWithoutAPicture) {
    ref_ptr<IGBg> image = MakeBg(40, 30, true);
    AddBlock(image.Get(), "layer", "abcdef");
    const Bytes file = Save(image.Get());
    const uint32_t packedSize = U32At(file, 20);
    // The bytes between header and packed data: the sealed section, present because the picture
    // has a block.
    const size_t section = file.size() - 32 - packedSize;
    ASSERT_GT(section, 0u);

    // Damage covers the header sides (zero, negative, 30000 x 30000, and 40 x 3000 against data
    // packed for 40 x 30), the packed size, cuts in each part, one flipped byte 20 bytes into the
    // section, and a section removed outright.
    struct Case {
        const char* what;
        void (*damage)(Bytes&, size_t section);
    } cases[] = {
        {"cut in the pixels", [](Bytes& b, size_t) { b.resize(b.size() - 10); }},
        {"cut in the header", [](Bytes& b, size_t) { b.resize(20); }},
        {"cut in the section", [](Bytes& b, size_t s) { b.resize(32 + s / 2); }},
        {"width zero", [](Bytes& b, size_t) { PutU32At(b, 8, 0); }},
        {"height negative", [](Bytes& b, size_t) { PutU32At(b, 12, uint32_t(-3)); }},
        {"huge sides", [](Bytes& b, size_t) { PutU32At(b, 8, 30000), PutU32At(b, 12, 30000); }},
        {"more pixels than the data can hold", [](Bytes& b, size_t) { PutU32At(b, 12, 3000); }},
        {"packed size past the end", [](Bytes& b, size_t) { PutU32At(b, 20, U32At(b, 20) + 1); }},
        {"packed size zero", [](Bytes& b, size_t) { PutU32At(b, 20, 0); }},
        {"packed data ends early", [](Bytes& b, size_t) { b.resize(b.size() - U32At(b, 20) / 2); }},
        {"broken seal", [](Bytes& b, size_t) { b[32 + 20] ^= 0xFF; }},
        {"section flag without a section", [](Bytes& b, size_t s) { b.erase(b.begin() + 32, b.begin() + 32 + long(s)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = file;
        c.damage(b, section);
        // Each damage must fail with no picture; LoadBytes also checks the position stays at 0.
        EXPECT_EQ(LoadBytes(b, E_FAIL).Get(), nullptr);
    }
}

TEST_F(Pgx, DamagedRecordsInASoundSealFail) {
    // A section whose sealed content claims more than it holds.
    ref_ptr<IGBg> image = MakeBg(4, 4, false);
    AddBlock(image.Get(), "n", "d");
    Bytes file = Save(image.Get());
    const uint32_t packedSize = U32At(file, 20);
    // The packed pixels are the file's tail, since the section comes before them.
    Bytes packed(file.end() - packedSize, file.end());

    for (uint32_t count : {2u, 0x7FFFFFFFu}) {
        ref_ptr<GearSealStream> sealed(new GearSealStream());
        // The first little-endian word is the record count from the loop: 2 or 0x7FFFFFFF.
        const uint8_t content[] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24),
                                   1, 0, 0, 0, 'n', 0xFF, 0xFF, 0, 0};
        sealed->Write(content, sizeof content);
        ref_ptr<IGStream> out(new GearMemStream());
        // Rebuilt from the original 32-byte header, the new sealed section and the original packed
        // pixels.
        out->Write(file.data(), 32);
        sealed->Save(out.Get());
        out->Write(packed.data(), packedSize);
        EXPECT_EQ(LoadBytes(Contents(out.Get()), E_FAIL).Get(), nullptr) << count;
    }
}

TEST_F(Pgx, SaveFailsOnEveryShortWrite) {
    ref_ptr<IGBg> image = MakeBg(16, 16, false);
    AddBlock(image.Get(), "layer", std::string(300, 'x'));
    const Bytes whole = Save(image.Get());
    const uint32_t packedSize = U32At(whole, 20);
    const size_t section = whole.size() - 32 - packedSize;
    ref_ptr<IGBgSaver> saver = Make<IGBgSaver>(CLSID_GearPGXSaver);
    // Fixed buffers that end inside the header, right after it, halfway through the section, and
    // one byte short of the whole file; each must fail.
    for (size_t room : {size_t(10), size_t(32), 32 + section / 2, whole.size() - 1}) {
        std::vector<uint8_t> space(room);
        // This stream works over the given memory, so writes past room bytes cannot succeed.
        ref_ptr<IGStream> out(new GearMemStream(space.data(), uint32_t(room)));
        EXPECT_EQ(saver->Save(out.Get(), image.Get()), E_FAIL) << room;
    }
    std::vector<uint8_t> space(whole.size());
    ref_ptr<IGStream> out(new GearMemStream(space.data(), uint32_t(space.size())));
    // Room for exactly the whole file succeeds.
    EXPECT_EQ(saver->Save(out.Get(), image.Get()), 1);
    ref_ptr<IGBg> empty = Make<IGBg>(CLSID_GearBg);
    // A picture never given a size is refused.
    EXPECT_EQ(saver->Save(out.Get(), empty.Get()), E_FAIL);
}

TEST_F(Pgx, OptionTextIsKeptAndReadsAsTags) {
    ref_ptr<IGBgSaver> saver = Make<IGBgSaver>(CLSID_GearPGXSaver);
    EXPECT_EQ(saver->GetDefaultOption(), "");
    EXPECT_EQ(saver->GetOption(), "");
    // The saver keeps option text verbatim, even text meant for other codecs.
    saver->SetOption("<jpeg quality=90> <jgx force=jpeg>");
    EXPECT_EQ(saver->GetOption(), "<jpeg quality=90> <jgx force=jpeg>");
    // GearCodecOption splits the text into tags in order, each with attributes by name.
    GearCodecOption option("<jpeg quality=90 baseline=enable> <jgx force=jpeg>");
    ASSERT_EQ(option.Tags().size(), 2u);
    EXPECT_EQ(option.Tags()[0].attributes.at("quality"), "90");
    EXPECT_EQ(option.Tags()[1].name, "jgx");
}

TEST_F(Pgx, ProbesInsideAnArchiveEntryKeepThePosition) {
    ref_ptr<IGBg> image = MakeBg(9, 5, true);
    // The PGX file sits 4 bytes into the archive entry, behind "head", with one trailing byte
    // after it.
    Bytes entry = {'h', 'e', 'a', 'd'};
    const Bytes file = Save(image.Get());
    entry.insert(entry.end(), file.begin(), file.end());
    entry.push_back('!');

    ref_ptr<IGStream> archiveBytes(new GearMemStream());
    ref_ptr<GearArchive2> writer(new GearArchive2());
    ASSERT_EQ(writer->Create(archiveBytes.Get()), S_OK);
    ASSERT_EQ(writer->AddData("pic/a.pgx", entry.data(), uint32_t(entry.size())), S_OK);
    ASSERT_EQ(writer->Finish(), S_OK);
    archiveBytes->Seek(0);
    ref_ptr<GearArchive2> archive(new GearArchive2());
    ASSERT_EQ(archive->Open(archiveBytes.Get()), S_OK);
    IGStream* raw = nullptr;
    ASSERT_EQ(archive->OpenStream("pic/a.pgx", &raw), S_OK);
    ref_ptr<IGStream> in(raw);
    raw->Release();

    ref_ptr<IGBgLoader> loader = Make<IGBgLoader>(CLSID_GearPGXLoader);
    // Offset 7 is inside the magic: refused, and the position stays.
    in->Seek(7);
    EXPECT_EQ(loader->CanLoad(in.Get()), E_FAIL);
    EXPECT_EQ(in->Tell(), 7u);
    in->Seek(4);
    EXPECT_EQ(loader->CanLoad(in.Get()), S_OK);
    EXPECT_EQ(in->Tell(), 4u);
    GearBgLoadInfo info;
    ASSERT_EQ(loader->GetInfo(in.Get(), &info), S_OK);
    EXPECT_EQ(in->Tell(), 4u);
    EXPECT_EQ(info.width, 9);
    EXPECT_EQ(info.height, 5);
    EXPECT_TRUE(info.alpha);
    IGBg* loaded = nullptr;
    // With true as the last argument the load leaves the stream just past the packed data, at the
    // trailing byte.
    ASSERT_EQ(loader->Load(in.Get(), &loaded, true), S_OK);
    ref_ptr<IGBg> back = Adopt(loaded);
    EXPECT_EQ(in->Tell(), 4u + file.size()) << "left right after the packed data";
    EXPECT_EQ(Pixels(back.Get()), Pixels(image.Get()));
    EXPECT_TRUE(static_cast<GearBg*>(back.Get())->IsDibSection());
}

}  // namespace
