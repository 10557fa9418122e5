/*
 * Starts single effects directly, without GearScEffectLines, and steps them with the fixture's
 * frame clock. The tests check volume curves, view and layer offsets, mesh shapes and how each
 * effect ends. Start gives an effect its command and host, feeds it a continual or line node with
 * the current page, and puts it under the stage. A node with sys/lifetime raised to 1 passed to
 * SetParam stands for a later page. Null stands for a node that is gone, after which the effect
 * must finish and leave the stage. Sound checks read RecordingSe, where the first channel is
 * handle 7; screen checks read the fake display's view rectangle.
 */
#include <cmath>
#include <map>
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/base/random.h"
#include "engine/stage/sc_effect_se.h"
#include "engine/stage/sc_effect_shake.h"
#include "effect_fixture.h"

namespace {

class Effects : public EffectTest {
protected:
    template <class T>
    ref_ptr<T> Start(const char* command, IGCDBNode* node) {
        ref_ptr<T> effect(new T());
        effect->Init(command, &host);
        effect->SetParam(node, player->page.Get());
        stage->AddChild(effect.Get(), 0);
        return effect;
    }
    // operator[] gives an empty list for a handle that never had a volume set.
    const std::vector<int>& Volumes(int handle) { return se->volumes[handle]; }
};

TEST_F(Effects, SoundFadesInStopsMidwayAndFadesOutFromTheLevelReached) {
    IGCDBNode* node = Continual("env", "se_loop", {{"file", "rain"}, {"vol", "-500"}, {"fadein", "1000"}});
    auto sound = Start<Effect_Se>("se_loop", node);
    Frame();
    ASSERT_EQ(se->played, std::vector<std::string>{"se/rain loop"});
    // The fade in starts at -7000 and rises to -500 over 1000 ms. A straight line would give -5375
    // at 250 ms, so the curve is not linear.
    EXPECT_EQ(Volumes(7), std::vector<int>{-7000});
    // The channel handle is written back into the node, where the auto fader test looks for its
    // target's channel.
    EXPECT_EQ(node->FindLong("usr/ctrl_id")->GetValue(), 7);
    Frame(250);
    EXPECT_EQ(Volumes(7).back(), -6505);
    Frame(250);
    EXPECT_EQ(Volumes(7).back(), -5096);
    // "se_stop" gives the coming fade out its time, then the node goes.
    sound->SetFadeOut(1500);
    sound->SetParam(nullptr, player->page.Get());
    Frame();  // cut the fade in
    Frame();  // into the fade out
    EXPECT_EQ(sound->Phase(), 6);
    Frame(750);
    // The fade out starts from -5096, the level reached, and needs the full 1500 ms to reach
    // -7000, which it has by 1510 ms.
    EXPECT_EQ(Volumes(7).back(), -5653);
    Frame(760);
    EXPECT_EQ(Volumes(7).back(), -7000);
    Frame();
    EXPECT_FALSE(sound->HasParent());
    EXPECT_EQ(se->stopped, std::vector<int>{7});
    // After stopping, the node's usr/ctrl_id is set back to -1.
    EXPECT_EQ(node->FindLong("usr/ctrl_id")->GetValue(), -1);
}

TEST_F(Effects, SoundVolumeAndFadesOutOfRangeAreClamped) {
    // Volume -2147483648 is held to -10000, and a fade out of -5 counts as none.
    IGCDBNode* node = Continual("env", "se_loop", {{"file", "rain"}, {"vol", "-2147483648"}, {"fadeout", "-5"}});
    auto loop = Start<Effect_Se>("se_loop", node);
    Frame();
    Frame();
    EXPECT_EQ(Volumes(7).back(), -10000) << "silent, not beyond what the mixer takes";
    loop->SetParam(nullptr, player->page.Get());
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_FALSE(loop->HasParent()) << "a negative fade out is none";
}

TEST_F(Effects, SoundWithoutFadesAndItsLaterPages) {
    IGCDBNode* node = Continual("env", "se_loop", {{"file", "wind"}});
    auto loop = Start<Effect_Se>("se_loop", node);
    Frame();
    Frame();
    EXPECT_EQ(Volumes(7).back(), 0) << "no fadein: full volume in the first fade-in step";
    // Later pages leave a playing sound alone; a loop whose channel stopped starts again.
    node->CreateLong("sys/lifetime")->SetValue(1);
    loop->SetParam(node, player->page.Get());
    Frame();
    EXPECT_EQ(se->played.size(), 1u);
    // Marks the channel as stopped. A loop restarts on its next page, but the once-only "se" below
    // does not.
    se->playing[7] = false;
    loop->SetParam(node, player->page.Get());
    Frame();
    EXPECT_EQ(se->played.size(), 2u);
    // A once-only sound never restarts.
    IGCDBNode* once = Continual("bell", "se", {{"file", "bell"}});
    auto bell = Start<Effect_Se>("se", once);
    Frame();
    se->playing[bell->Handle()] = false;
    once->CreateLong("sys/lifetime")->SetValue(1);
    bell->SetParam(once, player->page.Get());
    Frame();
    EXPECT_EQ(se->played.size(), 3u);
    // No fadeout given: the stop is at once.
    loop->SetParam(nullptr, player->page.Get());
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_FALSE(loop->HasParent());
}

TEST_F(Effects, AutoFaderMutesForItsSpeakerAndRestores) {
    // The target's node carries handle 7 in usr/ctrl_id, the same link a playing Effect_Se writes.
    IGCDBNode* target = Continual("env", "se_loop", {});
    target->CreateLong("usr/ctrl_id")->SetValue(7);
    se->playing[7] = true;
    player->page->CreateString("text/true_name")->SetValue(GearSjis("アキ＠ハル").c_str());
    IGCDBNode* node = Continual("se_auto_mute", "se_auto_mute", {{"true_name", GearSjis("ハル")}, {"target_id", "env"}});
    auto fader = Start<SEAutoFader>("se_auto_mute", node);
    // One change is pending before any frame; the first frame moves it to phase 1.
    EXPECT_EQ(fader->Pending(), 1);
    Frame();
    EXPECT_EQ(fader->Phase(), 1);
    Frame(500);
    // The mute goes from 0 toward -7000 over 1000 ms, half at 500 ms and all of it by 1100 ms.
    EXPECT_EQ(Volumes(7).back(), -3500);
    Frame(600);
    EXPECT_EQ(Volumes(7).back(), -7000);
    // Someone else speaks: back to the start level over 1000 ms.
    player->page->CreateString("text/true_name")->SetValue(GearSjis("アキ").c_str());
    node->CreateLong("sys/lifetime")->SetValue(1);
    fader->SetParam(node, player->page.Get());
    Frame();
    Frame(250);
    // The way back to 0 also takes 1000 ms and is not linear: a straight line would give -5250 at
    // 250 ms.
    EXPECT_EQ(Volumes(7).back(), -5974);
    // A change in the middle of the curve starts from the level reached.
    player->page->CreateString("text/true_name")->SetValue(GearSjis("ハル").c_str());
    fader->SetParam(node, player->page.Get());
    Frame(0);
    Frame(500);
    // The new mute starts from -5974, the level reached, so after 500 of its 1000 ms it is about
    // halfway to -7000.
    EXPECT_NEAR(Volumes(7).back(), (-5974 - 7000) / 2, 1);
    // Gone while its target plays: the target is set back to full at once.
    fader->SetParam(nullptr, player->page.Get());
    Frame();
    EXPECT_EQ(Volumes(7).back(), 0);
}

TEST_F(Effects, ScreenShakeMovesTheViewRectangleAndRestoresIt) {
    // Amplitude 10, period 100 ms, phase 0. At t = 30, 10 × sin(0.6π) ≈ 9.51 gives left 9. At t =
    // 60, ≈ -5.88 gives -5, so values drop their fraction. Right follows left by 800 both times.
    IGCDBNode* node = Continual("q", "shake", {{"id", "q"}, {"target", "sc"}, {"x", "10,100,0"}, {"time", "300"}});
    auto shake = Start<Effect_ShakeLayer>("shake", node);
    Frame();  // the first step only starts the clock
    EXPECT_EQ(display->viewCalls, 0);
    Frame(30);
    EXPECT_EQ(display->view.left, 9);
    EXPECT_EQ(display->view.right, 809);
    EXPECT_EQ(display->view.top, 0);
    Frame(30);
    EXPECT_EQ(display->view.left, -5);
    player->inRequest = true;
    Frame(10);
    EXPECT_EQ(display->view.left, 0) << "the picture rests while a request runs";
    player->inRequest = false;
    // The clock stands at 300 ms here and still counts while a request runs; the shake ends only
    // past its total, at 305.
    Frame(230);
    EXPECT_TRUE(shake->HasParent()) << "t = 300 is not past the total";
    Frame(5);
    Frame();
    EXPECT_FALSE(shake->HasParent());
    EXPECT_EQ(display->view.left, 0);
    EXPECT_EQ(display->view.right, 800);
}

TEST_F(Effects, ShakeTimesAndWaves) {
    auto decayed = Start<Effect_ShakeLayer>("shake", Continual("a", "shake", {{"id", "a"}, {"time", "2000,500,0"}}));
    // With three time values the total is 500, the second one.
    EXPECT_EQ(decayed->Total(), 500);
    auto blocking = Start<Effect_ShakeLayer>("shake", Node("effect/line/0", "shake", {}));
    EXPECT_EQ(blocking->Total(), 1000) << "a line without id and time shakes for a second";
    EXPECT_EQ(blocking->Target(), "") << "the effect reads the node, not the command's default";

    // Sine and edge waves; an edge period too short for a quarter leaves the axis at rest.
    EXPECT_FLOAT_EQ(Effect_ShakeLayer::AxisOffset(10, 100, 0, 0, 0.5f, 25), 5.0f);
    EXPECT_NEAR(Effect_ShakeLayer::AxisOffset(10, 100, 0, 100, 1.0f, 25), 10.0f, 1e-4);
    // The edge wave at t = 12 gives 10 × 12 / 25 = 4.8, a straight rise to the peak at a quarter
    // period. At t = 62 it gives the negative of that.
    EXPECT_NEAR(Effect_ShakeLayer::AxisOffset(10, 100, 0, 100, 1.0f, 12), 4.8f, 0.01);
    EXPECT_NEAR(Effect_ShakeLayer::AxisOffset(10, 100, 0, 1, 1.0f, 12), 4.861f, 0.001) << "edge 1 rounds the wave";
    EXPECT_NEAR(Effect_ShakeLayer::AxisOffset(10, 100, 0, 100, 1.0f, 62), -4.8f, 0.01);
    EXPECT_EQ(Effect_ShakeLayer::AxisOffset(10, 100, -50, 100, 1.0f, 10), 0.0f) << "before the wave starts";
    for (int period : {-3, -1, 1, 2, 3}) EXPECT_EQ(Effect_ShakeLayer::AxisOffset(10, period, 0, 5, 1.0f, 17), 0.0f) << period;
}

// Amplitudes are pixels, periods and phases times either way, "time" times: each is held
// as it is read, numbers beyond 32 bits saturated first; what scenarios write stays.
TEST_F(Effects, ShakeNumbersOutOfRangeAreHeldAsTheyAreRead) {
    struct Case {
        std::map<std::string, std::string> params;
        int left;  // of the view at t = 30
        int total;
    };
    // Amplitudes are held to 10000, so 10000 × sin(0.6π) ≈ 9510 at t = 30. Phases of ±2147483647
    // are held to ±600000 ms, a whole number of 100 ms periods, which leaves left at 9.
    const Case cases[] = {
        {{{"x", "10,100,0"}}, 9, 1000},
        {{{"x", "2147483647,100,0"}}, 9510, 1000},
        {{{"x", "-99999999999,100,0"}}, -9510, 1000},
        {{{"x", "10,100,2147483647"}}, 9, 1000},  // 600000 ms: whole periods, no phase
        {{{"x", "10,100,-2147483648"}}, 9, 1000},
        {{{"x", "10,100,2147483647"}, {"edge", "100"}}, 8, 1000},
        {{{"x", "10,100,-2147483648"}, {"edge", "-2147483648"}}, 0, 1000},  // before the wave starts
        {{{"x", "10,100,0"}, {"time", "2147483647"}}, 9, 600000},
        {{{"x", "10,100,0"}, {"time", "99999999999,2147483647,1"}}, 9, 600000},
    };
    for (const Case& c : cases) {
        // Used only in failure messages: the first parameter's value, plus the last one's when
        // there are two.
        const std::string name = c.params.begin()->second + (c.params.size() > 1 ? " " + c.params.rbegin()->second : "");
        std::map<std::string, std::string> params = c.params;
        params["target"] = "sc";
        auto shake = Start<Effect_ShakeLayer>("shake", Node("effect/line/0", "shake", params));
        EXPECT_EQ(shake->Total(), c.total) << name;
        Frame();
        Frame(30);
        EXPECT_EQ(display->view.left, c.left) << name;
        EXPECT_EQ(display->view.right, display->view.left + 800) << name;
        // Ends each shake before the next case. Removing "effect" lets Node build "effect/line/0"
        // afresh.
        shake->SetParam(nullptr, nullptr);
        Frame();
        player->page->RemoveNode("effect");
    }
}

TEST_F(Effects, StandingLayersShakeAroundRestWithYZero) {
    IGScLayer* st0 = Layer("st0", 100, 50);
    IGScLayer* st3 = Layer("st3", -20, 80);
    IGCDBNode* node = Continual("s", "shake", {{"id", "s"}, {"target", "st"}, {"x", "4,100,0"}, {"y", "2,100,0"}});
    auto shake = Start<Effect_ShakeLayer>("shake", node);
    Frame();
    Frame(30);
    // At t = 30 the x offset is 4 × 0.951 ≈ 3.8, so st0 goes from 100 to 103 and st3 from -20 to
    // -16. y moves about 0, not 50: 2 × 0.951 ≈ 1.9 gives 1.
    EXPECT_EQ(int(st0->GetPosition()[0]), 103);
    EXPECT_EQ(int(st0->GetPosition()[1]), 1);
    EXPECT_EQ(int(st3->GetPosition()[0]), -16);
    // Later pages of a layer shake make the page change its planes by layer fades.
    node->CreateLong("sys/lifetime")->SetValue(1);
    shake->SetParam(node, player->page.Get());
    // A later page of a layer shake writes scene_fade/dynamic 1 into the page.
    EXPECT_EQ(player->page->FindLong("page_setting/scene_fade/dynamic")->GetValue(), 1);
    shake->SetParam(nullptr, player->page.Get());
    Frame();
    // x goes back to each layer's rest, and y goes to 0.
    EXPECT_EQ(int(st0->GetPosition()[0]), 100);
    EXPECT_EQ(int(st0->GetPosition()[1]), 0);
    EXPECT_EQ(int(st3->GetPosition()[0]), -20);
}

TEST_F(Effects, DistortionMeshKeepsItsBorderPinned) {
    // A fixed seed makes the mesh motion the same on every run.
    GearSrand(11);
    ref_ptr<GearEffectDistortion> effector(new GearEffectDistortion(100, 100, 1.0f, 1.0f));
    auto* plugin = effector->Plugin();
    plugin->Build(800, 600);
    // 100-pixel cells on 800 × 600 give 800 / 100 + 1 = 9 columns and 600 / 100 + 1 = 7 rows of
    // vertices.
    ASSERT_EQ(plugin->Columns(), 9);
    ASSERT_EQ(plugin->Rows(), 7);
    int moved = 0;
    for (int t : {0, 137, 1000, 4321, 20000}) {
        plugin->Move(t);
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 9; ++j) {
                // Vertices are stored row by row, so row i, column j is at i × 9 + j.
                const DistortionVertex& v = plugin->Vertices()[size_t(i * 9 + j)];
                if (j == 0 || j == 8) {
                    ASSERT_EQ(v.x, j * 100);
                }
                if (i == 0 || i == 6) {
                    ASSERT_EQ(v.y, i * 100);
                }
                // No vertex strays more than half a cell, 50 pixels, from its rest point.
                ASSERT_LE(std::abs(v.x - v.restX), 50);
                ASSERT_LE(std::abs(v.y - v.restY), 50);
                if (v.x != v.restX || v.y != v.restY) ++moved;
            }
    }
    EXPECT_GT(moved, 20);

