/*
 * Tests GearScSceneFade, which reads the page's page_setting/scene_fade entries and the user's
 * view/screen_effect. From these it builds fader plug-ins and hands them to the host, which
 * records them as transitions. Settings rewrites the page's settings for each case, and Chosen
 * runs the fade once and casts the single recorded plug-in to the class the test asks for. Play
 * then drives that plug-in through Begin, Prepare, five Update and Draw pairs and End on small
 * pictures. The host, player and mng come from EffectTest.
 */
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/codec/gear_alpha_map.h"
#include "engine/fader/sf_block_fade.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/fader/sf_panel_fade.h"
#include "engine/fader/sf_shading_off_fade.h"
#include "engine/fader/sf_wipe.h"
#include "engine/stage/sc_scene_fade.h"
#include "engine/stream/file_stream.h"
#include "effect_fixture.h"
#include "tests/support/files.h"

namespace {

class SceneFade : public EffectTest {
protected:
    // The page's scene-fade settings; nonwait written as given.
    void Settings(const char* type, int time, int nonwait, std::map<std::string, std::string> params = {}) {
        // Removing the whole node first means a parameter from an earlier case cannot carry into
        // the next. When type is null, no type entry is written at all.
        player->page->RemoveNode("page_setting");
        if (type) player->page->CreateString("page_setting/scene_fade/type")->SetValue(type);
        player->page->CreateLong("page_setting/scene_fade/time")->SetValue(time);
        player->page->CreateLong("page_setting/scene_fade/nonwait")->SetValue(nonwait);
        // Every parameter, numbers included, is written as a string under param/.
        for (const auto& [k, v] : params)
            player->page->CreateString(("page_setting/scene_fade/param/" + k).c_str())->SetValue(v.c_str());
    }
    // The one transition the page ran.
    template <class T>
    T* Chosen(int flags, int* ms = nullptr, bool* wait = nullptr) {
        // Clearing first makes the size check count only the transitions of this one call.
        host.transitions.clear();
        EXPECT_EQ(GearScSceneFade(&host, player->page.Get(), flags), S_OK);
        EXPECT_EQ(host.transitions.size(), 1u);
        // Returns nullptr rather than reading back() of an empty list.
        if (host.transitions.empty()) return nullptr;
        RecordedTransition& t = host.transitions.back();
        if (ms) *ms = t.ms;
        if (wait) *wait = t.wait;
        // The cast yields null when the page chose another plug-in class, and the next check
        // reports that.
        T* plugin = dynamic_cast<T*>(t.plugin.Get());
        EXPECT_NE(plugin, nullptr) << "another plug-in than asked";
        return plugin;
    }
    void ScreenEffect(const char* value) { player->user->CreateString("view/screen_effect")->SetValue(value); }
    // The transition's frames as the scene fader plays them, on small pictures.
    void Play(IGFaderPlugin* plugin, int ms) {
        ref_ptr<IGBg> from, to, screen;
        // Makes three fresh 80x60 pictures through the manager: the old one, the new one and the
        // screen.
        for (ref_ptr<IGBg>* p : {&from, &to, &screen}) {
            mng->CreateInstance(CLSID_GearBg, p->ReceiveUnknown());
            ASSERT_EQ((*p)->Create(80, 60, false, false), S_OK);
        }
        const RECT all{0, 0, 80, 60};
        plugin->Begin(ms, from.Get());
        plugin->Prepare(ms, from.Get(), to.Get());
        // Parts 0 to 4 give the times ms*part/4 in integers. With ms 900 these are 0, 225, 450,
        // 675 and 900, so both the start and the end are drawn.
        for (int part = 0; part <= 4; ++part) {
            plugin->Update(ms, ms * part / 4, to.Get());
            plugin->Draw(screen.Get(), &all, to.Get());
        }
        plugin->End();
    }
};

TEST_F(SceneFade, TimesWaitsAndTheUserSetting) {
    struct Case {
        const char* screen;
        const char* type;
        int time, nonwait, flags;
        int ms;
        bool wait;
    };
    // Rows 1 to 3 show the flags deciding the time: flags 2 gives 1000 ms and flags 4 gives 400,
    // while nonwait 1 turns the wait off. With "high", flags 4 gives 200 instead of 400, and a
    // page time of 900 gives 450. A page time of 1 does not reach the plug-in as 1: it gives 700
    // for an unknown type and 0 for panel.
    const Case cases[] = {
        {"normal", nullptr, 0, 1, 2, 1000, false},
        {"normal", nullptr, 0, 0, 4, 400, true},
        {"normal", nullptr, 0, 0, 4 | 1, 1000, true},
        {"high", nullptr, 0, 0, 4, 200, true},
        {"high", "cross", 900, 0, 2, 450, true},
        {"high", "mystery", 1, 0, 2, 700, true},
        {"high", "panel", 1, 0, 2, 0, true},
    };
    for (const Case& c : cases) {
        ScreenEffect(c.screen);
        Settings(c.type, c.time, c.nonwait);
        int ms = -1;
        bool wait = false;
        IGFaderPlugin* plugin = Chosen<IGFaderPlugin>(c.flags, &ms, &wait);
        EXPECT_EQ(ms, c.ms) << c.screen << " " << (c.type ? c.type : "-") << " " << c.flags;
        EXPECT_EQ(wait, c.wait) << c.screen << " " << c.flags;
        // With no type or an unknown type, the test expects a plain cross fade on curve 4 with no
        // rule map.
        if (!c.type || std::string(c.type) == "mystery") {
            auto* cross = dynamic_cast<SfCrossFade*>(plugin);
            ASSERT_NE(cross, nullptr);
            EXPECT_EQ(cross->Curve(), 4);
            EXPECT_EQ(cross->Rule(), nullptr);
        }
    }

    // "none": a cross fade of 0 ms ends the frozen picture first; the chosen one follows.
    ScreenEffect("none");
    Settings("wipe", 500, 1);
    host.transitions.clear();
    // Flags 2 under "none" are expected to record two transitions, in the order checked below.
    GearScSceneFade(&host, player->page.Get(), 2);
    ASSERT_EQ(host.transitions.size(), 2u);
    EXPECT_EQ(host.transitions[0].ms, 0);
    EXPECT_NE(dynamic_cast<SfCrossFade*>(host.transitions[0].plugin.Get()), nullptr);
    EXPECT_NE(dynamic_cast<SfWipe*>(host.transitions[1].plugin.Get()), nullptr);
}

TEST_F(SceneFade, EachTypeGetsItsArguments) {
    // The shadeoff type matches regardless of case ("Reverse" gives 1, "both" gives 2, none gives
    // 0), and flush "TRUE" gives 1.
    Settings("shadeoff", 0, 0, {{"type", "Reverse"}, {"flush", "TRUE"}});
    SfShadingOffFade* shade = Chosen<SfShadingOffFade>(2);
    ASSERT_TRUE(shade);
    EXPECT_EQ(shade->Type(), 1);
    EXPECT_EQ(shade->Flush(), 1);
    Settings("shadeoff", 0, 0, {{"type", "both"}});
    shade = Chosen<SfShadingOffFade>(2);
    ASSERT_TRUE(shade);
    EXPECT_EQ(shade->Type(), 2);
    EXPECT_EQ(shade->Flush(), 0);
    Settings("shadeoff", 0, 0);
    EXPECT_EQ(Chosen<SfShadingOffFade>(2)->Type(), 0);

    Settings("rotate", 0, 0, {{"zoom", "both"}, {"rotate", "prev"}, {"round", "90"}});
    SfRotateFade* rotate = Chosen<SfRotateFade>(2);
    ASSERT_TRUE(rotate);
    EXPECT_EQ(rotate->Flags(), 0x32);
    EXPECT_FLOAT_EQ(rotate->Turns(), 0.25f);
    Settings("rotate", 0, 0, {{"reverse", "T"}, {"interpol", "bilinear"}, {"round", ""}});
    rotate = Chosen<SfRotateFade>(2);
    ASSERT_TRUE(rotate);
    EXPECT_EQ(rotate->Flags(), 0x11 | 0x04 | 0x40);
    EXPECT_FLOAT_EQ(rotate->Turns(), 0.5f);
    // The spelling "reverce" that scenarios also use; "reverse" wins when both are given.
    Settings("rotate", 0, 0, {{"reverce", "true"}});
    EXPECT_EQ(Chosen<SfRotateFade>(2)->Flags(), 0x11 | 0x04);
    Settings("rotate", 0, 0, {{"reverse", "false"}, {"reverce", "true"}});
    EXPECT_EQ(Chosen<SfRotateFade>(2)->Flags(), 0x11);

    Settings("panel", 0, 0, {{"type", "3"}});
    EXPECT_EQ(Chosen<SfPanelFade>(2)->Type(), 3);

    // Dir matches regardless of case. Size, move and float are not given here, so 10, 100 and 20
    // are the defaults.
    Settings("block", 0, 0, {{"rotate", "True"}, {"dir", "LEFT"}, {"time_ratio", "0.25"}});
    SfBlockFade* block = Chosen<SfBlockFade>(2);
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->Rotates()) << "block compares rotate exactly";
    EXPECT_EQ(block->Direction(), SfBlockFade::kLeft);
    EXPECT_EQ(block->BlockSize(), 10);
    EXPECT_EQ(block->Move(), 100);
    EXPECT_EQ(block->FloatDistance(), 20);
    EXPECT_FLOAT_EQ(block->TimeRatio(), 0.25f);

