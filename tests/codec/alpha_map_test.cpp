/*
 * Tests the alpha map, a one-byte-per-pixel grid made through the class registry. The AlphaMap
 * fixture creates maps, copies their pitch × height bytes and saves them to memory streams. The
 * tests convert pictures into maps, round-trip the saved file, damage it field by field, and check
 * probing, save limits, clearing and re-creating. Every failing load must leave the earlier map
 * untouched.
 */
#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "engine/codec/alpha_map.h"

namespace {

class AlphaMap : public CodecTest {
protected:
    ref_ptr<IGAlphaMap> NewMap() { return Make<IGAlphaMap>(CLSID_GearAlphaMap); }
    static Bytes MapBytes(IGAlphaMap* map) {
        // Copies pitch × height bytes, so any row padding is compared too; for the 3 × 2 maps
        // below the pitch is 3 and the copy is 6 bytes.
        const SIZE size = *map->GetSize();
        return Bytes(map->GetBits(), map->GetBits() + size_t(map->GetPitch()) * size_t(size.cy));
    }
    // A 5 × 3 map with every value different.
    ref_ptr<IGAlphaMap> SampleMap() {
        ref_ptr<IGAlphaMap> map = NewMap();
        EXPECT_EQ(map->Create(5, 3), S_OK);
        // i × 17 gives 0, 17, …, 238, fifteen distinct values, so any reordering on save or load
        // shows up.
        for (int i = 0; i < 15; ++i) map->GetBits()[i] = uint8_t(i * 17);
        return map;
    }
    Bytes SaveMap(IGAlphaMap* map) {
        ref_ptr<IGStream> out(new GearMemStream());
        EXPECT_EQ(map->Save(out.Get()), S_OK);
        return Contents(out.Get());
    }
};

TEST_F(AlphaMap, FromPictureWeightsAndItsTopValues) {
    // The three colour weights sum to 1023, not 1024, so pure white tops out at 254; with the
    // alpha flag the alpha byte scales the result and the shift grows to 18.
    struct Case {
        bool alpha;
        uint32_t pixel;
        uint8_t value;
    } cases[] = {
        {false, 0xFFFFFFFFu, 254},  // (255 × 1023) >> 10
        {true, 0xFFFFFFFFu, 253},   // (255 × 255 × 1023) >> 18
        {true, 0x00FFFFFFu, 0},     // alpha 0, whatever the colour
        {false, 0x00FFFFFFu, 254},  // alpha ignored without the flag
        {false, 0x0000FF00u, 149},  // (600 × 255) >> 10
        {false, 0x00FF0000u, 76},   // (306 × 255) >> 10
        {false, 0x000000FFu, 29},   // (117 × 255) >> 10
        {true, 0x80FF0000u, 38},    // (128 × 306 × 255) >> 18
    };
    for (const Case& c : cases) {
        ref_ptr<IGBg> image = Make<IGBg>(CLSID_GearBg);
        ASSERT_EQ(image->Create(3, 2, c.alpha, false), S_OK);
        image->Fill(c.pixel, nullptr);
        ref_ptr<IGAlphaMap> map = NewMap();
        // CreateFromBg takes the picture's size, 3 × 2, and produces rows without padding.
        ASSERT_EQ(map->CreateFromBg(image.Get()), S_OK);
        EXPECT_EQ(map->GetSize()->cx, 3);
        EXPECT_EQ(map->GetSize()->cy, 2);
        EXPECT_EQ(map->GetPitch(), 3);
        EXPECT_EQ(MapBytes(map.Get()), Bytes(6, c.value)) << std::hex << c.pixel << " alpha " << c.alpha;
    }
}

TEST_F(AlphaMap, SavedMapLoadsBackWithItsHeader) {
    ref_ptr<IGAlphaMap> map = SampleMap();
    const Bytes file = SaveMap(map.Get());
    // The 20-byte header holds the tag, a 16-bit width and height, a word equal to 8, the packed
    // length that fills the rest of the file, and the unpacked length width × height = 15.
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "AMAP");
    EXPECT_EQ(file[4] | file[5] << 8, 5);
    EXPECT_EQ(file[6] | file[7] << 8, 3);
    EXPECT_EQ(U32At(file, 8), 8u);
    EXPECT_EQ(U32At(file, 12), file.size() - 20);
    EXPECT_EQ(U32At(file, 16), 15u);

    ref_ptr<IGAlphaMap> back = NewMap();
    ref_ptr<IGStream> in = StreamOf(file);
    ASSERT_EQ(back->Load(in.Get()), S_OK);
    EXPECT_EQ(back->GetSize()->cx, 5);
    EXPECT_EQ(back->GetSize()->cy, 3);
    EXPECT_EQ(MapBytes(back.Get()), MapBytes(map.Get()));
}

