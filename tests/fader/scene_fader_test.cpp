// The scene fader in the application's frames: a box fills the screen, the test freezes
// it, changes its colour and runs a recording transition through the fade functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/app/i_app_manager.h"
#include "engine/display/display.h"
#include "engine/fader/scene_fader.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"
#include "engine/sprite/sprite_bg.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"

namespace {

// A minimal app whose Main does nothing; the fixture drives the frames itself with FrameStep.
class FadeApp final : public GearApp {
public:
    HRESULT Main() override { return S_OK; }
};

// Counts the frames of the root job: stepped first in every frame.
class FrameCounter final : public GearJob {
public:
    void Step() override { ++frames; }
    int frames = 0;
};

// One logged phase: the frame count and clock milliseconds at the time of the call, plus the
// elapsed time for updates and -1 otherwise.
struct Call {
    std::string what;
    int frame;
    uint32_t time;
    int elapsed;
};

// Logs each phase with its frame and time; draws the new picture with green over it.
class Recorder final : public GearUnknownImpl<IGFaderPlugin> {
public:
    Recorder(FrameCounter* counter, int32_t flags) : counter_(ref_ptr<FrameCounter>(counter)), flags_(flags) {}
    int32_t GetFlags() override { return flags_; }
    void Begin(int, IGBg* from) override {
        Log("Begin", -1);
        // Keeps the colour of pixel (10, 10) without its alpha, or 0 for a null picture, to show
        // which picture each phase received.
        fromColour = from ? from->GetLineTableConst()[10][10] & 0xFFFFFF : 0;
    }
    void Prepare(int, IGBg* from, IGBg* to) override {
        Log("Prepare", -1);
        prepareFrom = from ? from->GetLineTableConst()[10][10] & 0xFFFFFF : 0;
        prepareTo = to ? to->GetLineTableConst()[10][10] & 0xFFFFFF : 0;
    }
    void Update(int, int elapsed, IGBg*) override { Log("Update", elapsed); }
    void End() override { Log("End", -1); }
    void Draw(IGBg* target, const RECT* clip, IGBg* picture) override {
        // Only the first of consecutive Draw calls is logged, so a run of Draws with no other
        // phase between them counts once.
        if (calls.empty() || calls.back().what != "Draw") Log("Draw", -1);
        target->Blt(picture, 0, 0, 255, nullptr, nullptr, clip, GEAR_BLT_NORMAL);
        // A 4 by 4 green mark at the top-left shows that the plug-in drew; the tests read it at
        // (1, 1).
        target->FillRect(0x00FF00, 255, &kMark, clip, GEAR_BLT_NORMAL);
    }
    int Count(const std::string& what) const {
        int n = 0;
        for (const Call& c : calls) n += c.what == what;
        return n;
    }
    const Call* First(const std::string& what) const {
        for (const Call& c : calls)
            if (c.what == what) return &c;
        return nullptr;
    }

