/*
 * Tests the conversion of Shift-JIS scenario text into text-sprite calls. ConvertEmotionMarks
 * replaces closed, known emotion marks and doubled dashes with two-byte codes. AppendScenarioText
 * splits the text into runs and handles ruby, emphasis, escapes and name templates, handing each
 * run to the sprite's AddText; RecordingText logs those calls. Over-long text is cut at the
 * sprite's run limit, and the hero's default names are swapped for the player's chosen ones from
 * the local tree. Every case is written in UTF-8 and converted with GearSjis, so the comparisons
 * are of Shift-JIS bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/config/cdb_node.h"
#include "engine/scenario/scenario.h"
#include "engine/stage/scenario_text.h"
#include "engine/text/text_sprite.h"
#include "engine/font/gear_font_maker.h"
#include "engine/registry/counter.h"
#include "engine/registry/interface_mng.h"
#include "tests/support/registry_scope.h"

namespace {

// Takes UTF-8 and returns the Shift-JIS bytes that the scenario code and the sprite work in.
std::string SjisOf(const char* utf8) { return GearSjis(utf8); }

// Records the calls instead of laying text out; a ruby of null shows as "-".
class RecordingText : public GearTextSprite {
public:
    void AddText(const char* text, const char* ruby) override {
        // Text and ruby are joined with "|", so one string per call checks both at once against
        // the expected lists.
        calls.push_back(std::string(text) + "|" + (ruby ? ruby : "-"));
    }
    std::vector<std::string> calls;
};

class NamePlayer : public GearScenario {
public:
    // Hands the scenario code this test's own tree, which is where Names writes the name settings.
    IGCDBNode* GetLocalNode() override { return local.Get(); }
    ref_ptr<IGCDBNode> local{new GearCDBNode()};
    // Every case calls this with all five values, so one player is reused while each case still
    // sets its own names and switch.
    void Names(int enable, const char* defLast, const char* defFirst, const char* curLast, const char* curFirst) {
        local->CreateLong("namemod/enable")->SetValue(enable);
        local->CreateString("namemod/default/last")->SetValue(SjisOf(defLast).c_str());
        local->CreateString("namemod/default/first")->SetValue(SjisOf(defFirst).c_str());
        local->CreateString("namemod/current/last")->SetValue(SjisOf(curLast).c_str());
        local->CreateString("namemod/current/first")->SetValue(SjisOf(curFirst).c_str());
    }
};

// Expected calls written in UTF-8, in the sprite's Shift-JIS.
std::vector<std::string> Sjis(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(SjisOf(c.c_str()));
    return out;
}

// A text sprite needs the frame clock and a font maker to be made.
class ScenarioText : public gear_test::RegistryTest {
protected:
    void SetUp() override {
        // Resets the clock to 0, so every test starts from the same frame time.
        counter->Reset(0);
        GearGetInterfaceMng()->SetInstance(IID_IGCounter, counter.Get());
        GearGetInterfaceMng()->SetInstance(IID_IGFontMaker, maker.Get());
    }
    void TearDown() override {
        // Both registrations are cleared, so the interface manager no longer points at this
        // fixture's objects once they are released.
        GearGetInterfaceMng()->SetInstance(IID_IGFontMaker, nullptr);
        GearGetInterfaceMng()->SetInstance(IID_IGCounter, nullptr);
    }
    ref_ptr<IGCounter> counter{new GearCounter()};
    ref_ptr<GearFontMaker> maker{new GearFontMaker()};
};

TEST_F(ScenarioText, EmotionMarksBecomePrivateCodes) {
    struct Case {
        const char* in;
        std::string out;
    };
    // A mark converts only when it is closed and known: "（怒" is unclosed and "（猫）" is unknown, so
    // both stay as written. A single dash stays, while two dashes become one code. In "（（泣）" the
    // first parenthesis stays as text and the conversion starts at the second.
    const Case cases[] = {
        {"（驚）", "\x98\x80"},
        {"あ（俯）い", SjisOf("あ") + "\x98\x86" + SjisOf("い")},
        {"（怒", SjisOf("（怒")},
        {"（猫）", SjisOf("（猫）")},
        {"――", "\x98\x87"},
        {"―", SjisOf("―")},
        {"（（泣）", SjisOf("（") + "\x98\x83"},
    };
    for (const Case& c : cases) {
        std::string text = SjisOf(c.in);
        ConvertEmotionMarks(&text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST_F(ScenarioText, MarkupBecomesSpriteCalls) {
    struct Case {
        const char* in;
        HRESULT result;
        std::vector<std::string> calls;
    };
    // ＜reading＞ puts ruby on the kanji run just before it, and ＜base＝reading＞ names its own base.
    // ≪≫ gives each character a ● ruby. \\n is joined to the character before it, and \\＜ yields a
    // plain ＜. Without a player, a ＠名 template shows its reading.
    const Case cases[] = {
        {"漢字＜かんじ＞です", S_OK, {"漢字|かんじ", "で|-", "す|-"}},
        {"今日は＜明日＝あした＞", S_OK, {"今日|-", "は|-", "明日|あした"}},
        {"ａ≪強い≫ｂ", S_OK, {"ａ|-", "強|●", "い|●", "ｂ|-"}},
        {"あ\\nい", S_OK, {"あ\n|-", "い|-"}},
        {"\\＜x", S_OK, {"＜|-", "x|-"}},
        {"＜キョウ＠名＞さん", S_OK, {"キョウ|-", "さ|-", "ん|-"}},
        // Every character outside a kanji run is a run of its own, handed over one behind.
        // Malformed: everything before it stays, and the broken rest shows as written.
        {"ここまで\\", E_FAIL, {"ここま|-", "で|-", "\\|-"}},
        {"前＜閉じない", E_FAIL, {"前|-", "＜閉じない|-"}},
        {"前≪閉じない", E_FAIL, {"前|-", "≪閉じない|-"}},
        {"漢字＜かんじ＞は＜閉じ", E_FAIL, {"漢字|かんじ", "は|-", "＜閉じ|-"}},
        {"", S_OK, {}},
    };
    for (const Case& c : cases) {
        ref_ptr<RecordingText> sprite(new RecordingText());
        // The scenario passed is nullptr, so no name is replaced and templates show the reading
        // they hold.
        EXPECT_EQ(AppendScenarioText(sprite.Get(), SjisOf(c.in).c_str(), nullptr), c.result) << c.in;
        EXPECT_EQ(sprite->calls, Sjis(c.calls)) << c.in;
    }
    // Marks are converted first: the glyph code is a kanji-range character of its own run.
    ref_ptr<RecordingText> sprite(new RecordingText());
    EXPECT_EQ(AppendScenarioText(sprite.Get(), SjisOf("あ（驚）").c_str(), nullptr), S_OK);
    // The expected calls are "あ" and the code as two separate calls, which shows the mark was
    // converted before the text was split into runs.
    EXPECT_EQ(sprite->calls, (std::vector<std::string>{SjisOf("あ|-"), "\x98\x80|-"}));
}

TEST_F(ScenarioText, AHugeTextStopsAtWhatTheSpriteTakes) {
    ref_ptr<NamePlayer> player(new NamePlayer());
    player->Names(1, "山田", "太郎", "佐藤", "花子");
    // The three pieces give one ever-growing kanji run, a run per kana, and ruby with names
    // switched on. 50000 copies of any of them are more than the sprite takes.
    for (const char* piece : {"漢", "あ", "あ＜漢字＝かんじ＞"}) {
        std::string text;
        for (int i = 0; i < 50000; ++i) text += SjisOf(piece);
        ref_ptr<GearTextSprite> sprite(new GearTextSprite());
        EXPECT_EQ(AppendScenarioText(sprite.Get(), text.c_str(), player.Get()), S_OK) << piece;
        EXPECT_LE(sprite->Runs().size(), GearTextSprite::kMaxRuns) << piece;
        // The count must land within 8 runs below kMaxRuns, so the cut comes near the limit and
        // not well before it. The call still returns S_OK, and IsCut reports that text was
        // dropped.
        EXPECT_GT(sprite->Runs().size(), GearTextSprite::kMaxRuns - 8) << piece;
        EXPECT_TRUE(sprite->IsCut()) << piece;
    }
}

TEST_F(ScenarioText, HeroNameInKanjiRunsAndTemplates) {
    ref_ptr<NamePlayer> player(new NamePlayer());
    struct Case {
        int enable;
        const char* curLast;
        const char* curFirst;
        const char* in;
        std::vector<std::string> calls;
    };
    // The default names are always 山田 and 太郎. With enable 0, or with current names equal to the
    // defaults, the text stays as written. The ＠名 and ＠姓・名 templates take the current names only
    // when the switch is on.
    const Case cases[] = {
        {1, "佐藤", "花子", "太郎は走った", {"花子は走っ|-", "た|-"}},
        {1, "佐藤", "花子", "山田太郎です", {"佐藤花子で|-", "す|-"}},
        {0, "佐藤", "花子", "太郎は走った", {"太郎は走っ|-", "た|-"}},
        {1, "山田", "太郎", "太郎は走った", {"太郎は走っ|-", "た|-"}},
        {1, "佐藤", "花子", "＜タロウ＠名＞さん", {"花子|-", "さ|-", "ん|-"}},
        {0, "佐藤", "花子", "＜タロウ＠名＞さん", {"タロウ|-", "さ|-", "ん|-"}},
        {1, "佐藤", "花子", "＜ヤマダ＠姓・名＞", {"佐藤|-", "・|-", "花子|-"}},
        // A chosen name that holds the default one is put in once per run, not again
        // with every kanji that follows.
        {1, "山田", "太郎丸", "太郎君が来た", {"太郎丸君が来|-", "た|-"}},
        {1, "山田川", "太郎", "山田村の人", {"山田川村の|-", "人|-"}},
        // Every default name in a run is put in, each found in the text as written.
        {1, "佐藤", "花子", "太郎太郎君", {"花子花子君|-"}},
        {1, "山田", "太郎丸", "太郎太郎君", {"太郎丸太郎丸君|-"}},
        {1, "佐藤", "花子", "山田太郎山田様", {"佐藤花子佐藤様|-"}},
        {1, "山田川", "太郎", "山田山田", {"山田川山田川|-"}},
    };
    for (const Case& c : cases) {
        player->Names(c.enable, "山田", "太郎", c.curLast, c.curFirst);
        ref_ptr<RecordingText> sprite(new RecordingText());
        EXPECT_EQ(AppendScenarioText(sprite.Get(), SjisOf(c.in).c_str(), player.Get()), S_OK);
        EXPECT_EQ(sprite->calls, Sjis(c.calls)) << c.in << " enable " << c.enable;
    }
}

}  // namespace
