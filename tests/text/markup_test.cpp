/*
 * Turns markup, formatted text and font-style tag strings into runs and registered styles, then
 * checks what comes out. Each case builds a new sprite through the fixture's Make. It feeds it
 * Shift-JIS converted from the UTF-8 literals, then compares run codes, flags, attributes, metrics
 * and the error boxes held by the recording sink. The fixture's block font sets the numbers: main
 * cells 20 pixels wide (10 for half-width) and ruby cells 10 pixels.
 */
#include "text_fixture.h"

namespace {

class MarkupTest : public TextTest {};

// One expected result of AddMarkup: the returned code, the run codes in order with a line-break
// run written as "\n", the flags of every run, and the text of the single error box shown, or null
// for none.
struct MarkupCase {
    const char* markup;  // UTF-8
    HRESULT result;
    const char* codes;  // UTF-8, "\n" for a line-break run
    std::vector<int32_t> flags;
    const char* box;  // UTF-8 or null
};

TEST_F(MarkupTest, MarkupBecomesRunsWithFlags) {
    // An unclosed tag, including one left open by a trailing lone backslash, returns E_FAIL and
    // keeps only the runs before the tag. A ruby tag with no "=" returns S_OK but shows a box and
    // keeps only the text after it. "<size=10>" gives the same flag pattern as the kanji ruby
    // case, with base "size" and ruby "10". "\r" and "\t" make no run.
    const MarkupCase cases[] = {
        {"AB<#FF0000>C", S_OK, "ABC", {0, 0, 0}, nullptr},
        {"<漢字=かんじ>", S_OK, "漢字かんじ", {0x2300, 0x1600, 0x30, 0x10, 0x50}, nullptr},
        {"＜字＝じ＞", S_OK, "字じ", {0x0700, 0x70}, nullptr},
        {"＜字=じ＞", S_OK, "字じ", {0x0700, 0x70}, nullptr},
        {"<size=10>", S_OK, "size10", {0x2300, 0x3200, 0x3200, 0x1600, 0x30, 0x50}, nullptr},
        {"a\\<b\\\\", S_OK, "a<b\\", {0, 0, 0, 0x2000}, nullptr},
        {"\\＜x", S_OK, "＜x", {0, 0}, nullptr},
        {"abc<#FF", E_FAIL, "abc", {0, 0, 0}, "タグの閉じ忘れです"},
        {"ab＜字", E_FAIL, "ab", {0, 0}, "タグの閉じ忘れです"},
        {"x<#FF0000>ab\\", E_FAIL, "x", {0}, "タグの閉じ忘れです"},
        {"x\n\ny", S_OK, "x\n\ny", {0, 1, 1, 0}, nullptr},
        {"x\r\ny\t", S_OK, "x\ny", {0, 1, 0}, nullptr},
        {"<b>c", S_OK, "c", {0}, "ルビ指定が異常です"},
        {"あ、「い」", S_OK, "あ、「い」", {0, 0x1000, 0x2000, 0, 0x1000}, nullptr},
        {"", S_OK, "", {}, nullptr},
    };
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.markup);
        // Clearing the recorded boxes makes Boxes() return only what this case showed.
        sink.sink().shown.clear();
        ref_ptr<GearTextSprite> sprite = Make(400, 100);
        EXPECT_EQ(sprite->AddMarkup(GearSjis(c.markup).c_str()), c.result);
        std::vector<int> codes;
        std::vector<int32_t> flags;
        for (const GearTextRun& run : sprite->Runs()) {
            // Line-break runs are mapped to '\n' so they compare with CodesOf, which turns the
            // "\n" byte into code 0x0A.
            codes.push_back(run.flags & GEAR_TEXT_RUN_NEWLINE ? '\n' : run.code);
            flags.push_back(run.flags);
            // Every run except a line-break run must hold a container, and a line-break run must
            // hold none.
            EXPECT_EQ(run.container.Peek() == nullptr, (run.flags & GEAR_TEXT_RUN_NEWLINE) != 0);
        }
        EXPECT_EQ(codes, CodesOf(c.codes));
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(Boxes(), c.box ? std::vector<std::string>{GearSjis(c.box)} : std::vector<std::string>{});
    }
}

