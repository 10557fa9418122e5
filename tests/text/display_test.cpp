#include <functional>
#include <vector>

#include "engine/image/bg.h"
#include "engine/job/root_job.h"
#include "tests/support/pictures.h"
#include "text_fixture.h"

namespace {

class DisplayTest : public TextTest {
protected:
    static std::vector<uint8_t> Alphas(GearTextSprite* sprite) {
        std::vector<uint8_t> alphas;
        for (const GearTextRun& run : sprite->Runs())
            if (run.container.Peek()) alphas.push_back(run.container.Peek()->IsVisible() ? run.container.Peek()->GetAlpha() : 0);
        return alphas;
    }
    // A sprite showing the text with back glyphs under its front ones.
    ref_ptr<GearTextSprite> WithBackGlyphs(const char* utf8) {
        ref_ptr<GearTextSprite> sprite = Make(400, 100);
        GearTextFontSet back = set;
        back.mainStyle = kBackStyle;
        sprite->SetBackFont(back);
        sprite->AddText(GearSjis(utf8).c_str(), nullptr);
        return sprite;
    }
    // Keys of the sprite's children in drawing order.
    static std::vector<int32_t> ChildKeys(GearJob* job) {
        std::vector<int32_t> keys;
        GearJobEnum* e = job->EnumBegin();
        while (GearJob* child = job->EnumNext(e)) keys.push_back(child->GetKey());
        job->EnumEnd(e);
        return keys;
    }
};

TEST_F(DisplayTest, CharactersFadeInTogetherWithoutInterval) {
    ref_ptr<GearTextSprite> sprite = Make(400, 100);
    sprite->SetCharEffector(nullptr, 250);
    sprite->AddText(GearSjis("あいう").c_str(), nullptr);
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{0, 0, 0}));
    Advance(125);
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{127, 127, 127}));
    // The glyph sprites follow their containers.
    GearSprite* glyph = sprite->Runs()[1].container.Peek()->GetFrontSprite();
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->GetAlpha(), 127);
    EXPECT_TRUE(glyph->IsVisible());
    EXPECT_EQ(glyph->GetPosition()[0], 20.0f);
    EXPECT_FALSE(sprite->IsTypingDone());
    Advance(125);
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_TRUE(sprite->IsTypingDone());
}

TEST_F(DisplayTest, CharactersAppearOneAfterAnother) {
    ref_ptr<GearTextSprite> sprite = Make(400, 100);
    sprite->SetCharInterval(60);
    sprite->SetCharEffector(nullptr, 40);
    sprite->AddText(GearSjis("ああa").c_str(), nullptr);  // delays 0, 60, 120
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_TRUE(sprite->Runs()[0].container.Peek()->IsVisible());
    EXPECT_FALSE(sprite->Runs()[1].container.Peek()->IsVisible());
    Advance(70);
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{255, 63, 0}));
    EXPECT_TRUE(sprite->Runs()[0].done);
    EXPECT_FALSE(sprite->Runs()[2].container.Peek()->IsVisible());

    // Text appended meanwhile: delays from 0 again, counting only what is not shown yet,
    // against the display clock that kept running: the second character (now delay 0)
    // is due at once, "a" at 60 and the new one at 90.
    sprite->AddText(GearSjis("い").c_str(), nullptr);
    Advance(10);
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{255, 255, 127, 0}));
    EXPECT_EQ(sprite->Runs()[3].delay, 90u);
    Advance(50);
    Frame(sprite.Get());
    EXPECT_TRUE(sprite->IsTypingDone());
}