    // The distorted picture still covers the whole screen, border included.
    ref_ptr<IGBg> picture, target;
    mng->CreateInstance(CLSID_GearBg, picture.ReceiveUnknown());
    mng->CreateInstance(CLSID_GearBg, target.ReceiveUnknown());
    picture->Create(800, 600, false, false);
    picture->Fill(0xFF336699u, nullptr);
    target->Create(800, 600, false, false);
    target->Fill(0xFF000000u, nullptr);
    const RECT all{0, 0, 800, 600};
    plugin->Draw(target.Get(), &all, picture.Get());
    // (The outermost right column and bottom row sample the picture's far edge, where the
    // quad rasteriser leaves some pixels undrawn; that is the rasteriser's, not the mesh's.)
    int uncovered = 0;
    for (int x = 0; x < 800; ++x)
        for (int y : {0, 1, 598}) uncovered += target->GetLineTableConst()[y][x] != 0xFF336699u;
    for (int y = 0; y < 599; ++y)
        for (int x : {0, 1, 798}) uncovered += target->GetLineTableConst()[y][x] != 0xFF336699u;
    EXPECT_EQ(uncovered, 0);
    EXPECT_EQ(target->GetLineTableConst()[222][333], 0xFF336699u);

    // A cell size of 0 or less is one cell of the whole picture, which cannot move.
    for (int size : {0, -5}) {
        ref_ptr<GearEffectDistortion> flat(new GearEffectDistortion(size, size, 1.0f, 1.0f));
        flat->Plugin()->Build(800, 600);
        EXPECT_EQ(flat->Plugin()->Columns(), 2);
        EXPECT_EQ(flat->Plugin()->Rows(), 2);
        flat->Plugin()->Move(500);
        for (const DistortionVertex& v : flat->Plugin()->Vertices()) EXPECT_TRUE(v.x == v.restX && v.y == v.restY);
    }
}

