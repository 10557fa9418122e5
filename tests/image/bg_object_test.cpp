/*
 * Checks the GearBg picture object on its own: creation through the registry, refusing empty or
 * oversized sizes, row layout, resizing, copying, the alpha flag, fills, named info buffers and
 * GearRectIntersect. Bytes and Text move strings into and out of IGBuffer objects, so the named
 * buffers can be compared by content. Each test makes its own pictures, through the registry or
 * the fixture's MakeBg, and shares no state with the others.
 */
#include <cstring>
#include <string>

#include "engine/base/buffer.h"
#include "engine/config/cdb_node.h"
#include "image_fixture.h"

namespace {

using BgObject = ImageTest;

// The buffer holds exactly the string's bytes, with no terminating zero; EXPECT rather than ASSERT
// is used because the function returns a value.
ref_ptr<IGBuffer> Bytes(const std::string& text) {
    ref_ptr<IGBuffer> b;
    EXPECT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearBuffer, b.ReceiveUnknown()), S_OK);
    b->Alloc(uint32_t(text.size()));
    std::memcpy(b->GetData(), text.data(), text.size());
    return b;
}

// Reads the full buffer size, so a zero stored at the end of a name buffer shows up as a trailing
// '\0' in the string.
std::string Text(IGBuffer* b) { return std::string(static_cast<const char*>(b->GetData()), b->GetSize()); }

TEST_F(BgObject, RegistryMakesAnEmptyPicture) {
    ref_ptr<IGBg> bg;
    // A fresh picture from the registry has no pixels, colour key -1 and no alpha, and Fill fails
    // until a size is given.
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown()), S_OK);
    EXPECT_NE(dynamic_cast<GearBg*>(bg.Get()), nullptr);
    EXPECT_EQ(bg->GetBits(), nullptr);
    EXPECT_EQ(bg->GetColorKey(), -1);
    EXPECT_FALSE(bg->HasAlpha());
    EXPECT_EQ(bg->Fill(0, nullptr), E_FAIL);
}

TEST_F(BgObject, EmptySizesAreRefused) {
    // Each pair has a zero or negative side.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 3}}) {
        ref_ptr<IGBg> bg = MakeBg(2, 2, false);
        // The refusal also drops the earlier 2 x 2 bitmap, so size, rect and bits all read as
        // empty afterwards.
        EXPECT_EQ(bg->Create(w, h, true, false), GEAR_E_BG_EMPTY_SIZE);
        int ow = -1, oh = -1;
        bg->GetWidthHeight(&ow, &oh);
        EXPECT_EQ(ow, 0);
        EXPECT_EQ(oh, 0);
        EXPECT_EQ(*bg->GetRect(), (RECT{0, 0, 0, 0}));
        EXPECT_EQ(bg->GetBits(), nullptr);
        EXPECT_TRUE(bg->HasAlpha());  // flags are stored before the size is checked
    }
    // Too large for 32-bit offsets: refused, not overflowed.
    ref_ptr<IGBg> huge = MakeBg(1, 1, false);
    // 70000 * 70000 is about 4.9 billion pixels, already past 2^32 before the four bytes each
    // pixel takes.
    EXPECT_EQ(huge->Create(70000, 70000, false, false), GEAR_E_BG_NO_BITMAP);
    EXPECT_EQ(huge->GetBits(), nullptr);
}

TEST_F(BgObject, CreateGivesZeroedAlignedRowsWithATable) {
    ref_ptr<IGBg> bg = MakeBg(3, 4, true);
    // Bits start on an 8-byte boundary; the pitch of 12 is 3 pixels * 4 bytes, so rows carry no
    // padding.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bg->GetBits()) % 8, 0u);
    EXPECT_EQ(bg->GetPitch(), 12);
    EXPECT_EQ(*bg->GetSize(), (SIZE{3, 4}));
    for (uint32_t p : Pixels(bg)) EXPECT_EQ(p, 0u);
    // Line table entry y points at the first pixel of row y, 3 pixels per row here.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(bg->GetLineTable()[y], bg->GetBits() + 3 * y);
}