TEST_F(DisplayTest, FinishTypingShowsEverything) {
    ref_ptr<GearTextSprite> sprite = Make(400, 100);
    sprite->SetCharInterval(100);
    sprite->SetCharEffector(nullptr, 50);
    sprite->AddMarkup(GearSjis("あ<漢字=かんじ>い").c_str());
    Frame(sprite.Get());
    Advance(30);
    Frame(sprite.Get());
    EXPECT_FALSE(sprite->IsTypingDone());
    sprite->FinishTyping();
    EXPECT_TRUE(sprite->IsTypingDone());
    Frame(sprite.Get());
    for (const GearTextRun& run : sprite->Runs()) {
        EXPECT_TRUE(run.container.Peek()->IsVisible());
        EXPECT_EQ(run.container.Peek()->GetAlpha(), 255);
    }
}

// Once every character is shown whole the steps leave the runs alone, yet what changes
// afterwards still shows at the next frame: a character dimmed or hidden from outside is
// shown whole again, text added later types in, a cleared text starts anew.
TEST_F(DisplayTest, AWhollyShownTextStillTakesChanges) {
    ref_ptr<GearTextSprite> sprite = WithBackGlyphs("あい");
    sprite->SetCharInterval(60);
    sprite->SetCharEffector(nullptr, 40);
    sprite->AddText(GearSjis("う").c_str(), nullptr);
    Frame(sprite.Get());
    Advance(500);
    for (int i = 0; i < 3; ++i) Frame(sprite.Get());
    ASSERT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_FALSE(sprite->FrameDue().everyFrame);

    GearTextSpriteContainer* first = sprite->Runs()[0].container.Peek();
    GearTextSpriteContainer* second = sprite->Runs()[1].container.Peek();
    first->SetAlpha(10);
    second->SetVisible(false);
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{255, 255, 255}));
    for (GearSprite* glyph : {first->GetFrontSprite(), first->GetBackSprite(), second->GetFrontSprite()}) {
        ASSERT_NE(glyph, nullptr);
        EXPECT_TRUE(glyph->IsVisible());
        EXPECT_EQ(glyph->GetAlpha(), 255);
    }

    sprite->AddText(GearSjis("え").c_str(), nullptr);
    EXPECT_TRUE(sprite->FrameDue().everyFrame);
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{255, 255, 255, 0}));
    Advance(20);
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{255, 255, 255, 127}));
    Advance(20);
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_FALSE(sprite->FrameDue().everyFrame);

    sprite->Clear();
    sprite->SetCharEffector(nullptr, 40);
    sprite->AddText(GearSjis("お").c_str(), nullptr);
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{0}));
    Advance(40);
    Frame(sprite.Get());
    EXPECT_EQ(Alphas(sprite.Get()), (std::vector<uint8_t>{255}));
}

// A container that has settled still hands each later change to its glyphs at its next
// step, and glyphs it makes anew get its state although that state did not change.
TEST_F(DisplayTest, GlyphsFollowASettledContainer) {
    ref_ptr<GearTextSprite> sprite = WithBackGlyphs("あい");
    sprite->FinishTyping();
    for (int i = 0; i < 3; ++i) Frame(sprite.Get());
    GearTextSpriteContainer* second = sprite->Runs()[1].container.Peek();
    auto glyphs = [second] { return std::vector<GearSprite*>{second->GetFrontSprite(), second->GetBackSprite()}; };
    for (GearSprite* glyph : glyphs()) {
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->GetAlpha(), 255);
    }

    second->SetAlpha(100);
    second->Step();
    for (GearSprite* glyph : glyphs()) EXPECT_EQ(glyph->GetAlpha(), 100);
    second->SetVisible(false);
    second->Step();
    for (GearSprite* glyph : glyphs()) EXPECT_FALSE(glyph->IsVisible());
    second->SetVisible(true);
    const int moved[4] = {60, 7, 80, 27};
    second->SetRect(moved);
    second->Step();
    for (GearSprite* glyph : glyphs()) {
        EXPECT_TRUE(glyph->IsVisible());
        EXPECT_EQ(glyph->GetPosition()[0], 60.0f);
        EXPECT_EQ(glyph->GetPosition()[1], 7.0f);
    }

    // Made again: the new glyphs start from their own defaults.
    second->Unrealize();
    second->Step();
    for (GearSprite* glyph : glyphs()) {
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->GetAlpha(), 100);
        EXPECT_EQ(glyph->GetPosition()[0], 60.0f);
    }
}