TEST_F(AlphaMap, DamagedFileFailsAndKeepsTheOldMap) {
    const Bytes file = SaveMap(SampleMap().Get());
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    } cases[] = {
        {"not AMAP", [](Bytes& b) { b[0] = 'B'; }},
        {"header cut", [](Bytes& b) { b.resize(19); }},
        {"data cut", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"packed size past the end", [](Bytes& b) { PutU32At(b, 12, U32At(b, 12) + 1); }},
        {"unpacked size not width × height", [](Bytes& b) { PutU32At(b, 16, 14); }},
        {"zero width", [](Bytes& b) { b[4] = b[5] = 0; }},
        {"more values than the data holds", [](Bytes& b) { b[4] = b[5] = b[6] = b[7] = 0xFF; PutU32At(b, 16, 0xFFFFu * 0xFFFFu); }},
    };
    // In the last case 0xFFFF × 0xFFFF = 4294836225 still fits in 32 bits, so the size field
    // matches width × height and only the shortage of data can reject the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = file;
        c.damage(b);
        ref_ptr<IGAlphaMap> map = NewMap();
        ASSERT_EQ(map->Create(2, 2), S_OK);
        // Each damaged copy is loaded into a 2 × 2 map with byte 3 set to 9, so any partial
        // overwrite by a failing Load shows in the check below.
        map->GetBits()[3] = 9;
        ref_ptr<IGStream> in = StreamOf(b);
        // Every damaged file fails, and the map keeps its 2 × 2 size and bytes.
        EXPECT_EQ(map->Load(in.Get()), E_FAIL);
        EXPECT_EQ(map->GetSize()->cx, 2);
        EXPECT_EQ(MapBytes(map.Get()), (Bytes{0, 0, 0, 9}));
    }
}

TEST_F(AlphaMap, ProbeKeepsThePositionAndWantsTwentyBytes) {
    const Bytes file = SaveMap(SampleMap().Get());
    ref_ptr<IGAlphaMap> map = NewMap();
    Bytes shifted = {'x', 'y'};
    shifted.insert(shifted.end(), file.begin(), file.end());
    ref_ptr<IGStream> in = StreamOf(shifted);
    // The file starts at offset 2, behind two junk bytes; CanLoad checks from the current position
    // and seeks back afterwards.
    in->Seek(2);
    EXPECT_TRUE(map->CanLoad(in.Get()));
    EXPECT_EQ(in->Tell(), 2u);
    in->Seek(1);
    EXPECT_FALSE(map->CanLoad(in.Get()));
    EXPECT_EQ(in->Tell(), 1u);
    // Nineteen bytes cannot hold the 20-byte header, so the probe refuses them.
    ref_ptr<IGStream> shortStream = StreamOf(Bytes(file.begin(), file.begin() + 19));
    EXPECT_FALSE(map->CanLoad(shortStream.Get()));
}

TEST_F(AlphaMap, SaveRefusesShortStreamsAndMapsTheHeaderCannotHold) {
    ref_ptr<IGAlphaMap> map = SampleMap();
    const size_t whole = SaveMap(map.Get()).size();
    // A fixed-size stream with room for less than the header, or one byte less than the whole
    // file, must make the save fail.
    for (size_t room : {size_t(19), whole - 1}) {
        Bytes space(room);
        ref_ptr<IGStream> out(new GearMemStream(space.data(), uint32_t(room)));
        EXPECT_EQ(map->Save(out.Get()), E_FAIL) << room;
    }
    ref_ptr<IGStream> out(new GearMemStream());
    // A width of 65536 does not fit the 16-bit width field, so Save refuses the map.
    ASSERT_EQ(map->Create(65536, 1), S_OK);
    EXPECT_EQ(map->Save(out.Get()), E_FAIL);
    map->FreeBits();
    EXPECT_EQ(map->GetBits(), nullptr);
    EXPECT_EQ(map->GetPitch(), 0);
    // With no bits there is nothing to save, and Save fails.
    EXPECT_EQ(map->Save(out.Get()), E_FAIL);
}

TEST_F(AlphaMap, ClearZeroesAndCreateReplaces) {
    ref_ptr<IGAlphaMap> map = SampleMap();
    ASSERT_EQ(map->Clear(), S_OK);
    EXPECT_EQ(MapBytes(map.Get()), Bytes(15, 0));
    map->GetBits()[0] = 1;
    // Create replaces the 5 × 3 map with a zeroed 1 × 4 one, so the byte set just before is gone.
    ASSERT_EQ(map->Create(1, 4), S_OK);
    EXPECT_EQ(MapBytes(map.Get()), Bytes(4, 0));
    // A negative width is rejected.
    EXPECT_EQ(map->Create(-1, 4), E_FAIL);
}

}  // namespace
