// Part-name sets and the pattern sprites that show a cell for them.
#include "engine/base/diagnostics.h"
#include "engine/config/cdb_data.h"
#include "engine/config/cdb_node.h"
#include "engine/image/bg.h"
#include "engine/widget/sc_window.h"
#include "engine/widget/sprite_parts.h"
#include "platform/message_box.h"
#include "widget_fixture.h"

namespace {

class Parts : public WidgetFrame {
protected:
    // A strip of six 20 x 10 cells, each filled with its index, with an information tree.
    ref_ptr<IGBg> Strip(bool zoom = false) {
        ref_ptr<IGBg> bg;
        EXPECT_EQ(mng->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown()), S_OK);
        bg->Create(120, 10, false, false);
        for (int i = 0; i < 6; ++i) {
            const RECT cell{i * 20, 0, i * 20 + 20, 10};
            // Each cell is filled with its own index, so a pixel read back later tells which cell
            // was drawn.
            bg->Fill(uint32_t(i), &cell);
        }
        ref_ptr<IGCDBNode> tree;
        EXPECT_EQ(mng->CreateInstance(CLSID_GearCDBNode, tree.ReceiveUnknown()), S_OK);
        tree->CreateLong("PgxInfo/num")->SetValue(6);
        tree->CreateLong("PgxInfo/width")->SetValue(20);
        tree->CreateLong("PgxInfo/height")->SetValue(10);
        // Zoom adds a four-number rect array under the layer info; only the stretched-pattern test
        // asks for it.
        if (zoom) {
            IGCDBDataLongArray* r = tree->CreateLongArray("LayerInfo/%zoom/0/rect");
            r->SetValue(5, 0), r->SetValue(3, 1), r->SetValue(15, 2), r->SetValue(7, 3);
        }
        ref_ptr<IGBuffer> image;
        tree->SaveToBuffer(reinterpret_cast<IGBuffer**>(image.Receive()));
        bg->AddInfoBuffer("info", image.Get());
        return bg;
    }
    // Source rect of the pattern's first child, or an empty rect when that child is not a picture
    // sprite.
    static RECT Shown(GearJob* pattern) {
        GearJobEnum* e = pattern->EnumBegin();
        auto* child = dynamic_cast<GearSpriteBg*>(pattern->EnumNext(e));
        pattern->EnumEnd(e);
        RECT r{};
        if (child) child->GetSourceRect(&r);
        return r;
    }
};

TEST_F(Parts, NameListsSplitAtBarsOfShiftJisText) {
    ref_ptr<GearSpriteParts> p(new GearSpriteParts());
    p->SetParts("on|focus");
    // focus is added a second time but kept once; names come back by index in sorted order, and
    // out-of-range indices, negative ones included, give null.
    p->AddParts("focus|disable");
    ASSERT_EQ(p->GetPart(0), std::string("disable"));
    EXPECT_EQ(p->GetPart(1), std::string("focus"));
    EXPECT_EQ(p->GetPart(2), std::string("on"));
    EXPECT_EQ(p->GetPart(3), nullptr);
    EXPECT_EQ(p->GetPart(-1), nullptr);
    p->RemoveParts("off||focus|");  // absent names and empty ones change nothing
    // Of the names removed only focus was present, so only it goes.
    EXPECT_FALSE(p->HasPart("focus"));
    EXPECT_TRUE(p->HasPart("on") && p->HasPart("disable"));
    // "ポ" ends in the byte of "|": it is no separator inside the character.
    const std::string point = GearSjis("ポイント"), menu = GearSjis("メニュー");
    // The assertion guards the premise: the encoded name must really hold the bar byte for the
    // split check to mean anything.
    ASSERT_NE(point.find('|'), std::string::npos);
    // SetParts replaces the whole list, so afterwards only the two names remain and on is gone.
    p->SetParts((point + "|" + menu).c_str());
    EXPECT_TRUE(p->HasPart(point.c_str()));
    EXPECT_TRUE(p->HasPart(menu.c_str()));
    EXPECT_EQ(p->GetPart(2), nullptr);
    EXPECT_FALSE(p->HasPart("on"));
}