// Under a root job a made and mirrored container rests, its steps passed by; each change
// of what its glyphs show wakes it, and the next frame hands the change on: a character
// typed in fades in on screen, one moved or made again shows so.
TEST_F(DisplayTest, ARestingContainerWakesForEachChangeOfItsGlyphs) {
    struct Case {
        const char* what;
        std::function<void(GearTextSpriteContainer*)> change;
        std::function<void(GearSprite*)> check;
    };
    const int moved[4] = {60, 7, 80, 27};
    const std::vector<Case> cases = {
        {"moved", [&moved](GearTextSpriteContainer* c) { c->SetRect(moved); },
         [](GearSprite* g) { EXPECT_EQ(g->GetPosition()[0], 60.0f); }},
        {"made again", [](GearTextSpriteContainer* c) { c->Unrealize(); },
         [](GearSprite* g) { EXPECT_EQ(g->GetAlpha(), 255); }},
    };
    auto frontAlphas = [](GearTextSprite* sprite) {
        std::vector<int> alphas;
        for (const GearTextRun& run : sprite->Runs()) {
            GearTextSpriteContainer* c = run.container.Peek();
            alphas.push_back(c && c->GetFrontSprite() ? c->GetFrontSprite()->GetAlpha() : -1);
        }
        return alphas;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ref_ptr<GearRootJob> root(new GearRootJob());
        ref_ptr<GearTextSprite> sprite = WithBackGlyphs("あい");
        sprite->FinishTyping();
        root->AddChild(sprite.Get(), 0);
        for (int i = 0; i < 3; ++i) root->RunFrame();
        GearTextSpriteContainer* second = sprite->Runs()[1].container.Peek();
        ASSERT_TRUE(second->RestsInWalk());

        c.change(second);
        EXPECT_FALSE(second->RestsInWalk());
        root->RunFrame();
        for (GearSprite* glyph : {second->GetFrontSprite(), second->GetBackSprite()}) {
            ASSERT_NE(glyph, nullptr);
            c.check(glyph);
        }
        EXPECT_TRUE(second->RestsInWalk());

        // Typed in after: the new character's glyph fades in frame by frame, its container
        // woken by each alpha the display gives it.
        sprite->SetCharEffector(nullptr, 40);
        sprite->AddText(GearSjis("う").c_str(), nullptr);
        root->RunFrame();
        root->RunFrame();
        EXPECT_EQ(frontAlphas(sprite.Get()), (std::vector<int>{255, 255, 0}));
        Advance(20);
        root->RunFrame();
        EXPECT_EQ(frontAlphas(sprite.Get()), (std::vector<int>{255, 255, 127}));
        Advance(20);
        root->RunFrame();
        EXPECT_EQ(frontAlphas(sprite.Get()), (std::vector<int>{255, 255, 255}));
        root->DetachAll();
    }
}

TEST_F(DisplayTest, BackGlyphsLieBeneathEveryFrontGlyph) {
    ref_ptr<GearTextSprite> sprite = WithBackGlyphs("あい");
    EXPECT_EQ(ChildKeys(sprite.Get()), (std::vector<int32_t>{0, 0}));
    Frame(sprite.Get());
    EXPECT_EQ(ChildKeys(sprite.Get()), (std::vector<int32_t>{0, 0, 1, 1, 2, 2}));
    GearTextSpriteContainer* second = sprite->Runs()[1].container.Peek();
    ASSERT_NE(second->GetBackSprite(), nullptr);
    EXPECT_EQ(second->GetBackSprite()->GetPosition()[0], 20.0f);

    sprite->Clear();
    sprite->Flush();
    EXPECT_EQ(ChildKeys(sprite.Get()), std::vector<int32_t>{});
}