    static constexpr RECT kMark{0, 0, 4, 4};
    std::vector<Call> calls;
    uint32_t fromColour = 0, prepareFrom = 0, prepareTo = 0;

private:
    void Log(const char* what, int elapsed) {
        calls.push_back({what, counter_->frames, plat::CurrentClock().NowMs(), elapsed});
    }
    ref_ptr<FrameCounter> counter_;  // a fade still running at the end outlives the test's hold
    int32_t flags_;
};

class Fader : public ::testing::Test {
protected:
    void SetUp() override {
        // Installs the headless platform and keeps the previous one for TearDown.
        previous = plat::SetCurrentPlatform(&platform);
        GearCreateInterfaceMng();
        app = ref_ptr<FadeApp>(new FadeApp());
        GearAppInfo info;
        info.appName = "fade";
        info.enableD3D = true;
        app->SetAppInfo(&info, nullptr);
        ASSERT_EQ(app->Init(), S_OK);
        GearRegisterApp(app.Get());  // as Run does: the fade functions find it
        root = app->GetRootJob();
        auto* display = dynamic_cast<GearDisplayDx9*>(app->GetDisplay());
        ASSERT_TRUE(display && display->Presenter());
        presenter = static_cast<plat::HeadlessPresenter*>(display->Presenter()->Device());
        fader = app->GetDisplay()->GetSceneFader();
        ASSERT_NE(fader, nullptr) << "the display makes its fader with its buffer";
        counter = ref_ptr<FrameCounter>(new FrameCounter());
        root->AddChild(counter.Get(), -1);
        GearGetInterfaceMng()->CreateInstance(CLSID_GearSpriteBox, scene.ReceiveUnknown());
        scene->SetSize(800, 600);
        scene->SetColor(kRed);
        root->AddChild(scene.Get(), 0);
        // Two frame steps let the red box be drawn and presented before any test reads the screen.
        app->FrameStep();
        app->FrameStep();
    }
    void TearDown() override {
        // Teardown runs in reverse order: sprites are released before Shutdown, the app is
        // unregistered before it is released, and the interface manager and platform go last.
        scene.Release();
        counter.Release();
        app->Shutdown();
        GearRegisterApp(nullptr);
        app.Release();
        GearReleaseInterfaceMng();
        plat::SetCurrentPlatform(previous);
    }
    // On the screen: what the last present showed.
    uint32_t Shown(int x, int y) const { return presenter->frame[size_t(y) * 800 + size_t(x)] & 0xFFFFFFu; }
    // In the frame just drawn, which the screen shows at its next refresh.
    uint32_t Drawn(int x, int y) {
        IGBg* picture = app->GetDisplay()->GetDrawTarget()->GetBg();
        // The pitch is in bytes, so it is divided by 4 for 32-bit pixels, and only the low 24 bits
        // are compared.
        return picture->GetBitsConst()[size_t(y) * size_t(picture->GetPitch() / 4) + size_t(x)] & 0xFFFFFFu;
    }
    uint32_t Now() { return clock.clock().NowMs(); }