    // Dir "Both_V2" matches regardless of case. The width is not given, so 800 is the default.
    Settings("wipe", 0, 0, {{"dir", "Both_V2"}, {"sudare", "4"}});
    SfWipe* wipe = Chosen<SfWipe>(2);
    ASSERT_TRUE(wipe);
    EXPECT_EQ(wipe->Width(), 800);
    EXPECT_EQ(wipe->Sudare(), 4);
    EXPECT_EQ(wipe->Direction(), SF_WIPE_BOTH_V2);

    // Only the wavelength is given here, so the period of 1500 is the default.
    Settings("raster", 0, 0, {{"l", "90"}});
    SfRasterFade* raster = Chosen<SfRasterFade>(2);
    ASSERT_TRUE(raster);
    EXPECT_FLOAT_EQ(raster->Period(), 1500.0f);
    EXPECT_FLOAT_EQ(raster->Wavelength(), 90.0f);
}

// Numbers no scenario means are held as the page's parameters are read, and the
// transitions then play without leaving their types; what scenarios write stays.
TEST_F(SceneFade, ParametersOutOfRangeAreHeldAsTheyAreRead) {
    using Read = std::function<double(IGFaderPlugin*)>;
    // Each Read takes one value from the plug-in, cast by reference to its class. If the class
    // differs, the cast throws std::bad_cast and the case fails.
    const Read size = [](IGFaderPlugin* p) { return dynamic_cast<SfBlockFade&>(*p).BlockSize(); };
    const Read move = [](IGFaderPlugin* p) { return dynamic_cast<SfBlockFade&>(*p).Move(); };
    const Read drift = [](IGFaderPlugin* p) { return dynamic_cast<SfBlockFade&>(*p).FloatDistance(); };
    const Read ratio = [](IGFaderPlugin* p) { return dynamic_cast<SfBlockFade&>(*p).TimeRatio(); };
    const Read turns = [](IGFaderPlugin* p) { return dynamic_cast<SfRotateFade&>(*p).Turns(); };
    const Read width = [](IGFaderPlugin* p) { return dynamic_cast<SfWipe&>(*p).Width(); };
    const Read band = [](IGFaderPlugin* p) { return dynamic_cast<SfWipe&>(*p).Sudare(); };
    const Read period = [](IGFaderPlugin* p) { return dynamic_cast<SfRasterFade&>(*p).Period(); };
    const Read wavelength = [](IGFaderPlugin* p) { return dynamic_cast<SfRasterFade&>(*p).Wavelength(); };
    const Read newWave = [](IGFaderPlugin* p) { return dynamic_cast<SfRasterFade&>(*p).NewAmplitude(); };
    const Read oldWave = [](IGFaderPlugin* p) {
        p->Update(900, 900, nullptr);  // the old picture's wave at its full height
        return dynamic_cast<SfRasterFade&>(*p).OldAmplitude();
    };
    const Read pattern = [](IGFaderPlugin* p) { return dynamic_cast<SfPanelFade&>(*p).Type(); };
    // The read field refers to one of the lambdas above, which outlive the table.
    struct Case {
        const char* type;
        std::map<std::string, std::string> params;
        const Read& read;
        double kept;
    };
    // Block size is held in 8 to 10000, so 1 becomes 8. Move, float, sudare and the amplitudes are
    // held in -10000 to 10000. A time ratio that is not finite becomes 0, and a large one becomes
    // 1. Round turns that are not finite become 0, and large ones are held at ±100. Width is held
    // in 1 to 10000 and the raster period in 1 to 600000. An "as" of 500 keeps 500 even when "ad"
    // is 800.
    const Case cases[] = {
        {"block", {{"size", "2147483647"}}, size, 10000},
        {"block", {{"size", "-2147483648"}}, size, 8},
        {"block", {{"size", "1"}}, size, 8},  // the finest block a frame affords
        {"block", {{"size", "40"}, {"move", "-1600"}, {"float", "120"}}, size, 40},
        {"block", {{"move", "2147483647"}}, move, 10000},
        {"block", {{"move", "-2147483648"}, {"dir", "left"}}, move, -10000},
        {"block", {{"move", "99999999999"}, {"dir", "down"}}, move, 10000},
        {"block", {{"move", "-1600"}}, move, -1600},
        {"block", {{"float", "2147483647"}}, drift, 10000},
        {"block", {{"float", "-2147483648"}}, drift, -10000},
        {"block", {{"time_ratio", "nan"}}, ratio, 0},
        {"block", {{"time_ratio", "-nan"}}, ratio, 0},
        {"block", {{"time_ratio", "inf"}}, ratio, 0},
        {"block", {{"time_ratio", "1e300"}}, ratio, 1},
        {"block", {{"time_ratio", "0.7"}}, ratio, 0.7f},
        {"rotate", {{"round", "inf"}}, turns, 0},
        {"rotate", {{"round", "-infinity"}}, turns, 0},
        {"rotate", {{"round", "nan"}}, turns, 0},
        {"rotate", {{"round", "1e300"}}, turns, 100},
        {"rotate", {{"round", "-1e300"}, {"rotate", "b"}}, turns, -100},
        {"rotate", {{"round", "720"}, {"rotate", "b"}}, turns, 2},
        {"wipe", {{"width", "99999999999"}, {"dir", "both_v"}}, width, 10000},
        {"wipe", {{"width", "-2147483648"}}, width, 1},
        {"wipe", {{"width", "300"}, {"dir", "down"}}, width, 300},
        {"wipe", {{"sudare", "2147483647"}, {"dir", "both_h2"}}, band, 10000},
        {"wipe", {{"sudare", "-99999999999"}, {"dir", "left"}}, band, -10000},
        {"raster", {{"t", "99999999999"}}, period, 600000},
        {"raster", {{"t", "-2147483648"}}, period, 1},
        {"raster", {{"l", "99999999999"}}, wavelength, 10000},
        {"raster", {{"ad", "2147483647"}}, newWave, 10000},
        {"raster", {{"ad", "-99999999999"}}, newWave, -10000},
        {"raster", {{"as", "2147483647"}}, oldWave, 10000},
        {"raster", {{"as", "-2147483648"}}, oldWave, -10000},
        {"raster", {{"as", "500"}, {"ad", "800"}}, oldWave, 500},
        // Past 32 bits a number saturates instead of wrapping round to a pattern it never named.
        {"panel", {{"type", "4294967297"}}, pattern, 2147483647},
        {"panel", {{"type", "2"}}, pattern, 2},
    };
    for (const Case& c : cases) {
        Settings(c.type, 900, 0, c.params);
        IGFaderPlugin* plugin = Chosen<IGFaderPlugin>(2);
        ASSERT_TRUE(plugin);
        // The label uses the map's first key in sorted order. For size, move and float, the label
        // reads "block float=120".
        const std::string name = c.type + (" " + c.params.begin()->first + "=" + c.params.begin()->second);
        // Both sides are compared as floats, so the 0.7f row matches the float the plug-in keeps.
        EXPECT_FLOAT_EQ(float(c.read(plugin)), float(c.kept)) << name;
        // Each clamped plug-in must also play through every frame without a fatal failure.
        ASSERT_NO_FATAL_FAILURE(Play(plugin, 900)) << name;
    }
    // The drawn corners of a block slid and drifted as far as they may still fit.
    Settings("block", 900, 0, {{"size", "2147483647"}, {"move", "2147483647"}, {"float", "-2147483648"}, {"dir", "right"}});
    SfBlockFade* block = Chosen<SfBlockFade>(2);
    ASSERT_TRUE(block);
    ASSERT_NO_FATAL_FAILURE(Play(block, 900));
    ASSERT_EQ(block->Blocks().size(), 1u);
    // Every drawn corner of the single block must stay within 40000 pixels of the origin on x.
    for (const POINT& corner : block->Blocks()[0].drawn) EXPECT_LE(std::abs(corner.x), 40000) << corner.x;
}