// The digits are read as a hex number right-aligned in RRGGBB or RRGGBBAA, with alpha 0xFF when
// only six digits or fewer are given. For example, "F00" is 0x000F00, so green is 0x0F. Empty or
// non-hex digits give white. Seven or nine digits leave the attribute unchanged, so its flags stay
// 0.
TEST_F(MarkupTest, ColourTagsStartANewSharedAttribute) {
    struct {
        const char* markup;
        GearColor colour;
        uint32_t flags;
    } cases[] = {
        {"A<#FF0000>C", {0xFF, 0, 0, 0xFF}, 0x3},
        {"A<#12345678>C", {0x12, 0x34, 0x56, 0x78}, 0x3},
        {"A<#F00>C", {0x00, 0x0F, 0x00, 0xFF}, 0x3},
        {"A<#>C", {0xFF, 0xFF, 0xFF, 0xFF}, 0x3},
        {"A<#zz>C", {0xFF, 0xFF, 0xFF, 0xFF}, 0x3},
        {"A＜＃00FF00＞C", {0, 0xFF, 0, 0xFF}, 0x3},
        {"A<#1234567>C", {0, 0, 0, 0}, 0},
        {"A<#123456789>C", {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        ref_ptr<GearTextSprite> sprite = Make(400, 100);
        ASSERT_EQ(sprite->AddMarkup(GearSjis(c.markup).c_str()), S_OK);
        const auto& runs = sprite->Runs();
        // The tag itself makes no run, so only "A" and "C" remain.
        ASSERT_EQ(runs.size(), 2u);
        const GearTextAttrib& after = *runs[1].attrib.Peek();
        EXPECT_EQ(after.flags, c.flags);
        EXPECT_EQ(after.baseColor, c.colour);
        EXPECT_EQ(after.baseColor2, c.colour);
        EXPECT_EQ(after.rubyColor, c.colour);
        EXPECT_EQ(after.rubyColor2, c.colour);
        // A tag that changes nothing keeps the shared attribute.
        EXPECT_EQ(runs[0].attrib.Peek() == runs[1].attrib.Peek(), c.flags == 0);
        // The run before the tag keeps the default attribute, whose flags are 0.
        EXPECT_EQ(runs[0].attrib.Peek()->flags, 0u);
    }
}

TEST_F(MarkupTest, AttributesApplyToTextAddedAfterThem) {
    ref_ptr<GearTextSprite> sprite = Make(400, 100);
    sprite->AddText("a", nullptr);
    GearTextFontSet back = set;
    back.mainStyle = kBackStyle;
    sprite->SetBackFont(back);  // alone it takes no part in the comparison
    sprite->AddText("b", nullptr);
    // The interval change makes a new attribute, and that attribute also takes the back font set
    // earlier, as runs[2] shows.
    sprite->SetCharInterval(40);
    sprite->AddText("c", nullptr);
    const auto& runs = sprite->Runs();
    EXPECT_EQ(runs[0].attrib.Peek(), runs[1].attrib.Peek());
    EXPECT_FALSE(runs[1].attrib.Peek()->hasBack);
    EXPECT_NE(runs[1].attrib.Peek(), runs[2].attrib.Peek());
    EXPECT_TRUE(runs[2].attrib.Peek()->hasBack);
    EXPECT_EQ(runs[2].attrib.Peek()->charInterval, 40);
    EXPECT_EQ(sprite->GetCharInterval(), 40);

    // Clear returns to the stored default.
    sprite->Clear();
    EXPECT_TRUE(sprite->Runs().empty());
    // Make stored the default before any interval was set, so Clear brings the interval back to 0.
    EXPECT_EQ(sprite->GetCharInterval(), 0);
    EXPECT_FALSE(sprite->CurrentAttrib().hasBack);
}

// With fixedWidth 30, a full-width glyph gets advance 30 and is centred by (30 - 20) / 2 = 5. A
// half-width glyph gets 15 and (15 - 10) / 2 = 2 in integers. The shift is negative and is also
// taken off the left bearing. The run added after SetColor keeps its own advance of 20 with no
// shift.
TEST_F(MarkupTest, FixedPitchCentresGlyphsUnlessColoured) {
    ref_ptr<GearTextSprite> sprite = Make(400, 100);
    GearTextFontSet fixed = set;
    fixed.fixedWidth = 30;
    sprite->SetFont(fixed);
    sprite->AddText(GearSjis("あa").c_str(), nullptr);
    sprite->SetColor(0xFF0000FF);
    sprite->AddText(GearSjis("あ").c_str(), nullptr);
    const auto& runs = sprite->Runs();
    ASSERT_EQ(runs.size(), 3u);
    // Block font: left bearing 2 at 20 pixels, 1 at 10.
    EXPECT_EQ(runs[0].metrics.advance, 30);
    EXPECT_EQ(runs[0].xShift, -5);
    EXPECT_EQ(runs[0].metrics.leftBearing, 2 - 5);
    EXPECT_EQ(runs[1].metrics.advance, 15);
    EXPECT_EQ(runs[1].xShift, -2);
    EXPECT_EQ(runs[2].metrics.advance, 20);
    EXPECT_EQ(runs[2].xShift, 0);
}

TEST_F(MarkupTest, UnmeasurableCharactersBecomeFullWidthSpaces) {
    ref_ptr<GearTextSprite> sprite = Make(400, 100);
    // Byte 0x80 cannot be measured, so that run becomes code 0x8140 with the full-width advance of
    // 20.
    sprite->AddText("a\x80" "b", nullptr);
    const auto& runs = sprite->Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].code, 0x8140);
    EXPECT_EQ(runs[1].metrics.advance, 20);
}

