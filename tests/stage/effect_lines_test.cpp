/*
 * Drives GearScEffectLines with script lines written under the fake player's page, then checks
 * what reaches the host, the player, the sound service and the page tree. Run builds a fresh
 * "effect/line/N" node and passes it to EffectCommand with the current page. It runs in check
 * mode, which may only validate and report, or in run mode, which acts. Continual commands reach
 * the player through AddContinualEffect and later live as effects built by RunEffects, which tests
 * step with Frame. Reports are compared in order as collected by RecordingHost, so tests clear
 * them before each case.
 */
#include <map>
#include <string>
#include <vector>

#include "engine/stage/sc_effect_lines.h"
#include "engine/stage/sc_effect_se.h"
#include "engine/stage/sc_effect_shake.h"
#include "engine/stage/stand_mng.h"
#include "effect_fixture.h"
#include "platform/message_box.h"

namespace {

// Converts the UTF-8 literal with GearSjis so expected reports compare in the same encoding as the
// engine's reports.
std::string S(const char* utf8) { return GearSjis(utf8); }

class EffectLines : public EffectTest {
protected:
    // Every line gets its own numbered path through next, so earlier lines stay on the page. check
    // selects validation-only mode.
    HRESULT Run(const char* command, std::map<std::string, std::string> params, bool check = false) {
        IGCDBNode* line = Line(command, std::move(params));
        return lines.EffectCommand(line, player->page.Get(), check);
    }
    // Tests call this directly when a line must stay on the page for RunEffects to pick up,
    // without being run at once.
    IGCDBNode* Line(const char* command, std::map<std::string, std::string> params) {
        return Node("effect/line/" + std::to_string(next++), command, std::move(params));
    }
    // -99999 marks "never written", so a test can tell a missing setting from any value written.
    long PageLong(const char* path) {
        IGCDBDataLong* v = player->page->FindLong(path);
        return v ? v->GetValue() : -99999;
    }
    std::string PageString(const char* path) {
        IGCDBDataString* v = player->page->FindString(path);
        return v ? v->GetValue() : "<absent>";
    }