TEST_F(SceneFade, CrossFadeRulesFromTheDataPath) {
    // The temporary folder becomes the current folder, so the relative pic/ paths resolve inside
    // it.
    gear_test::TempFolder folder;
    gear_test::ScopedCurrentFolder inFolder{folder.path()};
    std::filesystem::create_directories(folder.path() / "pic");
    {
        // Writes a real 8x8 rule map as pic/rule.amap, next to junk.amap, which holds text that is
        // not a map.
        ref_ptr<GearAlphaMap> rule(new GearAlphaMap());
        ASSERT_EQ(rule->Create(8, 8), S_OK);
        ref_ptr<GearFileStream> out(new GearFileStream());
        ASSERT_TRUE(out->Open((folder.path() / "pic" / "rule.amap").c_str(), "wb"));
        ASSERT_EQ(rule->Save(out.Get()), S_OK);
    }
    gear_test::WriteFile(folder.path() / "pic" / "junk.amap", std::string("not a map"));

    // A range of -16 gives a softness of 16 with the rule inverted, and trans 2 picks curve 2.
    Settings("cross", 0, 0, {{"file", "rule.amap"}, {"range", "-16"}, {"trans", "2"}});
    SfCrossFade* cross = Chosen<SfCrossFade>(2);
    ASSERT_TRUE(cross);
    EXPECT_NE(cross->Rule(), nullptr);
    EXPECT_EQ(cross->Vague(), 16);
    EXPECT_TRUE(cross->Inverted());
    EXPECT_EQ(cross->Curve(), 2);

    // The softness is kept in 8 bits and its sign runs the rule the other way, for any number.
    for (const auto& [range, vague, inverted] : std::vector<std::tuple<const char*, int, bool>>{
             {"-2147483648", 255, true}, {"2147483647", 255, false}, {"-99999999999", 255, true}, {"300", 255, false}}) {
        Settings("cross", 0, 0, {{"file", "rule.amap"}, {"range", range}});
        cross = Chosen<SfCrossFade>(2);
        ASSERT_TRUE(cross);
        EXPECT_EQ(cross->Vague(), vague) << range;
        EXPECT_EQ(cross->Inverted(), inverted) << range;
    }

    // A file that is unreadable, missing, or reached through a path leaving the folder gives no
    // rule, and the fade falls back to curve 4.
    for (const char* file : {"junk.amap", "missing.amap", "../outside.amap"}) {
        Settings("cross", 0, 0, {{"file", file}});
        cross = Chosen<SfCrossFade>(2);
        ASSERT_TRUE(cross);
        EXPECT_EQ(cross->Rule(), nullptr) << file;
        EXPECT_EQ(cross->Curve(), 4) << file;
    }
    Settings("cross", 0, 0, {{"trans", "3"}});
    EXPECT_EQ(Chosen<SfCrossFade>(2)->Curve(), 3) << "no file: a plain fade on the given curve";
    // LoadRuleAlphaMap takes a path relative to the current folder, with pic/ included.
    EXPECT_EQ(LoadRuleAlphaMap("pic/rule.amap").Get() != nullptr, true);
    EXPECT_EQ(LoadRuleAlphaMap("pic/junk.amap").Get(), nullptr);
}