TEST_F(DisplayTest, RubyGlyphsUseTheSecondStyle) {
    ref_ptr<GearTextSprite> sprite = Make(400, 100);
    sprite->AddMarkup(GearSjis("<字=じ>").c_str());
    Frame(sprite.Get());
    ref_ptr<IGBg> ruby, expected;
    GearTextSpriteContainer* container = sprite->Runs()[1].container.Peek();
    ruby = ref_ptr<IGBg>(container->GetFrontImage());
    ASSERT_EQ(maker->GetFont(sprite->Runs()[1].code, &kRubyStyle, reinterpret_cast<IGBg**>(expected.Receive()),
                             nullptr, nullptr),
              S_OK);
    EXPECT_EQ(ruby.Get(), expected.Get());  // the same cached image
    EXPECT_EQ(sprite->Runs()[1].metrics.advance, 10);
}

TEST_F(DisplayTest, RenderToBgDrawsEveryFrontGlyphOpaque) {
    ref_ptr<GearTextSprite> sprite = Make(64, 40);
    sprite->SetMargin(2, 3, 0, 0);
    sprite->SetCharInterval(500);
    sprite->SetCharEffector(nullptr, 500);
    sprite->AddMarkup(GearSjis("あ<#FF0000>a\\<").c_str());
    ref_ptr<IGBg> picture;
    ASSERT_EQ(sprite->RenderToBg(reinterpret_cast<IGBg**>(picture.Receive())), S_OK);
    EXPECT_EQ(ChildKeys(sprite.Get()), (std::vector<int32_t>{0, 0, 0}));  // no glyph sprite left behind
    ASSERT_EQ(*picture->GetSize(), (SIZE{64, 40}));

    // The same glyphs put together by hand: white "あ" at (2, 3), red "a" and "<" after it.
    ref_ptr<IGBg> want(new GearBg());
    ASSERT_EQ(want->Create(64, 40, true, false), S_OK);
    ref_ptr<IGFont> font;
    GearFontStyle red;
    maker->GetFontInfo(&kMainStyle, reinterpret_cast<IGFont**>(font.Receive()), &red);
    red.color = red.color2 = {0xFF, 0, 0, 0xFF};
    red.flags |= GEAR_FONT_STYLE_COLOR | GEAR_FONT_STYLE_COLOR2;
    const struct {
        int code;
        bool coloured;
        int x;
    } glyphs[] = {{0x82A0, false, 2}, {'a', true, 22}, {'<', true, 32}};
    for (const auto& g : glyphs) {
        ref_ptr<IGBg> image;
        if (g.coloured)
            maker->MakeCharImage(g.code, font.Get(), &red, reinterpret_cast<IGBg**>(image.Receive()), nullptr, nullptr);
        else
            maker->GetFont(g.code, &kMainStyle, reinterpret_cast<IGBg**>(image.Receive()), nullptr, nullptr);
        want->Blt(image.Get(), g.x, 3, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    }
    const auto pixels = [](IGBg* bg) {
        std::vector<uint32_t> all;
        for (int y = 0; y < 40; ++y) all.insert(all.end(), bg->GetLineTableConst()[y], bg->GetLineTableConst()[y] + 64);
        return all;
    };
    EXPECT_TRUE(gear_test::SamePixels(pixels(picture.Get()), pixels(want.Get()), 64, 40));
    // Block font: the top-left pixel of each black box, 2 pixels in and down.
    EXPECT_EQ(picture->GetLineTableConst()[3 + 2][2 + 2], 0xFFFFFFFFu);
    EXPECT_EQ(picture->GetLineTableConst()[3 + 2][22 + 2], 0xFFFF0000u);
    EXPECT_EQ(picture->GetLineTableConst()[0][0], 0u);
}

}  // namespace
