/*
 * Checks how a picture's info tree drives layer lookups, pattern slicing and nine-slice zooming,
 * and how ResampleBg averages or copies pixels. SetInfo fills a fresh tree, saves it to a buffer
 * and attaches it to the picture under the name "info"; GearBgInfo, GetBgLayerRect and
 * CreateZoomBg then read the layers and patterns from that tree. Without such a buffer the picture
 * counts as one pattern covering all of it. Frame builds a 48 x 48 source whose pixel values
 * record which tile a pixel came from and whether it is that tile's first row or column, so each
 * zoomed pixel shows where it was sampled.
 */
#include "engine/config/cdb_data.h"
#include "engine/config/cdb_node.h"
#include "engine/image/bg_info.h"
#include "image_fixture.h"

namespace {

using BgInfo = ImageTest;

// Gives the picture an information tree built by fill().
template <class F>
void SetInfo(ref_ptr<IGBg>& bg, F fill) {
    // The ASSERT_EQ returns only from SetInfo, so a failed creation leaves the picture without an
    // info buffer.
    ref_ptr<IGCDBNode> tree;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCDBNode, tree.ReceiveUnknown()), S_OK);
    fill(tree.Get());
    ref_ptr<IGBuffer> image;
    // The picture keeps the saved bytes, not the node; attaching them under the lower-case name
    // "info" is what later gives GetInfo a tree.
    tree->SaveToBuffer(reinterpret_cast<IGBuffer**>(image.Receive()));
    bg->AddInfoBuffer("info", image.Get());
}

// The four longs go in left, top, right, bottom order, the order the RECT comparisons below expect
// from GetLayerRect.
void SetRect(IGCDBNode* tree, const char* path, RECT r) {
    IGCDBDataLongArray* a = tree->CreateLongArray(path);
    a->SetValue(r.left, 0), a->SetValue(r.top, 1), a->SetValue(r.right, 2), a->SetValue(r.bottom, 3);
}

TEST_F(BgInfo, LayersAndPatterns) {
    ref_ptr<IGBg> bg = MakeBg(400, 40, false);
    {
        // Built before SetInfo, so it sees a picture with no info tree.
        GearBgInfo none(bg.Get());
        RECT r;
        EXPECT_EQ(none.GetLayerRect("a", 0, &r), E_FAIL);
        // With no tree there is one pattern, and even the out-of-range index 3 yields the whole
        // 400 x 40 picture.
        EXPECT_EQ(none.GetPatternCount(), 1);
        none.GetPatternRect(3, &r);
        EXPECT_EQ(r, (RECT{0, 0, 400, 40}));
    }
    SetInfo(bg, [](IGCDBNode* t) {
        t->CreateLong("PgxInfo/num")->SetValue(4);
        t->CreateLong("PgxInfo/width")->SetValue(100);
        t->CreateLong("PgxInfo/height")->SetValue(40);
        // Layer nodes 0, 1, 2 and 4 get rects {i, 0, i + 1, 1}; index 3 is left out.
        for (int i : {0, 1, 2, 4}) SetRect(t, ("LayerInfo/btn/" + std::to_string(i) + "/rect").c_str(), {i, 0, i + 1, 1});
        t->CreateString("LayerInfo/btn/1/option")->SetValue("hover");
        // Layer 2's rect becomes a long instead of a long array, so its GetLayerRect below returns
        // E_FAIL.
        t->CreateLong("LayerInfo/btn/2/rect");  // wrong type
    });
    GearBgInfo info(bg.Get());
    // Four layer nodes exist but the count is 3.
    EXPECT_EQ(info.GetLayerCount("btn"), 3);
    EXPECT_EQ(info.GetLayerCount("none"), 0);
    RECT r;
    EXPECT_EQ(info.GetLayerRect("btn", 1, &r), S_OK);
    EXPECT_EQ(r, (RECT{1, 0, 2, 1}));
    EXPECT_EQ(info.GetLayerRect("btn", 2, &r), E_FAIL);
    // The free function reads straight from the picture and still finds layer 4 past the missing
    // index 3.
    EXPECT_EQ(GetBgLayerRect(bg.Get(), "btn", 4, &r), S_OK);
    EXPECT_EQ(r, (RECT{4, 0, 5, 1}));
    EXPECT_STREQ(info.GetLayerOption("btn", 1), "hover");
    // A layer without an option string answers nullptr rather than an empty string.
    EXPECT_EQ(info.GetLayerOption("btn", 0), nullptr);
    EXPECT_EQ(info.GetPatternCount(), 4);
    // Index 9 ends up on the last of the 4 patterns: pattern 3 of width 100 spans x 300 to 400 at
    // full height 40.
    info.GetPatternRect(9, &r);
    EXPECT_EQ(r, (RECT{300, 0, 400, 40}));
}