    // SetColor takes 0xAABBGGRR, while pixels read back hold red at the top of their 24 bits, so
    // red reads 0xFF0000 and blue reads 0x0000FF.
    static constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u;  // 0xAABBGGRR
    plat::ScopedVirtualClock clock{1000};
    plat::HeadlessPlatform platform;
    plat::Platform* previous = nullptr;
    ref_ptr<FadeApp> app;
    GearRootJob* root = nullptr;
    plat::HeadlessPresenter* presenter = nullptr;
    IGSceneFader* fader = nullptr;
    ref_ptr<FrameCounter> counter;
    ref_ptr<GearSpriteBox> scene;
};

TEST_F(Fader, FadeRunsItsPhasesInTheirFramesAndEndsOnTime) {
    ASSERT_EQ(Shown(100, 100), 0xFF0000u);
    FreezeScreen();
    EXPECT_TRUE(fader->IsFreezing());
    EXPECT_TRUE(fader->IsBusy());
    scene->SetColor(kBlue);
    app->FrameStep();
    app->FrameStep();
    EXPECT_EQ(Shown(100, 100), 0xFF0000u) << "the frozen picture holds while the scene changes";

    ref_ptr<Recorder> recorder(new Recorder(counter.Get(), 0x3001));
    const int startFrame = counter->frames;
    // FadeAndWait starts a 500 ms fade on the frozen picture and steps frames until the fade's
    // sprite is gone.
    FadeAndWait(recorder.Get(), 500);
    EXPECT_FALSE(fader->IsFreezing());
    EXPECT_FALSE(fader->IsBusy());

    const Call* begin = recorder->First("Begin");
    const Call* prepare = recorder->First("Prepare");
    const Call* draw = recorder->First("Draw");
    ASSERT_TRUE(begin && prepare && draw);
    EXPECT_EQ(begin->frame, startFrame + 2) << "Start comes after one frame; Begin at the next step";
    EXPECT_EQ(recorder->fromColour, 0xFF0000u) << "Begin gets the frozen picture";
    EXPECT_EQ(prepare->frame, begin->frame + 2);
    EXPECT_EQ(recorder->prepareFrom, 0xFF0000u);
    EXPECT_EQ(recorder->prepareTo, 0x0000FFu) << "the new scene was drawn underneath meanwhile";
    EXPECT_EQ(draw->frame, prepare->frame) << "the plug-in draws from the third drawn frame";

    // The clock restarts at the third and fourth steps; the last update lands at 500 ms.
    std::vector<Call> updates;
    for (const Call& c : recorder->calls)
        if (c.what == "Update") updates.push_back(c);
    ASSERT_GE(updates.size(), 4u);
    EXPECT_EQ(updates[0].frame, begin->frame + 1) << "an update already at the second step";
    EXPECT_EQ(updates[1].elapsed, 0);
    EXPECT_EQ(updates[2].elapsed, 0);
    const Call& last = updates.back();
    EXPECT_EQ(last.elapsed, 500);
    // The last update comes exactly 500 ms after the clock's restart, which the third update
    // recorded.
    EXPECT_EQ(last.time, updates[2].time + 500);
    EXPECT_LT(updates[updates.size() - 2].elapsed, 500);
    EXPECT_EQ(recorder->Count("End"), 1);
    // Draw is logged in each frame from Prepare's frame through the frame of the last update.
    EXPECT_EQ(recorder->Count("Draw"), last.frame - prepare->frame + 1) << "one drawn frame a step";
    EXPECT_EQ(recorder->calls.back().what, "End");
    // One frame step here is 5 ms of clock time.
    EXPECT_EQ(recorder->calls.back().time, last.time + 5) << "the sprite leaves the tree at the next frame";
    EXPECT_EQ(counter->frames, last.frame + 1) << "FadeAndWait returns once the sprite is gone";

    app->FrameStep();
    EXPECT_EQ(Shown(100, 100), 0x0000FFu);
    EXPECT_EQ(Shown(1, 1), 0x0000FFu) << "the scene itself shows again, without the fade's mark";
}

TEST_F(Fader, FrozenFramesShowTheCapturedPictureUntilThePluginDraws) {
    FreezeScreen();
    scene->SetColor(kBlue);
    ref_ptr<Recorder> recorder(new Recorder(counter.Get(), 0xE001));
    StartFade(recorder.Get(), 1000);  // the first frame of the fade: Begin
    EXPECT_EQ(recorder->Count("Begin"), 1);
    // StartFade returns after the fade's first frame, when Begin has run; the drawn frame still
    // shows the red capture.
    EXPECT_EQ(Drawn(100, 100), 0xFF0000u);
    app->FrameStep();
    EXPECT_EQ(Drawn(100, 100), 0xFF0000u) << "the second drawn frame still shows the frozen picture";
    EXPECT_EQ(recorder->Count("Draw"), 0);
    app->FrameStep();
    EXPECT_EQ(recorder->Count("Prepare"), 1);
    EXPECT_EQ(Drawn(1, 1), 0x00FF00u) << "the plug-in draws";
    // The recorder blits the new picture, so the blue scene appears under the mark.
    EXPECT_EQ(Drawn(100, 100), 0x0000FFu) << "the changed area of the new scene follows into the layer";
}

TEST_F(Fader, StopEndsTheTransitionOnceAndTheSceneShowsAtTheNextFrame) {
    FreezeScreen();
    scene->SetColor(kBlue);
    ref_ptr<Recorder> recorder(new Recorder(counter.Get(), 0x3001));
    StartFade(recorder.Get(), 1000);
    for (int i = 0; i < 5; ++i) app->FrameStep();
    EXPECT_EQ(Drawn(1, 1), 0x00FF00u);
    // The second Stop must not end the transition a second time.
    fader->Stop();
    fader->Stop();
    EXPECT_EQ(recorder->Count("End"), 0) << "the sprite leaves at the next frame";
    app->FrameStep();
    EXPECT_EQ(recorder->Count("End"), 1);
    EXPECT_FALSE(fader->IsBusy());
    EXPECT_EQ(Drawn(1, 1), 0x0000FFu);
    // A Stop after the transition has ended calls nothing on the plug-in.
    fader->Stop();
    app->FrameStep();
    EXPECT_EQ(recorder->Count("End"), 1);
}

TEST_F(Fader, FreezeTwiceKeepsTheFirstPictureAndSprite) {
    FreezeScreen();
    GearJob* sprite = static_cast<GearSceneFader*>(fader)->Sprite();
    scene->SetColor(kBlue);
    app->FrameStep();
    // Freezing again while frozen must keep the red capture, even though the scene is already
    // blue.
    fader->Freeze();
    app->FrameStep();
    app->FrameStep();
    EXPECT_EQ(static_cast<GearSceneFader*>(fader)->Sprite(), sprite);
    EXPECT_EQ(Drawn(100, 100), 0xFF0000u);
}

TEST_F(Fader, ZeroDurationEndsBeforeThePluginDrawsAndStartWithoutFreezeDoesNothing) {
    ref_ptr<Recorder> unfrozen(new Recorder(counter.Get(), 0x3001));
    // Without FreezeScreen, FadeAndWait makes no call on the plug-in.
    FadeAndWait(unfrozen.Get(), 500);
    EXPECT_TRUE(unfrozen->calls.empty());
    // A count of 1 is the test's own reference, so the fader kept none.
    EXPECT_EQ(unfrozen->RefCount(), 1) << "not kept by a fader that could not start";

    FreezeScreen();
    scene->SetColor(kBlue);
    ref_ptr<Recorder> recorder(new Recorder(counter.Get(), 0x3001));
    // With 0 ms the fade ends before any Prepare or Draw; only Begin and End run.
    FadeAndWait(recorder.Get(), 0);
    EXPECT_EQ(recorder->Count("Begin"), 1);
    EXPECT_EQ(recorder->Count("Prepare"), 0);
    EXPECT_EQ(recorder->Count("Draw"), 0);
    EXPECT_EQ(recorder->Count("End"), 1);
    app->FrameStep();
    EXPECT_EQ(Drawn(100, 100), 0x0000FFu);
}

TEST_F(Fader, CrossFadeOnTheScreenFollowsItsLevelAtEveryPresent) {
    FreezeScreen();
    scene->SetColor(kBlue);
    ref_ptr<SfCrossFade> fade(new SfCrossFade(0));
    StartFade(fade.Get(), 1000);
    EXPECT_EQ(Shown(300, 300), 0xFF0000u);
    app->FrameStep();
    EXPECT_EQ(Shown(300, 300), 0xFF0000u) << "the captured picture for two frames";
    int frames = 0, changes = 0;
    uint32_t last = Shown(300, 300);
    // The loop runs until the level reaches 0, capped at 400 frames so a stuck level cannot hang
    // the test.
    for (; fade->Level() > 0 && frames < 400; ++frames) {
        const int presents = presenter->presents;
        app->FrameStep();
        const int w = fade->Level() * 128;
        // Red falls from 0xFF to 0 in the top byte and blue rises in the low byte, while green
        // stays 0; the weight is the level times 128.
        const uint32_t want = uint32_t(SfCrossFade::Blend(0xFF, 0, w)) << 16 | uint32_t(SfCrossFade::Blend(0, 0xFF, w));
        ASSERT_EQ(Drawn(300, 300), want) << "level " << int(fade->Level());
        // Frames without a present are checked only in the draw target.
        if (presenter->presents == presents) continue;
        ASSERT_EQ(Shown(300, 300), want) << "level " << int(fade->Level());
        if (Shown(300, 300) != last) ++changes;
        last = Shown(300, 300);
    }
    EXPECT_GT(changes, 50) << "the whole screen is shown anew at each refresh as the level moves";
    // Four more frames let the fade end and the blue scene show across the whole screen.
    for (int i = 0; i < 4; ++i) app->FrameStep();
    EXPECT_EQ(Shown(300, 300), 0x0000FFu);
    EXPECT_EQ(Shown(799, 599), 0x0000FFu);
}

TEST_F(Fader, ACrossFadeIsPresentedAtEveryRefreshOfTheScreen) {
    FreezeScreen();
    scene->SetColor(kBlue);
    ref_ptr<SfCrossFade> fade(new SfCrossFade(0));
    StartFade(fade.Get(), 1000);
    const uint32_t start = Now();
    uint32_t last = start, longest = 0;
    int presents = 0;
    // The 1200 ms cap on virtual time ends the loop even if the fader stays busy.
    while (fader->IsBusy() && Now() - start < 1200) {
        const int before = presenter->presents;
        app->FrameStep();
        if (presenter->presents == before) continue;
        ++presents;
        longest = std::max(longest, Now() - last);
        last = Now();
    }
    EXPECT_GE(presents, 58) << "one second at 60 Hz";
    EXPECT_LE(presents, 62);
    EXPECT_LE(longest, 17u + 5u) << "a refresh and at most one frame's step between presents";
}

TEST_F(Fader, ANewBufferMakesANewFader) {
    // Holding the old fader keeps it alive, so the new fader cannot take its address and the
    // comparison is meaningful.
    ref_ptr<IGSceneFader> old(fader);
    app->GetDisplay()->SetBufferSize(640, 480, 32);
    app->FrameStep();
    IGSceneFader* made = app->GetDisplay()->GetSceneFader();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, old.Get());
}

}  // namespace