TEST_F(BgObject, ResizeKeepsOrDropsContent) {
    ref_ptr<IGBg> bg;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown()), S_OK);
    bg->Create(2, 2, true, true);
    bg->Fill(0x12345678, nullptr);
    // Resizing to the same size keeps the filled pixels.
    EXPECT_EQ(bg->Resize(2, 2), S_OK);
    EXPECT_EQ(Pixels(bg)[3], 0x12345678u);
    // A new size gives zeroed pixels, yet the alpha flag and the DIB-section state stay.
    EXPECT_EQ(bg->Resize(3, 1), S_OK);
    EXPECT_EQ(Pixels(bg), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_TRUE(bg->HasAlpha());
    EXPECT_TRUE(dynamic_cast<GearBg*>(bg.Get())->IsDibSection());
    EXPECT_EQ(bg->GetDC(), nullptr);
}

TEST_F(BgObject, CopyTakesSizeBytesAndAlphaAsAPlainPicture) {
    ref_ptr<IGBg> src = MakeBg(3, 2, true, {1, 2, 3, 4, 5, 0xFF000006});
    ref_ptr<IGBg> dst;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, dst.ReceiveUnknown()), S_OK);
    dst->Create(5, 5, false, true);
    // Copy replaces the 5 x 5 size with the source's 3 x 2 and takes its alpha flag; the result is
    // no DIB section even though dst was created with the last flag set.
    EXPECT_EQ(dst->Copy(src.Get()), S_OK);
    EXPECT_EQ(*dst->GetSize(), (SIZE{3, 2}));
    EXPECT_EQ(Pixels(dst), Pixels(src));
    EXPECT_TRUE(dst->HasAlpha());
    EXPECT_FALSE(dynamic_cast<GearBg*>(dst.Get())->IsDibSection());
    EXPECT_EQ(dst->GetDC(), nullptr);
}

TEST_F(BgObject, AlphaFlagSequences) {
    ref_ptr<IGBg> bg = MakeBg(2, 1, false, {0x00102030, 0x7F405060});
    // Switching alpha on forces every alpha byte to 0xFF, including the 0x7F one.
    bg->SetHasAlpha(true);
    EXPECT_EQ(Pixels(bg), (std::vector<uint32_t>{0xFF102030, 0xFF405060}));
    bg->GetBits()[0] = 0x80102030;
    bg->SetHasAlpha(true);  // already on: pixels stay
    EXPECT_EQ(Pixels(bg)[0], 0x80102030u);
    // Switching it off clears every alpha byte to 0; a repeated call in the same state changes
    // nothing.
    bg->SetHasAlpha(false);
    EXPECT_EQ(Pixels(bg), (std::vector<uint32_t>{0x00102030, 0x00405060}));
    bg->GetBits()[1] = 0x55405060;
    bg->SetHasAlpha(false);  // already off: pixels stay
    EXPECT_EQ(Pixels(bg)[1], 0x55405060u);
}

TEST_F(BgObject, FillWithAndWithoutRect) {
    ref_ptr<IGBg> bg = MakeBg(3, 3, false);
    // A rect with top equal to bottom covers no row: S_OK, and no pixel is written.
    RECT flat{0, 1, 3, 1};
    EXPECT_EQ(bg->Fill(0xAABBCCDD, &flat), S_OK);
    for (uint32_t p : Pixels(bg)) EXPECT_EQ(p, 0u);
    RECT r{1, 1, 3, 2};
    // The rect covers x 1 to 2 on row 1 only, which are indices 4 and 5.
    bg->Fill(0xAABBCCDD, &r);
    EXPECT_EQ(Pixels(bg), (std::vector<uint32_t>{0, 0, 0, 0, 0xAABBCCDD, 0xAABBCCDD, 0, 0, 0}));
    // A rectangle reaching out of the picture writes only inside it.
    RECT out{-5, 2, 10, 50};
    // Clipped to the picture this is x 0 to 2 on row 2, indices 6 to 8.
    bg->Fill(7, &out);
    EXPECT_EQ(Pixels(bg)[6], 7u);
    EXPECT_EQ(Pixels(bg)[8], 7u);
}

