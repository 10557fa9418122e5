/*
 * Tests the dirty-rectangle set GearMultiRects and the 2D draw target that the registry creates.
 * Each set test builds an 800 x 600 area cut into 16 x 32 cells and checks three things: how added
 * rectangles are clipped to that area, how they are split at row edges and joined within a row,
 * and how Clear empties the set. The draw target test covers its type, the picture that SetSize
 * creates, its rectangle set, and how the clear colour's alpha decides whether Clear writes
 * anything.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "engine/image/draw_target.h"
#include "tests/support/registry_scope.h"

namespace {

// Copies the set's GetCount rectangles in stored order, so a whole set can be compared with one
// EXPECT_EQ.
std::vector<RECT> List(GearMultiRects& m) {
    const RECT* r = m.GetRects();
    return std::vector<RECT>(r, r + m.GetCount());
}

// Replaces whatever holder owned with a fresh set; the returned reference lives only as long as
// holder keeps it.
GearMultiRects& Screen(ref_ptr<GearMultiRects>& holder) {
    holder = ref_ptr<GearMultiRects>(new GearMultiRects());
    const RECT area{0, 0, 800, 600};
    const SIZE cell{16, 32};
    holder->Init(&area, &cell);
    return *holder.Get();
}

TEST(MultiRects, WholeAreaCases) {
    ref_ptr<GearMultiRects> h;
    GearMultiRects& m = Screen(h);
    const RECT area{0, 0, 800, 600}, cover{-5, -5, 900, 900};
    // A null pointer, the exact area and a rectangle overhanging it on every side each give the
    // single area rectangle.
    for (const RECT* r : {static_cast<const RECT*>(nullptr), &area, &cover}) {
        m.Clear();
        m.AddRect(r);
        EXPECT_EQ(m.GetCount(), 1);
        EXPECT_EQ(m.GetRects()[0], area);
        EXPECT_EQ(*m.GetBounds(), area);
    }
}

TEST(MultiRects, CellsMergeWithinRowsOnly) {
    ref_ptr<GearMultiRects> h;
    GearMultiRects& m = Screen(h);
    const RECT wide{0, 0, 40, 10};
    m.AddRect(&wide);
    EXPECT_EQ(List(m), (std::vector<RECT>{{0, 0, 40, 10}}));

    m.Clear();
    const RECT tall{10, 20, 20, 40};
    m.AddRect(&tall);
    // Rows are 32 high, so y 20..40 crosses the row edge at 32 and comes out as two parts.
    EXPECT_EQ(List(m), (std::vector<RECT>{{10, 20, 20, 32}, {10, 32, 20, 40}}));
    EXPECT_EQ(*m.GetBounds(), (RECT{10, 20, 20, 40}));

    m.Clear();
    const RECT a{0, 0, 2, 2}, b{10, 10, 12, 12};
    m.AddRect(&a);
    m.AddRect(&b);
    // Both rectangles lie in the first row and first 16-pixel column, so they join into their
    // bounding box.
    EXPECT_EQ(List(m), (std::vector<RECT>{{0, 0, 12, 12}}));

    // Parts with other tops do not join.
    m.Clear();
    // d starts at x 16 where c ends, so the two touch, yet they stay apart.
    const RECT c{0, 0, 16, 5}, d{16, 2, 32, 5};
    m.AddRect(&c);
    m.AddRect(&d);
    EXPECT_EQ(List(m), (std::vector<RECT>{{0, 0, 16, 5}, {16, 2, 32, 5}}));

    // Last row is 24 pixels high.
    m.Clear();
    // 18 rows of 32 end at 576, leaving a last row from 576 to 600 that holds this rectangle
    // whole.
    const RECT bottom{790, 590, 800, 600};
    m.AddRect(&bottom);
    EXPECT_EQ(List(m), (std::vector<RECT>{{790, 590, 800, 600}}));
}

TEST(MultiRects, OutsideAndClear) {
    ref_ptr<GearMultiRects> h;
    GearMultiRects& m = Screen(h);
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_FALSE(m.IsDirty());
    // Lies wholly right of the 800-wide area, so nothing is added and the set stays clean.
    const RECT outside{900, 0, 950, 10};
    m.AddRect(&outside);
    EXPECT_FALSE(m.IsDirty());
    const RECT r{0, 0, 5, 5};
    m.AddRect(&r);
    m.Clear();
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_EQ(m.GetBounds(), nullptr);
    // After Clear the bounds are gone but the rectangle array pointer stays valid.
    EXPECT_NE(m.GetRects(), nullptr);
}

// Changes in far corners and between them all come out; after Clear none of them stays
// beside the next change, wherever it lies.
TEST(MultiRects, ScatteredChangesAndTheirClear) {
    ref_ptr<GearMultiRects> h;
    GearMultiRects& m = Screen(h);
    const RECT bottomRight{790, 590, 800, 600}, topLeft{0, 0, 5, 5}, middle{400, 300, 410, 310};
    for (const RECT* r : {&middle, &bottomRight, &topLeft}) m.AddRect(r);
    // Output runs top to bottom whatever the order of adding; the bounds span both corners.
    EXPECT_EQ(List(m), (std::vector<RECT>{topLeft, middle, bottomRight}));
    EXPECT_EQ(*m.GetBounds(), (RECT{0, 0, 800, 600}));

    m.Clear();
    const RECT elsewhere{300, 200, 305, 205};
    m.AddRect(&elsewhere);
    EXPECT_EQ(List(m), (std::vector<RECT>{elsewhere}));

    m.Clear();
    m.AddRect(nullptr);
    m.AddRect(&middle);
    m.Clear();
    m.AddRect(&topLeft);
    EXPECT_EQ(List(m), (std::vector<RECT>{topLeft}));
}

TEST(MultiRects, QuadsAndOtherSets) {
    ref_ptr<GearMultiRects> h, h2;
    GearMultiRects& m = Screen(h);
    // The smallest x 10.1 and y 5.0 go down to 10 and 5, while the largest x 20.9 and y 9.9 go up
    // to 21 and 10.
    const float quad[4][3] = {{10.7f, 5.2f, 0}, {20.9f, 5.0f, 0}, {10.1f, 9.9f, 0}, {20.2f, 9.0f, 0}};
    m.AddQuad(quad);
    EXPECT_EQ(List(m), (std::vector<RECT>{{10, 5, 21, 10}}));
    GearMultiRects& other = Screen(h2);
    // Copies every rectangle of m into a second set with the same area and cells.
    other.AddRects(&m);
    EXPECT_EQ(List(other), List(m));
    // Truncation is toward zero, and a value beyond the int range maps to INT32_MIN.
    EXPECT_EQ(GearTruncateCoord(-2.9f), -2);
    EXPECT_EQ(GearTruncateCoord(1e20f), INT32_MIN);
}

using DrawTarget = gear_test::RegistryTest;

TEST_F(DrawTarget, RegistryMakesItAndSetSizeMakesThePicture) {
    ref_ptr<IGDrawTarget> t;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearDrawTarget2D, t.ReceiveUnknown()), S_OK);
    EXPECT_NE(dynamic_cast<GearDrawTarget2D*>(t.Get()), nullptr);
    EXPECT_EQ(t->GetType(), 1);
    // There is no picture until SetSize gives a size.
    EXPECT_EQ(t->GetBg(), nullptr);
    const SIZE size{40, 70};
    EXPECT_EQ(t->SetSize(&size), S_OK);
    ASSERT_NE(t->GetBg(), nullptr);
    EXPECT_EQ(*t->GetBg()->GetSize(), size);
    EXPECT_FALSE(t->GetBg()->HasAlpha());
    EXPECT_EQ(*t->GetSize(), size);
    const RECT all{0, 0, 40, 70};
    t->GetRects()->AddRect(&all);
    EXPECT_EQ(*t->GetRects()->GetBounds(), all);

    // Opaque black by default.
    t->GetBg()->Fill(0x00FFFFFF, nullptr);
    // Clear with no rectangle writes the default colour over every pixel.
    EXPECT_EQ(t->Clear(nullptr), S_OK);
    EXPECT_EQ(t->GetBg()->GetBitsConst()[0], 0u);
    // Red stays red; a transparent clear colour leaves the picture.
    t->SetClearColor(0xFFFF0000);
    const RECT part{0, 0, 1, 1};
    // Only pixel 0 is cleared; pixel 1 keeps the 0 from the full clear, and the picture has no
    // alpha, so the stored alpha byte is 0.
    t->Clear(&part);
    EXPECT_EQ(t->GetBg()->GetBitsConst()[0], 0x00FF0000u);
    EXPECT_EQ(t->GetBg()->GetBitsConst()[1], 0u);
    // This colour's alpha byte is 0, so the clear that follows leaves pixel 0 red.
    t->SetClearColor(0x0000FF00);
    t->Clear(nullptr);
    EXPECT_EQ(t->GetBg()->GetBitsConst()[0], 0x00FF0000u);
}

}  // namespace