    // Built on the fixture host, so every report, picture load and frame step it makes lands in
    // host's records.
    GearScEffectLines lines{&host};
    int next = 0;
};

TEST_F(EffectLines, RequiredParametersAndNumberChecks) {
    struct Case {
        const char* command;
        std::map<std::string, std::string> params;
        HRESULT result;
        std::vector<std::string> reports;
    };
    // The cases show a pattern. A missing required parameter fails with one report. A non-numeric
    // number only reports and still returns S_OK. "12ab" passes silently, so a leading number is
    // enough. An unknown command, such as upper-case "SE" or an empty one, returns S_OK with no
    // report.
    const Case cases[] = {
        {"se", {{"vol", "abc"}}, E_FAIL, {S("パラメータfileが指定されていません")}},
        {"se", {{"file", "a"}, {"vol", "abc"}}, S_OK, {S("パラメータは、数値である必要があります(se=abc)")}},
        {"se", {{"file", "a"}, {"vol", "12ab"}}, S_OK, {}},
        {"se", {{"file", "a"}, {"vol", ""}}, S_OK, {S("パラメータは、数値である必要があります(se=)")}},
        {"se_auto_mute", {{"target_id", "env"}}, E_FAIL, {S("パラメータtrue_nameが指定されていません")}},
        {"text_speed", {}, E_FAIL, {S("パラメータtimeが指定されていません")}},
        {"wait", {{"time", "x"}}, S_OK, {S("パラメータは、数値である必要があります(wait=x)")}},
        {"yugami", {{"id", "y"}, {"lx", "-5"}, {"ly", "+5"}}, S_OK, {}},
        {"macro", {}, E_FAIL, {S("パラメータlabelが指定されていません")}},
        {"SE", {}, S_OK, {}},
        {"flash", {}, S_OK, {}},
        {"", {}, S_OK, {}},
    };
    // Both modes must give the same result and the same reports, so validation does not depend on
    // check.
    for (bool check : {true, false})
        for (const Case& c : cases) {
            host.reports.clear();
            EXPECT_EQ(Run(c.command, c.params, check), c.result) << c.command << " check " << check;
            EXPECT_EQ(host.reports, c.reports) << c.command << " check " << check;
        }
}

// The same four lines act in run mode. Here they may not play sound, add a continual effect or
// write a page setting.
TEST_F(EffectLines, CheckModeActsOnNothing) {
    EXPECT_EQ(Run("se", {{"file", "a"}}, true), S_OK);
    EXPECT_EQ(Run("se_loop", {{"file", "a"}}, true), S_OK);
    EXPECT_EQ(Run("hide", {}, true), S_OK);
    EXPECT_EQ(Run("text_effect", {}, true), S_OK);
    EXPECT_TRUE(se->played.empty());
    EXPECT_TRUE(player->added.empty());
    EXPECT_EQ(PageLong("page_setting/window/hide"), -99999);
    EXPECT_EQ(PageString("page_setting/text_effect/name"), "<absent>");
}

TEST_F(EffectLines, PageSettingsWithTheirDefaults) {
    struct Case {
        const char* command;
        std::map<std::string, std::string> params;
        std::map<std::string, long> longs;
        std::map<std::string, std::string> strings;
    };
    // The defaults show up in these cases: fade and 150 ms for text_effect, and 700 ms fade out
    // for m_fade. A negative voltime becomes 0, and any time past 600000 ms is held to 600000,
    // even 99999999999, which exceeds 32 bits. Voice volume is held to -10000..0, so 800 gives 0.
    // "25ms" reads as 25.
    const Case cases[] = {
        {"text_effect", {}, {{"page_setting/text_effect/time", 150}}, {{"page_setting/text_effect/name", "fade"}}},
        {"text_effect", {{"type", "type"}, {"time", "40"}}, {{"page_setting/text_effect/time", 40}}, {{"page_setting/text_effect/name", "type"}}},
        {"text_speed", {{"time", "25ms"}}, {{"page_setting/text_speed/time", 25}}, {}},
        {"m_fade", {}, {{"page_setting/music_fade/fadein_time", 0}, {"page_setting/music_fade/fadeout_time", 700},
                       {"page_setting/music_fade/volchange_time", 0}}, {}},
        {"m_fade", {{"fadein", "300"}, {"voltime", "-20"}}, {{"page_setting/music_fade/fadein_time", 300},
                                                          {"page_setting/music_fade/volchange_time", 0}}, {}},
        // Times and volumes are clamped as they are read, also beyond 32 bits.
        {"m_fade", {{"fadein", "2147483647"}, {"fadeout", "99999999999"}, {"voltime", "-2147483648"}},
         {{"page_setting/music_fade/fadein_time", 600000}, {"page_setting/music_fade/fadeout_time", 600000},
          {"page_setting/music_fade/volchange_time", 0}}, {}},
        {"text_speed", {{"time", "2147483647"}}, {{"page_setting/text_speed/time", 600000}}, {}},
        {"voice_volume", {}, {{"page_setting/voice_setting/volume", 0}}, {}},
        {"voice_volume", {{"vol", "-300"}}, {{"page_setting/voice_setting/volume", -300}}, {}},
        {"voice_volume", {{"vol", "-2147483648"}}, {{"page_setting/voice_setting/volume", -10000}}, {}},
        {"voice_volume", {{"vol", "800"}}, {{"page_setting/voice_setting/volume", 0}}, {}},
        {"hide", {}, {{"page_setting/window/hide", 1}}, {}},
    };
    for (const Case& c : cases) {
        // Removing page_setting before each case stops a value from an earlier case from passing a
        // later check.
        player->page->RemoveNode("page_setting");
        EXPECT_EQ(Run(c.command, c.params), S_OK) << c.command;
        for (const auto& [path, value] : c.longs) EXPECT_EQ(PageLong(path.c_str()), value) << c.command << " " << path;
        for (const auto& [path, value] : c.strings) EXPECT_EQ(PageString(path.c_str()), value) << c.command << " " << path;
    }
}

TEST_F(EffectLines, SceneFadeSettings) {
    struct Case {
        std::map<std::string, std::string> params;
        long nonwait;
    };
    // nonwait defaults to 1. "wa" set to "true" makes it 0, and "nw" set to "true" brings it back
    // to 1. "TRUE" counts as not true, so the match is case-sensitive.
    const Case cases[] = {
        {{{"time", "500"}, {"type", "wipe"}}, 1},
        {{{"wa", "true"}}, 0},
        {{{"wa", "true"}, {"nw", "true"}}, 1},
        {{{"wa", "TRUE"}}, 1},
    };
    for (const Case& c : cases) {
        player->page->RemoveNode("page_setting");
        ASSERT_EQ(Run("s_fade", c.params), S_OK);
        EXPECT_EQ(PageLong("page_setting/scene_fade/nonwait"), c.nonwait);
        EXPECT_EQ(PageLong("page_setting/scene_fade/reload"), 1);
    }
    // The last case set neither type nor time, so these are the defaults left by it.
    EXPECT_EQ(PageString("page_setting/scene_fade/type"), "cross");
    EXPECT_EQ(PageLong("page_setting/scene_fade/time"), 700);
    // The map runs in key order "-1", "1500", "2147483647". -1 is held to 0, 1500 is kept, and
    // 2147483647 is held to 600000.
    for (const auto& [time, kept] : std::map<std::string, long>{{"2147483647", 600000}, {"-1", 0}, {"1500", 1500}}) {
        ASSERT_EQ(Run("s_fade", {{"type", "block"}, {"time", time}}), S_OK);
        EXPECT_EQ(PageLong("page_setting/scene_fade/time"), kept) << time;
    }

    player->page->RemoveNode("page_setting");
    // The param text is split on "&" into pairs under scene_fade/param. "rotate=" shows that an
    // empty value is kept as an empty string.
    ASSERT_EQ(Run("s_fade", {{"type", "block"}, {"param", "size=22&dir=Right&rotate="}}), S_OK);
    EXPECT_EQ(PageString("page_setting/scene_fade/type"), "block");
    EXPECT_EQ(PageString("page_setting/scene_fade/param/size"), "22");
    EXPECT_EQ(PageString("page_setting/scene_fade/param/dir"), "Right");
    EXPECT_EQ(PageString("page_setting/scene_fade/param/rotate"), "");

    // A pair without "=": the box, the trace, and the page untouched.
    plat::ScopedRecordingSink boxes;
    // Cleared first so the check below can show that the failing line writes nothing at all.
    player->page->RemoveNode("page_setting");
    host.reports.clear();
    // The piece "width" has no "=". The line fails with one report and one message box whose text
    // is that report, the line's name in parentheses, and the raw param.
    EXPECT_EQ(Run("s_fade", {{"type", "wipe"}, {"param", "dir=up&width"}, {"name", "w1"}}), E_FAIL);
    EXPECT_EQ(player->page->FindNode("page_setting"), nullptr);
    EXPECT_EQ(host.reports, std::vector<std::string>{S("パラメータ解析エラー")});
    ASSERT_EQ(boxes.sink().shown.size(), 1u);
    EXPECT_EQ(boxes.sink().shown[0].text, S("パラメータ解析エラー") + "(w1) :dir=up&width");
}

TEST_F(EffectLines, ParamListsAndMaps) {
    struct ListCase {
        const char* text;
        HRESULT result;
        std::vector<std::string> items;
    };
    // An empty text gives one empty item, and a trailing comma adds an empty last item. Leading
    // spaces of an item are dropped but spaces before a comma are kept. Quotes group commas only
    // when the item starts with one. A quote that never closes fails.
    const ListCase lists[] = {
        {"", S_OK, {""}},
        {"1,2,3", S_OK, {"1", "2", "3"}},
        {"1,", S_OK, {"1", ""}},
        {"  1 , 2", S_OK, {"1 ", "2"}},
        {"\"a,b\",c", S_OK, {"a,b", "c"}},
        {"x\"a,b\"", S_OK, {"x\"a", "b\""}},
        {" \"open", E_FAIL, {}},
    };
    for (const ListCase& c : lists) {
        // Starting from "stale" shows that ParseParamList replaces the output instead of appending
        // to it.
        std::vector<std::string> items{"stale"};
        EXPECT_EQ(lines.ParseParamList(c.text, &items), c.result) << c.text;
        if (c.result == S_OK) {
            EXPECT_EQ(items, c.items) << c.text;
        }
    }
    struct MapCase {
        const char* text;
        HRESULT result;
        std::map<std::string, std::string> entries;
    };
    // Values keep their spaces and quotes, and a later duplicate key wins. A trailing "&" is
    // ignored and only the first "=" splits. A piece without "=" fails the whole map.
    const MapCase maps[] = {
        {"", S_OK, {}},
        {"a=1&b= x ", S_OK, {{"a", "1"}, {"b", " x "}}},
        {"a=1&a=2", S_OK, {{"a", "2"}}},
        {"file=\"r.amap\"", S_OK, {{"file", "\"r.amap\""}}},
        {"a=1&b=2&", S_OK, {{"a", "1"}, {"b", "2"}}},
        {"a=x=y", S_OK, {{"a", "x=y"}}},
        {"a=1&b", E_FAIL, {}},
    };
    for (const MapCase& c : maps) {
        std::map<std::string, std::string> entries;
        EXPECT_EQ(lines.ParseParamMap(c.text, &entries), c.result) << c.text;
        if (c.result == S_OK) {
            EXPECT_EQ(entries, c.entries) << c.text;
        }
    }
}

TEST_F(EffectLines, ShakeListsAreCheckedInBothModes) {
    for (bool check : {true, false}) {
        host.reports.clear();
        // Returns S_OK even though the time list has one element too many and the x list has an
        // unclosed quote. The three expected reports come in this order in both modes: one for
        // time, one general, one for x.
        EXPECT_EQ(Run("shake", {{"id", "q"}, {"time", "1,2,3,4"}, {"x", "\"10"}}, check), S_OK);
        EXPECT_EQ(host.reports, (std::vector<std::string>{S("パラメータの書式が異常です。要素が多すぎます(shake=1,2,3,4)"), S("書式エラー"),
                                                          S("パラメータの書式が異常です(shake=\"10)")}));
    }
}

TEST_F(EffectLines, OneShotSoundsAndContinualLines) {
    // In RecordingSe the first channel is handle 7 and the next is 8. "-300x" reads as -300, and
    // -2147483648 is held to -10000.
    ASSERT_EQ(Run("se", {{"file", "door.wav"}, {"vol", "-300x"}}), S_OK);
    EXPECT_EQ(se->played, std::vector<std::string>{"se/door.wav"});
    EXPECT_EQ(se->volumes[7], std::vector<int>{-300});
    ASSERT_EQ(Run("se", {{"file", "door.wav"}, {"vol", "-2147483648"}}), S_OK);
    EXPECT_EQ(se->volumes[8], std::vector<int>{-10000});
    se->failPlays = true;
    ASSERT_EQ(Run("se", {{"file", "gone.wav"}}), S_OK);
    EXPECT_EQ(se->volumes.size(), 2u) << "no volume for a sound that did not play";
    se->failPlays = false;
    // At advance level 3 the host is skipping, so a one-shot se plays nothing.
    host.advance = 3;
    ASSERT_EQ(Run("se", {{"file", "skip.wav"}}), S_OK);
    EXPECT_EQ(se->played.size(), 3u) << "nothing while skipping";

    ASSERT_EQ(Run("se", {{"file", "a"}, {"id", "bell"}}), S_OK);
    ASSERT_EQ(Run("se_loop", {{"file", "rain"}}), S_OK);
    ASSERT_EQ(Run("se_auto_mute", {{"target_id", "env_se"}, {"true_name", "x"}}), S_OK);
    ASSERT_EQ(Run("shake", {{"id", "quake"}}), S_OK);
    ASSERT_EQ(Run("yugami", {{"id", "haze"}, {"lx", "50"}}), S_OK);
    // An se with an id and the stock ids are used as given. se_loop without an id lands under
    // "env_se", and se_auto_mute lands under its command name.
    EXPECT_EQ(player->added, (std::vector<std::string>{"bell", "env_se", "se_auto_mute", "quake", "haze"}));
    IGCDBNode* haze = player->page->FindNode("effect/continual/haze");
    ASSERT_NE(haze, nullptr);
    EXPECT_EQ(ScNodeOfString(haze, "param/lx"), "50");
    // The wave line's missing ly and fadeout_time are written into its continual node as 100 and
    // 0.
    EXPECT_EQ(ScNodeOfString(haze, "param/ly"), "100");
    EXPECT_EQ(ScNodeOfString(haze, "param/fadeout_time"), "0");
    IGCDBNode* rain = player->page->FindNode("effect/continual/env_se");
    EXPECT_EQ(ScNodeOfString(rain, "param/fadeout"), "<absent>") << "other defaults stay out of the node";

    // "continue" only marks its id and "stop" removes it; neither touches the other list.
    ASSERT_EQ(Run("continue", {{"id", "haze"}}), S_OK);
    ASSERT_EQ(Run("stop", {{"id", "quake"}}), S_OK);
    EXPECT_EQ(player->marked, std::vector<std::string>{"haze"});
    EXPECT_EQ(player->removed, std::vector<std::string>{"quake"});
}

TEST_F(EffectLines, ContinualEffectsLiveWithTheirNodes) {
    Continual("env", "se_loop", {{"file", "rain"}});
    Continual("q", "shake", {{"id", "q"}, {"target", "sc"}});
    Continual("other", "text_speed", {});
    // The text_speed node under continual is not a continual effect, so only two effects are
    // built.
    lines.RunEffects(player->page.Get());
    ASSERT_EQ(lines.Effects().size(), 2u);
    ref_ptr<GearScEffect> rain(lines.FindEffect("env"));
    ref_ptr<GearScEffect> quake(lines.FindEffect("q"));
    EXPECT_EQ(rain->GetParent(), stage.Get());
    Frame();
    Frame();
    EXPECT_EQ(static_cast<Effect_Se*>(rain.Get())->Phase(), 4);

    // A later page: the same effects go on.
    player->page->CreateLong("effect/continual/env/sys/lifetime")->SetValue(1);
    player->page->CreateLong("effect/continual/q/sys/lifetime")->SetValue(1);
    lines.RunEffects(player->page.Get());
    EXPECT_EQ(lines.FindEffect("env"), rain.Get());

    // "se_stop" sets the fade out and removes the node; the same run's sweep stops it.
    Line("se_stop", {{"id", "env"}, {"fadeout", "300"}});
    // The se_stop line left on the page runs in this pass, then the sweep finds env's node gone.
    lines.RunEffects(player->page.Get());
    EXPECT_EQ(lines.Effects().count("env"), 0u);
    Frame();
    Frame();
    // The fade out runs from the level reached toward -7000. After 150 of its 300 ms it is still
    // above that, and after 310 ms it is at -7000.
    EXPECT_EQ(static_cast<Effect_Se*>(rain.Get())->Phase(), 6);
    Frame(150);
    EXPECT_GT(se->volumes[7].back(), -7000);
    Frame(160);
    EXPECT_EQ(se->volumes[7].back(), -7000);

    // A new node under an id in use: the old effect stops, a new one starts.
    player->page->RemoveNode("effect/line");
    // Lifetime 0 under an id already in use counts as a new node. The old shake leaves the stage
    // one frame later.
    Continual("q", "shake", {{"id", "q"}, {"target", "sc"}}, 0);
    lines.RunEffects(player->page.Get());
    ASSERT_EQ(lines.Effects().count("q"), 1u);
    EXPECT_NE(lines.FindEffect("q"), quake.Get());
    Frame();
    EXPECT_FALSE(quake->HasParent());
}

// The director makes the continual effects: its own beside the stock ones.
TEST_F(EffectLines, ContinualEffectsAreMadeByTheDirector) {
    struct Sparkle final : GearScEffect {
        // Counts non-null nodes, so params shows how many times the lines passed it a node.
        void SetParam(IGCDBNode* node, IGCDBNode*) override { params += node ? 1 : 0; }
        int params = 0;
    };
    ref_ptr<Sparkle> own(new Sparkle());
    // Returns the test's own effect only for "sparkle" commands. Every other command gets an empty
    // ref_ptr and falls back to the stock effects.
    host.makeEffect = [&](IGCDBNode* node) {
        IGCDBDataString* command = node->FindString("command");
        return std::string(command ? command->GetValue() : "") == "sparkle" ? ref_ptr<GearScEffect>(own.Get())
                                                                              : ref_ptr<GearScEffect>();
    };
    Continual("glitter", "sparkle", {});
    Continual("env", "se_loop", {{"file", "rain"}});
    lines.RunEffects(player->page.Get());
    EXPECT_EQ(lines.FindEffect("glitter"), own.Get());
    // The lines still Init the director's effect with its command and attach it under the stage,
    // as they do for stock ones.
    EXPECT_EQ(own->Command(), "sparkle");
    EXPECT_EQ(own->params, 1);
    EXPECT_EQ(own->GetParent(), stage.Get());
    EXPECT_NE(dynamic_cast<Effect_Se*>(lines.FindEffect("env")), nullptr);
}

TEST_F(EffectLines, WaitsOnTheFrameClock) {
    ASSERT_EQ(Run("wait", {{"time", "0"}}), S_OK);
    EXPECT_EQ(host.frames, 1);
    host.frames = 0;
    ASSERT_EQ(Run("wait", {{"time", "100"}}), S_OK);
    // Six 16 ms steps reach 96 ms and seven reach 112 ms, the first at or past 100. Add the
    // starting step and that is eight in all.
    EXPECT_EQ(host.frames, 1 + 7) << "16 ms frames until 100 ms have passed";
    host.frames = 0;
    ASSERT_EQ(Run("wait", {{"time", "-5"}}), S_OK);
    EXPECT_EQ(host.frames, 1) << "a negative time waits no time";

    // Levels: fast-forward (2) ends the default wait; only skip-to-menu ends skip "false".
    player->advance = 3;
    host.frames = 0;
    ASSERT_EQ(Run("wait", {{"time", "1000"}}), S_OK);
    EXPECT_EQ(host.frames, 1);
    host.frames = 0;
    // Keeps calling Frame() so the stage clock still runs while the test changes advance.
    host.onFrame = [this] {
        Frame();
        if (host.frames == 5) player->advance = 5;
    };
    ASSERT_EQ(Run("wait", {{"time", "1000"}, {"skip", "false"}}), S_OK);
    EXPECT_EQ(host.frames, 5);
    player->advance = 1;
    host.frames = 0;
    ASSERT_EQ(Run("wait", {{"time", "1000"}, {"level", "text"}}), S_OK);
    EXPECT_EQ(host.frames, 1);
    // "TRUE" is not "true", so it gives level 5, the level that only skip-to-menu reaches.
    EXPECT_EQ(GearScEffectLines::AdvanceLevel("true", "pause"), 2);
    EXPECT_EQ(GearScEffectLines::AdvanceLevel("true", "text"), 1);
    EXPECT_EQ(GearScEffectLines::AdvanceLevel("TRUE", "text"), 5);
}

TEST_F(EffectLines, BlockingShakeRunsItsSecondAndMovesNothing) {
    // With no params a blocking shake runs 1000 ms, 62 to 65 steps of 16 ms, and leaves the view
    // alone because its target is empty.
    ASSERT_EQ(Run("shake", {}), S_OK);
    EXPECT_GE(host.frames, 1000 / 16);
    EXPECT_LE(host.frames, 1000 / 16 + 3);
    EXPECT_EQ(display->viewCalls, 0) << "the node's empty target is no screen";
}

TEST_F(EffectLines, MacroSplitsItsParametersAndSwapsPages) {
    struct Case {
        std::string param;
        std::vector<std::string> args;
    };
    const std::string longPiece(3000, 'z');
    // Always nine slots. An empty piece stops the filling, so "a,,c" keeps only "a". The ninth
    // slot takes its first word without leading spaces. The first piece keeps its spaces, and a
    // 3000-character piece is kept whole.
    const Case cases[] = {
        {"a,b", {"a", "b", "", "", "", "", "", "", ""}},
        {"a,,c", {"a", "", "", "", "", "", "", "", ""}},
        {"1,2,3,4,5,6,7,8, nine tail", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}},
        {" x y,z", {" x y", "z", "", "", "", "", "", "", ""}},
        {longPiece + ",b", {longPiece, "b", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(GearScEffectLines::SplitMacroParams(c.param), c.args) << c.param.substr(0, 20);

    player->previous->CreateString("text/text")->SetValue("before");
    player->page->CreateString("text/text")->SetValue("now");
    // Checked below to show the call leaves macro_ref as it found it.
    player->local->CreateLong("macro_ref/depth")->SetValue(3);
    ASSERT_EQ(Run("macro", {{"label", "*m"}, {"param", "p,q"}}), S_OK);
    ASSERT_EQ(player->macros.size(), 1u);
    EXPECT_EQ(player->macros[0][0], "*m");
    EXPECT_EQ(player->macros[0][1], "p");
    EXPECT_EQ(player->macros[0][2], "q");
    // The macro ran on a copy of the previous page; afterwards it is the previous page.
    EXPECT_EQ(ScNodeOfString(player->macroPages[0].Get(), "text/text"), "before");
    // The current page keeps its own text and gets no "macro" node, because the marker went to the
    // tree the macro ran on.
    EXPECT_EQ(ScNodeOfString(player->page.Get(), "text/text"), "now");
    EXPECT_EQ(player->page->FindNode("macro"), nullptr);
    EXPECT_EQ(ScNodeOfString(player->previous.Get(), "macro/ran"), "*m");
    EXPECT_EQ(player->local->FindLong("macro_ref/depth")->GetValue(), 3);
    EXPECT_EQ(player->local->FindNode("macro_ref/page"), nullptr) << "macro_ref is put back as it was";
}

}  // namespace

namespace {

TEST_F(EffectLines, StandingPictureCommandsReachTheManager) {
    ref_ptr<GearStandMng> stands(new GearStandMng(nullptr));
    host.stand = stands.Get();
    // A move without a time still starts. wait_st_move sets level 1 for "text" and 5 for skip
    // "no". st_fade without a type means scene mode, and st_move without pos fails with one
    // report.
    ASSERT_EQ(Run("st_move", {{"char", "haru"}, {"pos", "100,0|200,0"}}), S_OK);
    EXPECT_TRUE(stands->IsMoving()) << "a move without a time still moves";
    ASSERT_EQ(Run("wait_st_move", {{"level", "text"}}), S_OK);
    EXPECT_EQ(stands->GetWaitLevel(), 1);
    ASSERT_EQ(Run("wait_st_move", {{"skip", "no"}}), S_OK);
    EXPECT_EQ(stands->GetWaitLevel(), 5);
    ASSERT_EQ(Run("st_fade", {{"type", "stmove"}}), S_OK);
    EXPECT_EQ(stands->GetMode(), GEAR_STAND_MODE_STMOVE);
    ASSERT_EQ(Run("st_fade", {}), S_OK);
    EXPECT_EQ(stands->GetMode(), GEAR_STAND_MODE_SCENE);
    host.reports.clear();
    EXPECT_EQ(Run("st_move", {{"char", "haru"}}), E_FAIL);
    EXPECT_EQ(host.reports, std::vector<std::string>{S("パラメータposが指定されていません")});
}

}  // namespace