// Cell sides below the minimum cost more of a frame than a wave is worth; sides and fade
// times beyond their bounds are held; 0 or less keeps one cell of the whole picture.
TEST_F(Effects, WaveNumbersOutOfRangeAreHeldAsTheyAreRead) {
    struct Case {
        const char* lx;
        const char* ly;
        int columns, rows;
    };
    const Case cases[] = {
        {"1", "1", 101, 76},    {"16", "2", 51, 76},      {"8", "12", 101, 51},     {"80", "80", 11, 9},
        {"2147483647", "99999999999", 2, 2}, {"-2147483648", "0", 2, 2},
    };
    for (const Case& c : cases) {
        IGCDBNode* node = Continual("y", "yugami", {{"lx", c.lx}, {"ly", c.ly}, {"fadein_time", "2147483647"}});
        auto wave = Start<Effect_Yugami>("yugami", node);
        ASSERT_NE(wave->Effector(), nullptr);
        auto* plugin = wave->Effector()->Plugin();
        plugin->Build(800, 600);
        EXPECT_EQ(plugin->Columns(), c.columns) << c.lx;
        EXPECT_EQ(plugin->Rows(), c.rows) << c.ly;
        Frame();
        Frame(300000 - 16);
        // The fade in of 2147483647 is held to 600000 ms, so 300000 ms in the alpha is 127 of 255.
        EXPECT_EQ(wave->Effector()->GetAlpha(), 127) << "half of the longest fade in";
        wave->Detach();
        Frame();
    }
}