TEST_F(BgObject, InfoBuffersByName) {
    ref_ptr<IGBg> bg = MakeBg(1, 1, false);
    // Added as b, a, ab; the index order below is sorted by name: a, ab, b.
    for (const char* name : {"b", "a", "ab"}) bg->AddInfoBuffer(name, Bytes(std::string("v") + name).Get());
    int count = 0;
    bg->GetInfoBufferCount(&count);
    EXPECT_EQ(count, 3);
    const char* expected[] = {"a", "ab", "b"};
    for (int i = 0; i < 3; ++i) {
        ref_ptr<IGBuffer> name, data;
        ASSERT_EQ(bg->GetInfoBufferAt(i, reinterpret_cast<IGBuffer**>(name.Receive()),
                                      reinterpret_cast<IGBuffer**>(data.Receive())),
                  S_OK);
        // The returned name buffer carries a terminating zero; the data buffer does not.
        EXPECT_EQ(Text(name.Get()), std::string(expected[i]) + '\0');
        EXPECT_EQ(Text(data.Get()), std::string("v") + expected[i]);
    }
    // Both out pointers hold the sentinel 0x1; index 3 (one past the end), index -1 and an unknown
    // name all fail without writing it.
    IGBuffer* untouched = reinterpret_cast<IGBuffer*>(0x1);
    EXPECT_EQ(bg->GetInfoBufferAt(3, &untouched, &untouched), E_FAIL);
    EXPECT_EQ(bg->GetInfoBufferAt(-1, &untouched, &untouched), E_FAIL);
    EXPECT_EQ(bg->FindInfoBuffer("c", &untouched), E_FAIL);
    EXPECT_EQ(untouched, reinterpret_cast<IGBuffer*>(0x1));

    // The caller gets a copy.
    ref_ptr<IGBuffer> copy;
    ASSERT_EQ(bg->FindInfoBuffer("a", reinterpret_cast<IGBuffer**>(copy.Receive())), S_OK);
    // Writing to the returned buffer does not change the stored one, as the second lookup shows.
    static_cast<char*>(copy->GetData())[0] = 'X';
    ref_ptr<IGBuffer> again;
    ASSERT_EQ(bg->FindInfoBuffer("a", reinterpret_cast<IGBuffer**>(again.Receive())), S_OK);
    EXPECT_EQ(Text(again.Get()), "va");

    // Replacing a name keeps one entry.
    bg->AddInfoBuffer("a", Bytes("new").Get());
    bg->GetInfoBufferCount(&count);
    EXPECT_EQ(count, 3);
    bg->ClearInfoBuffers();
    bg->GetInfoBufferCount(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(BgObject, InfoNameBuildsTheTreeAndStaysANamedBuffer) {
    ref_ptr<IGCDBNode> tree;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCDBNode, tree.ReceiveUnknown()), S_OK);
    tree->CreateLong("PgxInfo/num")->SetValue(4);
    ref_ptr<IGBuffer> image;
    tree->SaveToBuffer(reinterpret_cast<IGBuffer**>(image.Receive()));

    ref_ptr<IGBg> bg = MakeBg(1, 1, false);
    EXPECT_EQ(bg->GetInfo(), nullptr);
    // Only the exact name "info" builds the tree; "Info" is just another named buffer, so both
    // count and the total is 2.
    bg->AddInfoBuffer("Info", image.Get());
    EXPECT_EQ(bg->GetInfo(), nullptr);
    bg->AddInfoBuffer("info", image.Get());
    ASSERT_NE(bg->GetInfo(), nullptr);
    ASSERT_NE(bg->GetInfo()->FindLong("PgxInfo/num"), nullptr);
    EXPECT_EQ(bg->GetInfo()->FindLong("PgxInfo/num")->GetValue(), 4);
    int count = 0;
    bg->GetInfoBufferCount(&count);
    EXPECT_EQ(count, 2);
    // Neither the pixels nor clearing the named buffers touch the tree.
    bg->FreeBitmap();
    bg->ClearInfoBuffers();
    EXPECT_NE(bg->GetInfo(), nullptr);
}

TEST(GearRectIntersect, Cases) {
    RECT out{9, 9, 9, 9};
    RECT a{0, 0, 10, 10}, b{10, 0, 20, 10}, c{5, -5, 8, 3};
    // a and b only touch at x 10, so there is no overlap, and out is set to the empty rect rather
    // than left at 9s.
    EXPECT_FALSE(GearRectIntersect(&out, &a, &b));
    EXPECT_EQ(out, (RECT{0, 0, 0, 0}));
    EXPECT_TRUE(GearRectIntersect(&out, &a, &c));
    EXPECT_EQ(out, (RECT{5, 0, 8, 3}));
    // out may be the same RECT as an input.
    EXPECT_TRUE(GearRectIntersect(&a, &a, &c));  // out may be an input
    EXPECT_EQ(a, (RECT{5, 0, 8, 3}));
}

}  // namespace