// 48 x 48 frame: 16-pixel corners of colour 1..4, edges 5..8 with a stripe
// so that tiling and stretching differ, centre 9 with a stripe.
ref_ptr<IGBg> Frame() {
    ref_ptr<IGBg> bg;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
    bg->Create(48, 48, false, false);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            // cx and cy are the tile column and row, 0 to 2; cy * 3 + cx + 1 numbers the tiles 1
            // to 9 row by row, so 1, 3, 7, 9 are the corners, 5 the centre tile and 2, 4, 6, 8 the
            // edges.
            int cx = x / 16, cy = y / 16;
            uint32_t v = uint32_t(cy * 3 + cx + 1);
            if ((x % 16) == 0) v |= 0x100;  // first column of each tile
            if ((y % 16) == 0) v |= 0x200;  // first row of each tile
            // With 0x100 for a tile's first column and 0x200 for its first row, 0x301 marks the
            // top-left pixel of tile 1.
            bg->GetBits()[y * 48 + x] = v;
        }
    return bg;
}

TEST_F(BgInfo, ZoomTilesOrStretches) {
    ref_ptr<IGBg> src = Frame();
    SetInfo(src, [](IGCDBNode* t) {
        // The rect marks the middle 16 x 16 tile, which leaves 16-pixel corners.
        SetRect(t, "LayerInfo/%zoom/0/rect", {16, 16, 32, 32});
        t->CreateString("LayerInfo/%zoom/0/option")->SetValue("false;FALSE");
    });
    ref_ptr<IGBg> out;
    ASSERT_EQ(CreateZoomBg(src.Get(), nullptr, 100, 64, reinterpret_cast<IGBg**>(out.Receive())), S_OK);
    ASSERT_EQ(*out->GetSize(), (SIZE{100, 64}));
    auto at = [&](int x, int y) { return out->GetBitsConst()[y * 100 + x]; };
    // In a 100 x 64 result the right corner starts at 100 - 16 = 84, so its first pixel is tile 3
    // with both marks.
    EXPECT_EQ(at(0, 0), 0x301u);        // top-left corner as is
    EXPECT_EQ(at(84, 0), 0x303u);       // top-right corner starts at width - 16
    EXPECT_EQ(at(99, 63), 9u);          // bottom-right corner's last pixel
    // The top edge starts at 16 and repeats every 16 pixels, so x 32 is again a first column:
    // 0x302. Likewise the centre starts at (16, 16), x 48 = 16 + 32 begins a tile, and y 20 is row
    // 4, giving 0x105 with no row mark.
    EXPECT_EQ(at(32, 0), 0x302u);       // top edge tiled: a new tile every 16 pixels
    EXPECT_EQ(at(48, 20), 0x105u);      // centre tiled
    EXPECT_EQ(at(49, 20), 5u);

    // No option: everything between the corners is stretched, so no tile
    // starts again inside the edges.
    ref_ptr<IGBg> plain = Frame();
    SetInfo(plain, [](IGCDBNode* t) { SetRect(t, "LayerInfo/%zoom/0/rect", {16, 16, 32, 32}); });
    ASSERT_EQ(CreateZoomBg(plain.Get(), nullptr, 100, 64, reinterpret_cast<IGBg**>(out.Receive())), S_OK);
    // Stretched: x 32 lies inside the single top-edge span, so it carries only the row mark, while
    // x 16 is that span's first pixel.
    EXPECT_EQ(at(32, 0), 0x202u);
    EXPECT_EQ(at(16, 0), 0x302u);

    ref_ptr<IGBg> bare = Frame();
    // A picture with no info tree cannot be zoomed.
    EXPECT_EQ(CreateZoomBg(bare.Get(), nullptr, 10, 10, reinterpret_cast<IGBg**>(out.Receive())), E_FAIL);
}

TEST_F(BgInfo, ResampleAveragesOrCopies) {
    ref_ptr<IGBg> src = MakeBg(10, 5, true);
    // Each row holds 0 to 9 with the value in all four bytes, so alpha averages along with the
    // colour.
    for (int i = 0; i < 50; ++i) src->GetBits()[i] = uint32_t(i % 10) * 0x01010101u;
    const SIZE half{2, 1};
    ref_ptr<IGBg> out;
    EXPECT_EQ(ResampleBg(src.Get(), &half, reinterpret_cast<IGBg**>(out.Receive())), S_OK);
    // Columns 0-4 average 2, columns 5-9 average 7; the alpha too.
    EXPECT_EQ(Pixels(out), (std::vector<uint32_t>{0x02020202, 0x07070707}));

    // Enlarging 2 x 2 to 4 x 4 repeats each pixel as a 2 x 2 block, with no blending.
    ref_ptr<IGBg> small = MakeBg(2, 2, false, {0x00000001, 0x00000002, 0x00000003, 0x00000004});
    const SIZE big{4, 4};
    EXPECT_EQ(ResampleBg(small.Get(), &big, reinterpret_cast<IGBg**>(out.Receive())), S_OK);
    EXPECT_EQ(Pixels(out), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));

    const SIZE bad{0, 3};
    // The 0x1 sentinel shows that the out pointer is written to nullptr even though the call
    // reports S_OK for a zero width.
    IGBg* none = reinterpret_cast<IGBg*>(0x1);
    EXPECT_EQ(ResampleBg(small.Get(), &bad, &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