TEST_F(Effects, WaveDistortionFadesItsEffectorInAndOut) {
    IGCDBNode* node = Continual("y", "yugami",
                                {{"lx", "100"}, {"ly", "100"}, {"rad_rate", "100"}, {"spd_rate", "100"},
                                 {"fadein_time", "0"}, {"fadeout_time", "400"}});
    auto wave = Start<Effect_Yugami>("yugami", node);
    ASSERT_NE(wave->Effector(), nullptr);
    // The effector goes under root, not the stage, with the effect's own key, and starts fully
    // transparent.
    EXPECT_EQ(wave->Effector()->GetParent(), root.Get());
    EXPECT_EQ(wave->Effector()->GetKey(), Effect_Yugami::kEffectorKey);
    EXPECT_EQ(wave->Effector()->GetAlpha(), 0);
    Frame();
    EXPECT_EQ(wave->Effector()->GetAlpha(), 255) << "no fade in: full from the first step";
    // A later page keeps the mesh.
    GearEffectDistortion* first = wave->Effector();
    node->CreateLong("sys/lifetime")->SetValue(1);
    wave->SetParam(node, player->page.Get());
    EXPECT_EQ(wave->Effector(), first);
    wave->SetParam(nullptr, player->page.Get());
    // Null starts the 400 ms fade out: alpha 127 at 200 ms, 0 and phase 4 by 450 ms. The effect
    // stays attached until the next null and frame.
    EXPECT_EQ(wave->Phase(), 3);
    Frame(200);
    EXPECT_EQ(wave->Effector()->GetAlpha(), 127);
    Frame(250);
    EXPECT_EQ(wave->Effector()->GetAlpha(), 0);
    EXPECT_EQ(wave->Phase(), 4);
    EXPECT_TRUE(wave->HasParent());
    wave->SetParam(nullptr, player->page.Get());
    Frame();
    EXPECT_FALSE(wave->HasParent());
}

}  // namespace