TEST_F(MarkupTest, TextBeyondTheRunLimitIsCut) {
    constexpr size_t kMax = GearTextSprite::kMaxRuns;
    ref_ptr<GearTextSprite> sprite = Make(400, 100);
    const std::string half(kMax / 2, 'x');
    // Three halves make 1.5 times kMax characters, and the colour tag makes no run, so the runs
    // stop at exactly kMax and the sprite reports the cut.
    EXPECT_EQ(sprite->AddMarkup((half + "<#FF0000>" + half + half).c_str()), S_OK);
    EXPECT_EQ(sprite->Runs().size(), kMax);
    EXPECT_TRUE(sprite->IsCut());
    // Once cut, neither the line break nor the new text is added, so the last run is still 'x'.
    sprite->AddNewLine();
    sprite->AddText("y", nullptr);
    EXPECT_EQ(sprite->Runs().size(), kMax);
    EXPECT_EQ(sprite->Runs().back().code, 'x');
    sprite->Clear();
    EXPECT_FALSE(sprite->IsCut());

    // A ruby group that does not fit keeps its base without the ruby, never half of it.
    sprite->AddText(std::string(kMax - 3, 'x').c_str(), nullptr);
    sprite->AddText(GearSjis("漢字").c_str(), GearSjis("かんじ").c_str());
    EXPECT_EQ(sprite->Runs().size(), kMax - 1);
    EXPECT_EQ(sprite->Runs().back().code, 0x8E9A);  // 字
    EXPECT_TRUE(sprite->IsCut());
    // What is kept lays out as any text.
    EXPECT_EQ(sprite->Layout(), S_OK);
}

TEST_F(MarkupTest, FormattedMarkup) {
    ref_ptr<GearTextSprite> sprite = Make(400, 100);
    const std::string long_(300, 'x');
    // The formatted result runs past 300 characters, and all of it arrives: 300 'x' runs, the tag,
    // then '7' in red.
    EXPECT_EQ(sprite->AddMarkupF("%s<#%s>%d", long_.c_str(), "FF0000", 7), S_OK);
    ASSERT_EQ(sprite->Runs().size(), 301u);
    EXPECT_EQ(sprite->Runs().back().code, '7');
    EXPECT_EQ(sprite->Runs().back().attrib.Peek()->baseColor, (GearColor{0xFF, 0, 0, 0xFF}));
}

