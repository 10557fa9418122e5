#include "text_fixture.h"

namespace {

class LayoutTest : public TextTest {
protected:
    // The characters of each line (ruby and line breaks left out) as UTF-8 texts made
    // back into codes, and each character's left edge.
    struct Result {
        std::vector<std::vector<int>> lines;
        std::vector<std::vector<int>> lefts;
    };
    static Result Lines(GearTextSprite* sprite) {
        Result result;
        const auto& runs = sprite->Runs();
        for (const GearTextLine& line : sprite->Lines()) {
            result.lines.emplace_back();
            result.lefts.emplace_back();
            for (size_t i = line.firstRun; i < line.endRun; ++i) {
                if (runs[i].flags & (GEAR_TEXT_RUN_RUBY | GEAR_TEXT_RUN_NEWLINE)) continue;
                result.lines.back().push_back(runs[i].code);
                result.lefts.back().push_back(runs[i].rect.left);
            }
        }
        return result;
    }
};

TEST_F(LayoutTest, LinesBreakWithTheRules) {
    struct {
        const char* text;
        bool justify;
        std::vector<const char*> lines;
        std::vector<std::vector<int>> lefts;
    } cases[] = {
        // The fifth character reaches 100 and starts the next line.
        {"あいうえお", false, {"あいうえ", "お"}, {{0, 20, 40, 60}, {0}}},
        {"あいうえお", true, {"あいうえ", "お"}, {{0, 25, 50, 75}, {0}}},
        // "。" cannot begin a line: "え。" move together; e = 40, q = 13, m = 1.
        {"あいうえ。", true, {"あいう", "え。"}, {{0, 34, 67}, {0, 20}}},
        {"あいうえ。", false, {"あいう", "え。"}, {{0, 20, 40}, {0, 20}}},
        // No break point inside the first line: laid out again without the rules.
        {"あ、、、、、、、、、、", false, {"あ、、、", "、、、、", "、、、"}, {{0, 20, 40, 60}, {0, 20, 40, 60}, {0, 20, 40}}},
        // "「" cannot end a line.
        {"あいう「あ", false, {"あいう", "「あ"}, {{0, 20, 40}, {0, 20}}},
        // Half-width characters: ten fit exactly below 100 only up to nine.
        {"abcdefghij", false, {"abcdefghi", "j"}, {{0, 10, 20, 30, 40, 50, 60, 70, 80}, {0}}},
        // A line break closes a line without justifying it.
        {"あ\nいうえおか", true, {"あ", "いうえお", "か"}, {{0}, {0, 25, 50, 75}, {0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ref_ptr<GearTextSprite> sprite = Make(100, 200);
        sprite->SetJustify(c.justify);
        sprite->AddMarkup(GearSjis(c.text).c_str());
        ASSERT_EQ(sprite->Layout(), S_OK);
        const Result got = Lines(sprite.Get());
        std::vector<std::vector<int>> want;
        for (const char* line : c.lines) want.push_back(CodesOf(line));
        EXPECT_EQ(got.lines, want);
        EXPECT_EQ(got.lefts, c.lefts);
        EXPECT_FALSE(sprite->IsOverflowed());
    }
}

TEST_F(LayoutTest, RubyStaysWithItsBaseAndIsCentredAboveIt) {
    ref_ptr<GearTextSprite> sprite = Make(100, 200);
    sprite->SetMargin(0, 10, 0, 0);
    sprite->SetCharInterval(20);
    sprite->SetCharEffector(nullptr, 0);
    sprite->AddMarkup(GearSjis("あいう<漢字=かんじ>").c_str());
    ASSERT_EQ(sprite->Layout(), S_OK);
    const Result got = Lines(sprite.Get());
    ASSERT_EQ(got.lines.size(), 2u);
    EXPECT_EQ(got.lines[1], CodesOf("漢字"));
    const auto& runs = sprite->Runs();
    // Line 2 starts at 20 + gap 4 below the first; the base cells at 0 and 20.
    EXPECT_EQ(runs[3].rect, (RECT{0, 34, 20, 54}));
    EXPECT_EQ(runs[4].rect, (RECT{20, 34, 40, 54}));
    // Ruby 30 wide, centred on 20; its baseline on the line's top edge (ascent 8).
    EXPECT_EQ(runs[5].rect, (RECT{5, 26, 15, 36}));
    EXPECT_EQ(runs[6].rect, (RECT{15, 26, 25, 36}));
    EXPECT_EQ(runs[7].rect, (RECT{25, 26, 35, 36}));
    // Interval 20 ms per 20 pixels: bases at 60 and 80; ruby half way.
    EXPECT_EQ(runs[3].delay, 60u);
    EXPECT_EQ(runs[4].delay, 80u);
    for (size_t i = 5; i < 8; ++i) {
        EXPECT_EQ(runs[i].delay, 70u);
        EXPECT_TRUE(runs[i].laidOut);
    }
}

TEST_F(LayoutTest, DelaysFollowTheAdvance) {
    ref_ptr<GearTextSprite> sprite = Make(400, 100);
    sprite->SetCharInterval(60);
    sprite->SetCharEffector(nullptr, 0);
    sprite->AddText(GearSjis("ああa").c_str(), nullptr);
    ASSERT_EQ(sprite->Layout(), S_OK);
    std::vector<uint32_t> delays;
    for (const GearTextRun& run : sprite->Runs()) {
        delays.push_back(run.delay);
        EXPECT_FALSE(run.done);
    }
    EXPECT_EQ(delays, (std::vector<uint32_t>{0, 60, 120}));

    sprite->SetCharInterval(0);
    ASSERT_EQ(sprite->Layout(), S_OK);
    for (const GearTextRun& run : sprite->Runs()) EXPECT_TRUE(run.done);
    EXPECT_TRUE(sprite->IsTypingDone());
}

TEST_F(LayoutTest, OverflowAndAutomaticSize) {
    ref_ptr<GearTextSprite> sprite = Make(100, 30);
    sprite->SetMargin(5, 5, 5, 5);
    sprite->AddText(GearSjis("あいうえおか").c_str(), nullptr);  // W = 90: four a line
    ASSERT_EQ(sprite->Layout(), S_OK);
    EXPECT_EQ(sprite->Lines().size(), 2u);
    EXPECT_TRUE(sprite->IsOverflowed());
    EXPECT_EQ(sprite->Runs()[4].rect.top, 5 + 24);  // placed below all the same

    sprite->SetAutoSize(false, true);
    ASSERT_EQ(sprite->Layout(), S_OK);
    EXPECT_TRUE(sprite->IsOverflowed());
    EXPECT_EQ(sprite->GetSize()[1], 44 + 10);
    EXPECT_TRUE(sprite->NeedsLayout());
    sprite->Step();  // lays it out once more at the new size
    EXPECT_FALSE(sprite->NeedsLayout());
    EXPECT_FALSE(sprite->IsOverflowed());

    // Nothing wraps; the sprite takes the longest line.
    ref_ptr<GearTextSprite> wide = Make(50, 50);
    wide->SetMargin(3, 0, 7, 0);
    wide->SetAutoSize(true, false);
    wide->AddText(GearSjis("あいうえおか\nあa").c_str(), nullptr);
    ASSERT_EQ(wide->Layout(), S_OK);
    EXPECT_EQ(wide->Lines().size(), 2u);
    EXPECT_EQ(wide->GetSize()[0], 120 + 10);
}

TEST_F(LayoutTest, NoWidthIsAnError) {
    ref_ptr<GearTextSprite> sprite = Make(0, 100);
    ASSERT_EQ(sprite->Layout(), S_OK);  // no text: nothing to do
    sprite->AddText(GearSjis("あ").c_str(), nullptr);
    EXPECT_EQ(sprite->Layout(), E_FAIL);
    EXPECT_EQ(Boxes(), std::vector<std::string>{GearSjis("テキストスプライトの幅が設定されていません")});
    EXPECT_FALSE(sprite->Runs()[0].laidOut);
}

TEST_F(LayoutTest, EndPosition) {
    struct {
        const char* text;
        int x, y;
    } cases[] = {
        {"", 10, 5},
        {"あい", 10 + 40, 5},
        // The next character would still fit: the right margin is not taken off twice.
        {"あいうえ", 10 + 80, 5},
        // One more such character would pass the width: the start of the next line.
        {"あいうaえ", 10, 5 + 20 + 4},
        {"あいうえお", 10 + 20, 5 + 24},
        // After a trailing line break: the start of the line it opened.
        {"あ\n", 10, 5 + 24},
        {"あ\n\n", 10, 5 + 24},
        // Ruby does not move the pen off its line.
        {"<漢=かん>", 10 + 20, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ref_ptr<GearTextSprite> sprite = Make(120, 200);
        sprite->SetMargin(10, 5, 10, 0);  // W = 100
        sprite->Clear();
        sprite->AddMarkup(GearSjis(c.text).c_str());
        ASSERT_EQ(sprite->Layout(), S_OK);
        EXPECT_EQ(sprite->GetEndPos()[0], c.x);
        EXPECT_EQ(sprite->GetEndPos()[1], c.y);
    }
}

TEST_F(LayoutTest, LayoutGoesStaleOnTextAndSize) {
    ref_ptr<GearTextSprite> sprite = Make(100, 100);
    sprite->Step();
    EXPECT_FALSE(sprite->NeedsLayout());
    sprite->AddNewLine();
    EXPECT_FALSE(sprite->NeedsLayout());
    sprite->AddText("a", nullptr);
    EXPECT_TRUE(sprite->NeedsLayout());
    sprite->Step();
    sprite->SetSize(100, 100);
    EXPECT_FALSE(sprite->NeedsLayout());
    sprite->SetSize(120, 100);
    EXPECT_TRUE(sprite->NeedsLayout());
}

}  // namespace
