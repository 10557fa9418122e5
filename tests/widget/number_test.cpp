// Number sprites: clamping, layout of digits and separators, and the count-up on the
// virtual clock.
#include <vector>

#include "engine/config/cdb_data.h"
#include "engine/config/cdb_node.h"
#include "engine/image/bg.h"
#include "engine/image/bg_mng.h"
#include "engine/widget/number_sprite.h"
#include "widget_fixture.h"

namespace {

// A digit that keeps what it was told, made by the number's factory.
class Digit : public DigitSprite {
public:
    // Stores the digit, turns the shown flag into mode 1 or 0 for Shown() to read, and keeps the
    // rising flag of the latest call so the count-up test can check its direction.
    void SetDigitMode(int digit, bool rising, bool shown) override {
        SetDigit(digit);
        SetMode(shown ? 1 : 0);
        lastRising = rising;
    }
    bool lastRising = false;
};

class Numbers : public WidgetFrame {
protected:
    // Cells given, so no picture is loaded.
    NumberSprite* Make() {
        // The factory makes every digit the number creates a Digit, which is what lets the
        // count-up test cast DigitAt results; the local ref_ptr drops its own hold when Make
        // returns.
        ref_ptr<IGFactory> factory(new GearFactory2<DigitSprite, Digit>());
        // Keep stores the sprite in held and adds it under root at key 0, so it lives until
        // TearDown; 8 x 16 is the cell that the layout numbers below are measured against.
        return Keep(new NumberSprite(factory.Get(), "digits", 8, 16), root.Get(), 0);
    }
    // The digits shown, ones first.
    static std::vector<int> Shown(NumberSprite* n) {
        std::vector<int> out;
        // Walks every digit sprite, hidden ones included, and keeps only those in mode 1, so
        // surplus digits left over from a longer value do not appear.
        for (size_t i = 0; i < n->DigitSpriteCount(); ++i)
            if (n->DigitAt(i)->GetMode() == 1) out.push_back(n->DigitAt(i)->GetDigit());
        return out;
    }
};

TEST_F(Numbers, ValuesAreClampedToTheRange) {
    NumberSprite* n = Make();
    n->SetDigitCount(3);
    // With three digits the largest value is 999, so 1234 is cut down rather than rejected.
    n->SetValue(1234, false);
    EXPECT_EQ(n->GetValue(), 999);
    n->SetValue(5, false);
    // Raising the minimum re-clamps the value already held: 5 becomes 10 without another SetValue.
    n->SetMinimum(10);
    EXPECT_EQ(n->GetValue(), 10);
    n->SetMaximum(5);  // a minimum above the maximum wins
    EXPECT_EQ(n->GetValue(), 10);
    // Forty digits are asked for, but only 18 sprites exist afterwards, and an 18-digit value of
    // nines is kept whole.
    n->SetDigitCount(40);
    n->SetValue(999999999999999999, false);
    EXPECT_EQ(n->GetValue(), 999999999999999999) << "18 digits at most";
    EXPECT_EQ(n->DigitSpriteCount(), 18u);
}

TEST_F(Numbers, ZeroShowsOneDigitAndDigitsFollowTheValue) {
    NumberSprite* n = Make();
    // No digit sprite exists until a value is set.
    EXPECT_EQ(n->DigitSpriteCount(), 0u);
    n->SetValue(0, false);  // an unchanged 0 still lays its digit out
    EXPECT_EQ(Shown(n), (std::vector<int>{0}));
    n->SetValue(4071, false);
    // Read ones first, 4071 gives 1, 7, 0, 4: an inner zero is shown, and the 52 below shows that
    // leading zeros are not.
    EXPECT_EQ(Shown(n), (std::vector<int>{1, 7, 0, 4}));
    n->SetValue(52, false);
    EXPECT_EQ(Shown(n), (std::vector<int>{2, 5}));
    EXPECT_EQ(n->DigitSpriteCount(), 4u) << "surplus digits are hidden, not removed";
    // A negative number shows the digits of its size: no digit below 0.
    n->SetMinimum(-1000);
    n->SetValue(-45, false);
    EXPECT_EQ(Shown(n), (std::vector<int>{5, 4}));
}

TEST_F(Numbers, LayoutByAlignmentPitchAndGroups) {
    NumberSprite* n = Make();
    n->SetSize(200, 16);
    n->SetDigitPitch(12, 4);
    n->SetValue(1000, false);
    // Expected x of the ones digit per alignment, for 1000 at pitch 12 with an extra 4 at its
    // group break: align 1 puts the thousands at 0 and the ones at 40; align 0 ends the 8-wide
    // ones cell at 192 + 8 = 200; align 2 centres the 52-wide run on 100, so the ones sit at 100 +
    // 26 - 12 = 114; align 5 puts the ones at 0.
    struct Case {
        int align;
        int ones;  // x of the ones digit
    } cases[] = {{1, 3 * 12 + 4}, {0, 200 - 8}, {2, 100 + (4 * 12 + 4) / 2 - 12}, {5, 0}};
    for (const Case& c : cases) {
        n->SetAlign(c.align);
        // A frame runs between each alignment change and the reading of the positions.
        Frame();
        EXPECT_EQ(int(n->DigitAt(0)->GetPosition()[0]), c.ones) << c.align;
        // The thousands digit always sits three pitches plus the group gap, 40 pixels, left of the
        // ones, whatever the alignment.
        EXPECT_EQ(int(n->DigitAt(3)->GetPosition()[0]), c.ones - 3 * 12 - 4) << c.align;
    }
    // Width of a 4-digit number: by the pitch while the cell is narrower, else the last
    // digit adds its cell.
    const int pitches[][3] = {{12, 4, 4 * 12 + 4}, {10, 2, 42}, {6, 2, 3 * 6 + 8 + 2}};
    // Traced widths: pitch 12 gives 4 * 12 + 4 = 52; pitch 10 gives 4 * 10 + 2 = 42; pitch 6 is
    // narrower than the 8-pixel cell, so three pitches, the cell and the gap give 18 + 8 + 2 = 28.
    for (const auto& p : pitches) {
        n->SetDigitPitch(p[0], p[1]);
        int size[2];
        // GetDigitOffset fills the width and height of a run of 4 digits; the height stays the
        // 16-pixel cell height for every pitch.
        n->GetDigitOffset(size, 4);
        EXPECT_EQ(size[0], p[2]) << p[0];
        EXPECT_EQ(size[1], 16);
    }
}

TEST_F(Numbers, OnlySeparatorsInsideTheNumberShow) {
    NumberSprite* n = Make();
    ref_ptr<IGBg> comma;
    ASSERT_EQ(mng->CreateInstance(CLSID_GearBg, comma.ReceiveUnknown()), S_OK);
    comma->Create(4, 4, false, false);
    n->SetDecorations(comma.Get(), 1, 2);
    n->SetValue(12345, false);
    Frame();
    // Five digits plus five more children added by the decoration, of which only one is expected
    // visible: 12345 has a single thousands break inside it.
    EXPECT_EQ(n->ChildCount(), 5u + 5u);
    int shown = 0;
    GearJobEnum* e = n->EnumBegin();
    while (GearJob* child = n->EnumNext(e))
        if (auto* s = dynamic_cast<GearSpriteBg*>(child); s && s->IsVisible()) ++shown;
    n->EnumEnd(e);
    EXPECT_EQ(shown, 1);
    // Clearing the decoration removes those children again, leaving the five digits.
    n->SetDecorations(nullptr, 0, 0);
    Frame();
    EXPECT_EQ(n->ChildCount(), 5u);
}

TEST_F(Numbers, CountUpStepsOnePlaceAtATimeEveryFortyOneMs) {
    NumberSprite* n = Make();
    n->SetValue(0, false);
    // Starting from a laid-out 0, AddValue with true counts up to 1230 over frames instead of
    // jumping there.
    n->AddValue(1230, true);
    std::vector<int64_t> values;
    std::vector<uint32_t> times;
    // Frames of 10 ms run until 1230 is reached or 60 frames (600 ms) pass, and each new value is
    // recorded with the virtual time it appeared at.
    for (int i = 0; i < 60 && (values.empty() || values.back() != 1230); ++i) {
        Frame(10);
        if (values.empty() || n->GetValue() != values.back()) {
            values.push_back(n->GetValue());
            times.push_back(now);
        }
    }
    // Each step raises one place by one: the tens run to 3, then the hundreds to 2, then the
    // thousands to 1; the ones, already 0, never move.
    EXPECT_EQ(values, (std::vector<int64_t>{10, 20, 30, 130, 230, 1230}));
    // With 10 ms frames, a gap above 40 ms means at least 50 ms of virtual time between steps.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i] - times[i - 1], 40u);
    // The ones digit came from the Digit factory, so the cast holds; counting up must have passed
    // rising as true.
    EXPECT_TRUE(static_cast<Digit*>(n->DigitAt(0))->lastRising);
    // A count past the maximum stops there.
    n->SetDigitCount(4);
    // Four digits cap the value at 9999; 300 frames of 10 ms give the count 3 s of virtual time to
    // get there.
    n->AddValue(100000, true);
    for (int i = 0; i < 300; ++i) Frame(10);
    EXPECT_EQ(n->GetValue(), 9999);
}

TEST_F(Numbers, ClipFollowsThePositionAndSize) {
    NumberSprite* n = Make();
    n->SetSize(50, 16);
    // The position is floored to whole pixels, so x 10.7 becomes 10, and the clip rect is that
    // position plus the 50 x 16 size: 10, 20 to 60, 36.
    n->SetPositionAndLayout(10.7f, 20.2f, 0);
    EXPECT_EQ(n->GetPosition()[0], 10.0f);
    ASSERT_NE(n->GetClipRect(), nullptr);
    EXPECT_EQ(*n->GetClipRect(), (RECT{10, 20, 60, 36}));
    // After SetOption(false), a new position leaves the sprite with no clip rect at all.
    n->SetOption(false);
    const float at[3] = {5, 5, 0};
    n->SetPosition(at);
    EXPECT_EQ(n->GetClipRect(), nullptr);
}

TEST_F(Numbers, SimpleDigitsShowCellsOfTheStripPicture) {
    // A strip of ten 10 x 12 cells, waiting in the image manager's cache.
    ref_ptr<IGBgMng> pictures;
    ASSERT_EQ(mng->CreateInstance(CLSID_GearBgMng, pictures.ReceiveUnknown()), S_OK);
    mng->SetInstance(IID_IGBgMng, pictures.Get());
    ref_ptr<IGBg> strip;
    ASSERT_EQ(mng->CreateInstance(CLSID_GearBg, strip.ReceiveUnknown()), S_OK);
    // Ten cells of 10 x 12 make a strip 100 wide; the tree below records that cell count and size.
    strip->Create(100, 12, false, false);
    ref_ptr<IGCDBNode> tree;
    ASSERT_EQ(mng->CreateInstance(CLSID_GearCDBNode, tree.ReceiveUnknown()), S_OK);
    tree->CreateLong("PgxInfo/num")->SetValue(10);
    tree->CreateLong("PgxInfo/width")->SetValue(10);
    tree->CreateLong("PgxInfo/height")->SetValue(12);
    ref_ptr<IGBuffer> image;
    // The tree is serialised into a buffer and attached to the strip under "info".
    tree->SaveToBuffer(reinterpret_cast<IGBuffer**>(image.Receive()));
    strip->AddInfoBuffer("info", image.Get());
    // Cached under the name the number is built with, so its constructor can find the strip by
    // that name.
    ASSERT_EQ(pictures->AddCache("digit.pgx", strip.Get(), 0), S_OK);

    ref_ptr<IGFactory> factory(new GearSimpleDigitFactory());
    // A cell size of 0, 0 leaves the size to come from the picture, as the checks that follow
    // show.
    auto* n = Keep(new NumberSprite(factory.Get(), "digit.pgx", 0, 0), root.Get(), 0);
    int size[2];
    n->GetDigitOffset(size, 1);
    EXPECT_EQ(size[0], 10) << "a tenth of the picture";
    EXPECT_EQ(size[1], 12);
    n->SetValue(42, false);
    Frame();
    // Gives the source-rect left of the digit's first child and whether that child is visible; -1
    // and false when the first child is not a picture sprite.
    auto cellOf = [](DigitSprite* d) {
        GearJobEnum* e = d->EnumBegin();
        auto* child = dynamic_cast<GearSpriteBg*>(d->EnumNext(e));
        d->EnumEnd(e);
        RECT r{-1, -1, -1, -1};
        if (child) child->GetSourceRect(&r);
        return std::make_pair(r.left, child && child->IsVisible());
    };
    // Ones digit 2 reads the cell at x 20 and tens digit 4 the one at x 40, each cell being 10
    // wide.
    EXPECT_EQ(cellOf(n->DigitAt(0)), std::make_pair(20, true));
    EXPECT_EQ(cellOf(n->DigitAt(1)), std::make_pair(40, true));
    n->SetValue(7, false);
    Frame();
    EXPECT_EQ(cellOf(n->DigitAt(0)), std::make_pair(70, true));
    EXPECT_FALSE(cellOf(n->DigitAt(1)).second) << "the tens digit is hidden";
    // The kept jobs are released before the image manager is unregistered, while it is still set.
    held.clear();
    mng->SetInstance(IID_IGBgMng, nullptr);
}

}  // namespace