TEST_F(MarkupTest, LineBreakClasses) {
    ref_ptr<GearTextSprite> sprite = Make(400, 100);
    int noStart = 0, noEnd = 0;
    // Counts the no-line-start and no-line-end classes over every 16-bit code.
    for (int code = 0; code < 0x10000; ++code) {
        const int32_t c = sprite->LineBreakClass(code);
        noStart += c == GEAR_TEXT_RUN_NO_LINE_START;
        noEnd += c == GEAR_TEXT_RUN_NO_LINE_END;
    }
    EXPECT_EQ(noStart, 85);
    EXPECT_EQ(noEnd, 20);
    EXPECT_EQ(sprite->LineBreakClass(0x5C), GEAR_TEXT_RUN_NO_LINE_END);
    EXPECT_EQ(sprite->LineBreakClass(0xA2), GEAR_TEXT_RUN_NO_LINE_END);
    EXPECT_EQ(sprite->LineBreakClass(0xDE), GEAR_TEXT_RUN_NO_LINE_START);
    // After this call, 'a' takes the no-line-start class and 'b' the no-line-end class.
    sprite->SetLineBreakClasses("a", "b", "ab");
    EXPECT_EQ(sprite->LineBreakClass('a'), GEAR_TEXT_RUN_NO_LINE_START);
    EXPECT_EQ(sprite->LineBreakClass('b'), GEAR_TEXT_RUN_NO_LINE_END);
}

TEST_F(MarkupTest, FontStyleTagsRegisterADecoration) {
    constexpr GUID style = MakeGUID("{A1000000-0000-4000-8000-0000000000F0}");
    // The tags fill one GearFontStyle. An edge colour that is not given falls back to {0, 0, 0,
    // 0x7F}.
    ASSERT_EQ(RegisterFontStyle(&style, fonts[0].Get(), "<edge size=2><font color=FF0000FF color2=0000FFFF>"), S_OK);
    ref_ptr<IGFont> font;
    GearFontStyle got;
    ASSERT_EQ(maker->GetFontInfo(&style, reinterpret_cast<IGFont**>(font.Receive()), &got), S_OK);
    EXPECT_EQ(got.flags, 0x1003u);
    EXPECT_EQ(got.edgeSize, 2);
    EXPECT_EQ(got.edgeColor, (GearColor{0, 0, 0, 0x7F}));
    EXPECT_EQ(got.edgeColor2, (GearColor{0, 0, 0, 0x7F}));
    EXPECT_EQ(got.color, (GearColor{0xFF, 0, 0, 0xFF}));
    EXPECT_EQ(got.color2, (GearColor{0, 0, 0xFF, 0xFF}));

    // Registering the same GUID again replaces the earlier style. A shadow without color2 copies
    // its color into color2, and the unknown tag <odd> is passed over without failing.
    ASSERT_EQ(RegisterFontStyle(&style, fonts[0].Get(),
                                "<shadow dx=2 dy=-3 color=11223344><shadow2 color2=01020304><blur x=1 y=2><odd>"),
              S_OK);
    ASSERT_EQ(maker->GetFontInfo(&style, reinterpret_cast<IGFont**>(font.Receive()), &got), S_OK);
    EXPECT_EQ(got.flags, 0x10310u);  // shadow, second shadow with its gradient, blur
    EXPECT_EQ(got.shadowDx, 2);
    EXPECT_EQ(got.shadowDy, -3);
    EXPECT_EQ(got.shadowColor, (GearColor{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(got.shadowColor2, (GearColor{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(got.shadow2Color, (GearColor{0, 0, 0, 0x7F}));
    EXPECT_EQ(got.shadow2Color2, (GearColor{1, 2, 3, 4}));
    EXPECT_EQ(got.blurX, 1);
    EXPECT_EQ(got.blurY, 2);

    constexpr GUID unused = MakeGUID("{A1000000-0000-4000-8000-0000000000F1}");
    // An empty tag string is refused, and nothing is registered under that GUID.
    EXPECT_EQ(RegisterFontStyle(&unused, fonts[0].Get(), ""), E_FAIL);
    EXPECT_EQ(maker->GetFontInfo(&unused, nullptr, &got), E_FAIL);
}

}  // namespace
