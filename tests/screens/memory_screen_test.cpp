// The gallery screen on the virtual clock: tab switches under their cross fade, the
// light of the current tab, leaving by Escape with the music playing on, the picture
// viewer's slides, and a scene replayed in a director of its own.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/archive/i_stream_mng.h"
#include "engine/image/bg_info.h"
#include "engine/sound/i_music_mng.h"
#include "engine/stream/mem_stream.h"
#include "game/screens/memory_screen.h"
#include "game/shell/game_menubar.h"
#include "tests/screens/gallery_fixture.h"

namespace shelltest {
namespace {

TEST(MemoryViewerSlides, AWidePictureMovesByATwentiethBetweenTheEdges) {
    struct Case {
        int width;
        std::vector<int> steps;      // -1 towards the right edge, +1 towards the left
        std::vector<int> positions;  // where each finished slide stops
    };
    const std::vector<Case> cases = {
        {1600, {-1, -1, -1, -1, -1, -1}, {-480, -560, -640, -720, -800, -800}},
        {1600, {+1, +1, +1, +1, +1, +1}, {-320, -240, -160, -80, 0, 0}},
        {800, {-1, +1}, {0, 0}},
        // Narrower than the screen: the first step reaches the edge on its side.
        {400, {-1}, {400}},
        {400, {+1}, {0}},
    };
    for (const Case& c : cases) {
        MemoryViewerSlide slide(c.width);
        EXPECT_EQ(slide.Position(0), (800 - c.width) / 2) << c.width << " starts centred";
        for (size_t i = 0; i < c.steps.size(); ++i) {
            slide.Step(c.steps[i], 0);
            EXPECT_EQ(slide.Position(300), c.positions[i]) << c.width << " step " << i;
            EXPECT_FALSE(slide.Sliding());
        }
    }
}

TEST(MemoryViewerSlides, AStepDuringASlideGoesOnFromWhereThePictureIs) {
    MemoryViewerSlide slide(1600);
    slide.Step(-1, 0);
    // Half the time along 1 - (1 - s)²: three quarters of the way from -400 to -480.
    EXPECT_EQ(slide.Position(150), -460);
    slide.Step(-1, 150);
    EXPECT_EQ(slide.Target(), -560);
    EXPECT_EQ(slide.Position(0), -460);
    EXPECT_EQ(slide.Position(300), -560);
}

class GalleryScreen : public GalleryTest {
protected:
    // The middle of the rectangle of the layout's layer.
    POINT Middle(const char* layer, int index) {
        RECT r{0, 0, 0, 0};
        GearBgInfo(LoadGamePicture(kMemoryLayout).Get()).GetLayerRect(layer, index, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

TEST_F(GalleryScreen, AnotherTabSwapsThePagesUnderAFadeAsItsPressBeginsAndEscapeLeaves) {
    AVGMemoryScreen screen;
    screen.Build(0);
    EXPECT_TRUE(screen.CgPage(0)->IsVisible());
    EXPECT_FALSE(screen.EventPage(0)->IsVisible());

    const POINT tab3 = Middle("%btn_common", 3);
    const uint32_t pressAt = Now() + 200;
    ClickAt(pressAt, tab3.x, tab3.y, 400);
    // Pressing the tab that is current changes nothing.
    ClickAt(pressAt + 1500, tab3.x, tab3.y);
    KeyAt(pressAt + 2500, plat::vk::kEscape);
    uint32_t shownAt = 0, freedAt = 0, secondFadeFrames = 0;
    GearJob* focusBefore = nullptr;
    std::vector<int> lights;
    script_->everyFrame = [&] {
        if (!screen.Tab(3)) return;  // taken down
        if (!shownAt && screen.EventPage(0)->IsVisible()) {
            shownAt = Now();
            EXPECT_TRUE(screen.Tab(0)->IsBlocked() && screen.Tab(5)->IsBlocked()) << "no tab takes input during the fade";
            EXPECT_FALSE(screen.CgPage(0)->IsVisible());
        }
        if (shownAt && !freedAt && !screen.Tab(3)->IsBlocked()) freedAt = Now();
        if (Now() > pressAt + 1400 && Now() < pressAt + 2400 && Fader()->IsBusy()) ++secondFadeFrames;
        if (Now() > pressAt + 1000 && Now() < pressAt + 2400) lights.push_back(screen.Tab(3)->Light()->GetAlpha());
    };
    script_->At(pressAt - 20, [&] { focusBefore = app_->GetRootJob()->GetFocus(); });
    screen.Run();
    script_->everyFrame = nullptr;

    ASSERT_NE(shownAt, 0u);
    EXPECT_LT(shownAt - pressAt, 40u) << "in the frame the press began, with the button still down";
    EXPECT_GE(freedAt - shownAt, 690u);
    EXPECT_LE(freedAt - shownAt, 760u);
    EXPECT_EQ(secondFadeFrames, 0u);
    EXPECT_EQ(app_->GetRootJob()->GetFocus(), focusBefore) << "the focus given back";
    // The light pulses between 10 and 70 over 1300 ms.
    ASSERT_FALSE(lights.empty());
    const auto [low, high] = std::minmax_element(lights.begin(), lights.end());
    EXPECT_GE(*low, 10);
    EXPECT_LE(*high, 70);
    EXPECT_LT(*low, 20);
    EXPECT_GT(*high, 60);

    EXPECT_EQ(screen.Tab(0), nullptr) << "taken down";
    // "BGM01.wav" names the sample's bgm01.wav; it plays on after the gallery.
    EXPECT_TRUE(app_->GetMusicMng()->IsPlaying());
}

TEST_F(GalleryScreen, TheViewerShowsTheSeenPicturesAndSlidesTheWideOne) {
    SetSeenCg(1);
    SetSeenCg(3);  // 2 unseen: skipped
    AVGMemoryScreen screen;
    screen.Build(0);
    const POINT thumb{120, 185};
    ClickAt(Now() + 100, thumb.x, thumb.y);
    std::vector<int> widths;
    std::vector<int> stops;
    int state = 0;
    uint32_t at = 0, shownAt = 0;
    script_->everyFrame = [&] {
        GearSpriteBg* viewer = screen.Viewer();
        if (!viewer || !viewer->IsVisible() || Fader()->IsBusy()) return;
        const int w = viewer->GetSize()[0];
        if (w == 0) return;  // made, not showing a picture yet
        if (widths.empty() || widths.back() != w) {
            widths.push_back(w);
            shownAt = Now();
        }
        // Past the picture's cross fade.
        if (Now() - shownAt < 800) return;
        const int x = static_cast<int>(viewer->GetPosition()[0]);
        switch (state) {
            case 0:  // the first picture: any other key goes on
                if (w == 1600) break;
                EXPECT_EQ(x, 0);
                platform_.PressKey(*Window(), plat::vk::kReturn, true);
                state = 1;
                break;
            case 1:
                platform_.PressKey(*Window(), plat::vk::kReturn, false);
                if (w != 1600) break;
                stops.push_back(x);
                at = Now();
                platform_.PressKey(*Window(), plat::vk::kRight, true);  // slides; does not end
                state = 2;
                break;
            case 2:
                platform_.PressKey(*Window(), plat::vk::kRight, false);
                if (Now() - at < 400) break;
                stops.push_back(x);
                platform_.PressKey(*Window(), plat::vk::kLeft, true);
                at = Now();
                state = 3;
                break;
            case 3:
                platform_.PressKey(*Window(), plat::vk::kLeft, false);
                if (Now() - at < 400) break;
                stops.push_back(x);
                platform_.PressKey(*Window(), plat::vk::kEscape, true);
                state = 4;
                break;
            default:
                break;
        }
    };
    script_->At(Now() + 20000, [&] { platform_.PressKey(*Window(), plat::vk::kEscape, false); });
    KeyAt(Now() + 20100, plat::vk::kEscape);
    screen.Run();
    script_->everyFrame = nullptr;
    EXPECT_EQ(widths, (std::vector<int>{800, 1600}));
    EXPECT_EQ(stops, (std::vector<int>{-400, -480, -400}));
    EXPECT_EQ(state, 4);
}

TEST_F(GalleryScreen, TheViewerPassesOverAGroupsFirstPictureWhenItIsUnseen) {
    SetSeenCg(3);  // 1 and 2 unseen; 3 is the wide one
    AVGMemoryScreen screen;
    screen.Build(0);
    ClickAt(Now() + 100, 120, 185);
    std::vector<int> widths;
    uint32_t shownAt = 0;
    bool left = false;
    script_->everyFrame = [&] {
        GearSpriteBg* viewer = screen.Viewer();
        if (!viewer || !viewer->IsVisible() || Fader()->IsBusy() || viewer->GetSize()[0] == 0) return;
        if (widths.empty() || widths.back() != viewer->GetSize()[0]) {
            widths.push_back(viewer->GetSize()[0]);
            shownAt = Now();
        }
        if (!left && Now() - shownAt >= 800) {
            left = true;
            KeyAt(Now() + 10, plat::vk::kEscape);  // leaves the viewer, then the gallery
            KeyAt(Now() + 3000, plat::vk::kEscape);
        }
    };
    KeyAt(Now() + 20000, plat::vk::kEscape);
    screen.Run();
    script_->everyFrame = nullptr;
    EXPECT_EQ(widths, (std::vector<int>{1600}));
}

TEST_F(GalleryScreen, AReplayRunsInReplayModeAndLeavesTheGameItsExitCode) {
    MarkLabel("t02_hill.lamp");
    SetMenubarMode(AVG_MENUBAR_IDLE);
    IGCDBNode* system = Player()->GetSystemConfig();
    system->CreateString("exit/code")->SetValue("_AbortSubtitle_for_Memory_");
    AVGMenubar* bar = GetGameMenubar();
    ASSERT_NE(bar, nullptr);
    AVGMemoryScreen screen;
    screen.Build(3);
    EXPECT_EQ(system->CreateLong("avg/memory/ismemory")->GetValue(), 0);
    int modeDuring = -1, memoryDuring = -1;
    director_->actions[1] = [&] {
        modeDuring = bar->GetMode();
        memoryDuring = system->CreateLong("avg/memory/ismemory")->GetValue();
    };
    screen.ReplayEvent(1);
    EXPECT_EQ(modeDuring, AVG_MENUBAR_REPLAY);
    EXPECT_EQ(memoryDuring, 1);
    ASSERT_FALSE(director_->pages.empty());
    EXPECT_EQ(director_->pages[0], "灯台守から、重いランタンを受け取った。");
    EXPECT_EQ(directorStarts_, 1);
    EXPECT_EQ(directorStops_, 1);
    EXPECT_EQ(bar->GetMode(), AVG_MENUBAR_IDLE);
    EXPECT_EQ(system->CreateLong("avg/memory/ismemory")->GetValue(), 0);
    // The scene ended with its own exit code; the game that opened the gallery keeps its.
    EXPECT_EQ(Utf8(system->FindString("exit/code")->GetValue()), "_AbortSubtitle_for_Memory_");
    EXPECT_TRUE(screen.EventPage(0)->IsVisible()) << "the gallery is back";
    EXPECT_TRUE(app_->GetMusicMng()->IsPlaying());
}

// An entry pressed on a page of events replays its own scene: the second page's one event
// is the fourth of the table, not the first.
TEST_F(GalleryScreen, AnEventsEntryReplaysItsOwnScene) {
    MarkLabel("t02_hill.lamp");
    MarkLabel("t02_hill.third_bell");
    AVGMemoryScreen screen;
    screen.Build(4);
    script_->At(Now() + 100, [&] { screen.EventPage(1)->Item(0)->SetOn(true); });
    KeyAt(Now() + 20000, plat::vk::kEscape);
    screen.Run();
    ASSERT_FALSE(director_->pages.empty()) << "no scene was replayed";
    EXPECT_EQ(director_->pages[0], "鐘の綱を、三度強く引いた。");
}

// A load confirmed in a replayed scene ends the scene with a game to load: the gallery
// leaves at once for it, not when the player closes the gallery later.
TEST_F(GalleryScreen, ALoadChosenInAReplayLeavesTheGalleryAtOnce) {
    MarkLabel("t02_hill.lamp");
    AVGMemoryScreen screen;
    screen.Build(3);
    director_->actions[1] = [this] {
        ref_ptr<GearMemStream> game(new GearMemStream());
        game->Write("x", 1);
        // What a confirmed quick load leaves: the game with the player, the run ended.
        Player()->SetLoadStream(game.Get());
        Player()->PostRequest("return", "");
    };
    script_->At(Now() + 100, [&] { screen.EventPage(0)->Item(0)->SetOn(true); });
    bool stillOpenLater = false;
    script_->At(Now() + 20000, [&] { stillOpenLater = screen.Tab(0) != nullptr; });
    KeyAt(Now() + 25000, plat::vk::kEscape);
    screen.Run();
    ASSERT_FALSE(director_->pages.empty()) << "the scene was replayed";
    EXPECT_FALSE(stillOpenLater) << "the gallery waited for the player to leave";
    EXPECT_TRUE(Player()->HasLoadStream()) << "the game to load stays for the game run";
}

class GalleryMusicNames : public GameTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        app_->Shutdown();
        GameTest::TearDown();
    }
};

// The gallery names its music "BGM01.wav"; the sample's file is bgm01.wav, in a folder or
// packed in the music archive.
TEST_P(GalleryMusicNames, EitherCaseFindsTheSameFile) {
    EnterSampleGame();
    UseSettings({{"archive/scenario", "scenario"}, {"archive/music", GetParam()}, {"config/savedest", (dir_ / "saves").string()}});
    ASSERT_EQ(app_->Init(), S_OK);
    GearRegisterApp(app_.Get());
    ASSERT_EQ(app_->InitGame(), S_OK);
    ref_ptr<IGStream> upper = GearOpenDataStream("music/BGM01.wav");
    ref_ptr<IGStream> lower = GearOpenDataStream("music/bgm01.wav");
    ASSERT_TRUE(upper.Get());
    ASSERT_TRUE(lower.Get());
    EXPECT_EQ(upper->GetSize(), lower->GetSize());
    EXPECT_GT(upper->GetSize(), 44u);
}

INSTANTIATE_TEST_SUITE_P(Places, GalleryMusicNames, ::testing::Values("", "data/music.dat"));

}  // namespace
}  // namespace shelltest