TEST_F(Parts, SettingTheSameListAgainUndoesWhatWasAddedOrRemovedSince) {
    ref_ptr<GearSpriteParts> p(new GearSpriteParts());
    p->SetParts("on|focus");
    p->RemoveParts("focus");
    // Setting the same list again puts back focus, which was removed since the last SetParts.
    p->SetParts("on|focus");
    EXPECT_TRUE(p->HasPart("focus"));
    p->AddParts("disable");
    // Likewise disable, added since, is dropped.
    p->SetParts("on|focus");
    EXPECT_FALSE(p->HasPart("disable"));
    // Null and an empty string both clear the set, including a name added after the last list.
    p->SetParts(nullptr);
    EXPECT_EQ(p->GetPart(0), nullptr);
    p->AddParts("off");
    p->SetParts("");
    EXPECT_EQ(p->GetPart(0), nullptr);
}

TEST_F(Parts, PatternShowsTheCellOfTheState) {
    ref_ptr<IGBg> strip = Strip();
    // Cells exist for the first two slots only; for the combinations whose slot is -1, the
    // expected cell below is that of on (1) or off (0).
    const int cells[6] = {0, 1, -1, -1, -1, -1};
    auto* pattern = Keep(new GearSpritePattern(strip.Get(), 0, cells), root.Get(), 0);
    // The pattern takes its width from the 20-pixel cell.
    EXPECT_EQ(pattern->GetSize()[0], 20);
    const std::pair<const char*, int> cases[] = {
        {"on|focus", 1}, {"off|focus", 0}, {"on|disable", 1}, {"on", 1}, {"", 1},  // none named: the last stays
        {"off|disable", 0},
    };
    // Each list is set, a frame is drawn, and the first child's source rect must be the expected
    // cell at 20 pixels per cell.
    for (auto [list, cell] : cases) {
        pattern->SetParts(list);
        Frame();
        EXPECT_EQ(Shown(pattern), (RECT{cell * 20, 0, cell * 20 + 20, 10})) << list;
    }
    const int all[6] = {0, 1, 2, 3, 4, 5};
    // With a cell for every slot, each combination can show its own.
    auto* full = Keep(new GearSpritePattern(strip.Get(), 0, all), root.Get(), 1);
    full->SetParts("focus|on|disable");
    Frame();
    EXPECT_EQ(Shown(full).left, 5 * 20) << "disable rules over focus";
    // Parts added or taken away one at a time change the cell from the next frame.
    full->SetParts("off");
    Frame();
    // Traced from off at cell 0: adding focus gives 2, adding on 3, removing focus 1, adding
    // disable 5, and removing on and disable together returns to 0.
    const std::tuple<bool, const char*, int> steps[] = {
        {true, "focus", 2}, {true, "on", 3}, {false, "focus", 1}, {true, "disable", 5}, {false, "on|disable", 0},
    };
    for (auto [add, names, cell] : steps) {
        add ? full->AddParts(names) : full->RemoveParts(names);
        Frame();
        EXPECT_EQ(Shown(full).left, cell * 20) << (add ? "+" : "-") << names;
    }
}