TEST_F(SceneFade, ZoomFromTheOldPlaneToTheNew) {
    // Both pictures are registered with the host under the names bg3 and cg5, which the page's
    // plane numbers 3 and 5 lead to.
    ref_ptr<IGBg> bg3, cg5;
    mng->CreateInstance(CLSID_GearBg, bg3.ReceiveUnknown());
    mng->CreateInstance(CLSID_GearBg, cg5.ReceiveUnknown());
    host.pictures["bg3"] = bg3;
    host.pictures["cg5"] = cg5;
    player->previous->CreateLong("plane/bg/no")->SetValue(3);
    IGCDBDataLongArray* pos = player->previous->CreateLongArray("plane/bg/plane_info/pos");
    pos->SetValue(-40, 0);
    pos->SetValue(0, 1);
    // A zoom of 8192 is expected as 2.0 and 4096 as 1.0, so 4096 stands for unit scale.
    IGCDBDataLongArray* scale = player->previous->CreateLongArray("plane/bg/plane_info/zoom");
    scale->SetValue(8192, 0);
    scale->SetValue(4096, 1);
    player->page->CreateLong("plane/bg/no")->SetValue(3);
    player->page->CreateLong("plane/cg/no")->SetValue(5);
    IGCDBDataLongArray* to = player->page->CreateLongArray("plane/cg/plane_info/pos");
    to->SetValue(5, 0);
    to->SetValue(12, 1);
    Settings("zoom", 0, 0);
    // Flags 1 here. The old view comes from the previous page's bg plane and the new view from the
    // current page's cg plane.
    SfZoomFade* zoom = Chosen<SfZoomFade>(1);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(host.loads, (std::vector<std::string>{"bg3", "cg5"})) << "the event picture is not marked as seen";
    SfZoomView from = zoom->OldView(), to2 = zoom->NewView();
    EXPECT_EQ(from.image.Get(), bg3.Get());
    EXPECT_EQ(to2.image.Get(), cg5.Get());
    EXPECT_EQ(zoom->OldView().x, -40);
    EXPECT_FLOAT_EQ(zoom->OldView().zoomX, 2.0f);
    EXPECT_FLOAT_EQ(zoom->OldView().zoomY, 1.0f);
    EXPECT_EQ(zoom->NewView().x, 5);
    EXPECT_EQ(zoom->NewView().y, 12);
}

TEST_F(SceneFade, ShadingOffLeftRunningGetsThreeFrames) {
    Settings("shadeoff", 300, 1);
    GearScSceneFade(&host, player->page.Get(), 2);
    // A shadeoff left running (nonwait 1) is expected to ask the host for 3 frames. With the wait
    // on it asks for none, and frames is reset in between.
    EXPECT_EQ(host.frames, 3);
    Settings("shadeoff", 300, 0);
    host.frames = 0;
    GearScSceneFade(&host, player->page.Get(), 2);
    EXPECT_EQ(host.frames, 0);
}

}  // namespace