TEST_F(Parts, StretchedPatternIsRebuiltOnlyOnAChange) {
    // All six cells are present, and the zoom rect is included in the strip's information.
    ref_ptr<IGBg> strip = Strip(true);
    const int cells[6] = {0, 1, 2, 3, 4, 5};
    auto* pattern = Keep(new GearSpritePatternEx(strip.Get(), 0, cells, false), root.Get(), 0);
    GearJobEnum* e = pattern->EnumBegin();
    auto* child = dynamic_cast<GearSpriteBg*>(pattern->EnumNext(e));
    pattern->EnumEnd(e);
    ASSERT_NE(child, nullptr);
    // Reads the first child's current picture; comparing pointers tells whether a frame built a
    // new one.
    auto shown = [&] {
        ref_ptr<IGBg> bg;
        child->GetBg(reinterpret_cast<IGBg**>(bg.Receive()), nullptr);
        return bg;
    };
    pattern->SetSize(100, 30);
    pattern->SetParts("on");
    Frame();
    ref_ptr<IGBg> first = shown();
    int w = 0, h = 0;
    // The built picture takes the sprite size, 100 x 30, not the 20 x 10 cell.
    first->GetWidthHeight(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 30);
    // Corners keep the cell's pixels (cell 1 is filled with 1).
    EXPECT_EQ(first->GetLineTableConst()[0][0] & 0xFFFFFF, 1u);
    pattern->SetSize(200, 30);
    Frame();
    ref_ptr<IGBg> second = shown();
    // A new size gives a new picture object.
    EXPECT_NE(second.Get(), first.Get());
    Frame();
    Frame();
    EXPECT_EQ(shown().Get(), second.Get()) << "no rebuild without a change";
    pattern->SetParts("off");
    Frame();
    // Changing the parts rebuilds it as well, now from cell 0.
    EXPECT_NE(shown().Get(), second.Get());
    EXPECT_EQ(shown()->GetLineTableConst()[0][0] & 0xFFFFFF, 0u);
}

class EffectWindow : public GearScWindow {
public:
    // Records each elapsed value and ends the effect itself once 50 is reached.
    void OnEffectStep(int elapsed) override {
        seen.push_back(elapsed);
        if (elapsed >= 50) ResetEffect();
    }
    std::vector<int> seen;
};

TEST_F(Parts, WindowEffectRunsUntilTheWindowEndsIt) {
    ref_ptr<GearScWindow> base(new GearScWindow());
    EXPECT_EQ(base->GetFlags(), 0x5001);
    root->AddChild(base.Get(), 0);
    base->StartEffect("open");
    EXPECT_TRUE(base->IsEffectRunning());
    Frame();
    EXPECT_FALSE(base->IsEffectRunning()) << "the base ends an effect in its first frame";

    auto* w = Keep(new EffectWindow(), root.Get(), 1);
    Frame();
    // Drops anything recorded before the effect starts.
    w->seen.clear();
    w->StartEffect("open");
    // Records message boxes while in scope so that their text can be checked.
    plat::ScopedRecordingSink boxes;
    Frame(20);
    w->StartEffect("close");  // while "open" runs
    // Starting while another effect runs shows exactly one message box, yet the name still
    // switches to close.
    ASSERT_EQ(boxes.sink().shown.size(), 1u);
    EXPECT_EQ(boxes.sink().shown[0].text, GearSjis("エフェクトの終了を待つ必要があります"));
    EXPECT_STREQ(w->GetEffectName(), "close");
    for (int i = 0; i < 5; ++i) Frame(20);
    EXPECT_FALSE(w->IsEffectRunning());
    // Traced: 0 in the frame after open starts, then 20, 40 and 60 under close, counting on from
    // open; at 60 the window ends the effect, and the last two frames report 0.
    EXPECT_EQ(w->seen, (std::vector<int>{0, 20, 40, 60, 0, 0}));

    const GearTextFontSet fonts;
    EXPECT_EQ(fonts.size, 10);
    EXPECT_EQ(fonts.fixedWidth, 0);
    EXPECT_EQ(fonts.mainFace, GearSjis("ＭＳ Ｐ明朝"));
    EXPECT_EQ(fonts.secondFace, fonts.mainFace);
    EXPECT_EQ(fonts.mainStyle, MakeGUID("{84CAAA5C-8287-4391-96C9-C7CE51436963}"));
}

}  // namespace
