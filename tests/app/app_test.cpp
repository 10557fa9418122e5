/*
 * Tests for the application object, run on a headless platform and a virtual clock so that frame
 * timing, messages, sound timers and presents can all be checked in exact milliseconds. Each
 * fixture test makes the headless platform current, then a registry scope, then a TestApp
 * configured for Direct3D. It then either calls Start and drives frames by hand with FrameStep, or
 * calls Run with a body. Input is posted, or scripted for a set virtual time, on the headless
 * window. The tests read the results back from the service registry, the presenter's counters, the
 * clock and the recorded or overlay message boxes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "engine/app/app.h"
#include "engine/base/diagnostics.h"
#include "engine/image/bg_mng.h"
#include "engine/classes/class_table.h"
#include "engine/frame/menubar.h"
#include "engine/frame/menubar_mng.h"
#include "engine/job/root_job.h"
#include "engine/sound/pcm_device.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/service.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "platform/message_box.h"
#include "tests/support/files.h"
#include "tests/support/registry_scope.h"

namespace {

// An application whose Main runs a given body, counting what the run did.
class TestApp final : public GearApp {
public:
    // Runs the body if one is set and returns S_OK when the body returns. A body that throws
    // leaves Main through that exception instead, which the Run tests rely on.
    HRESULT Main() override {
        if (body) body();
        return S_OK;
    }
    // Counts every call, including ones tests make directly, before the base Shutdown does the
    // real work. Tests check this count to see that Run shut down exactly once.
    HRESULT Shutdown() override {
        ++shutdowns;
        return GearApp::Shutdown();
    }
    // Work done inside Main. When it is empty, Main returns at once.
    std::function<void()> body;
    int shutdowns = 0;
};

// Fixture shared by most tests. The member order below fixes construction and destruction order:
// the clock comes first and goes last, and the app is destroyed before the registry and platform
// it depends on.
class App : public ::testing::Test {
protected:
    // The platform is swapped in first because the registry scope and the app both expect it to be
    // current. enableD3D is set so that the display has a presenter for Presenter() to reach.
    void SetUp() override {
        previous = plat::SetCurrentPlatform(&platform);
        registry.emplace();
        app = ref_ptr<TestApp>(new TestApp());
        GearAppInfo info;
        info.appName = "test";
        info.enableD3D = true;
        app->SetAppInfo(&info, nullptr);
    }
    // Reverses SetUp. The app goes while its registry still exists, then the registry goes, and
    // only then is the earlier platform restored.
    void TearDown() override {
        app.Release();
        registry.reset();
        plat::SetCurrentPlatform(previous);
    }
    // Init as Run does it, for tests that step frames themselves.
    void Start() {
        // ASSERT inside a helper only returns from Start. Callers carry on, so a failed Init shows
        // up as further failures in the caller.
        ASSERT_EQ(app->Init(), S_OK);
        // On the headless platform the window handle is used as the HeadlessWindow itself. That
        // gives tests direct access to Post, Script, positions and overlay state.
        window = static_cast<plat::HeadlessWindow*>(app->GetWindow()->GetHWND());
        ASSERT_NE(window, nullptr);
    }
    // Virtual milliseconds. The time only moves when the app waits or sleeps, so equal readings
    // mean no wait happened.
    uint32_t Now() { return clock.clock().NowMs(); }
    // Reads the display's requested mode. This can run ahead of window->IsFullScreen() until a
    // frame applies it.
    bool FullScreen() {
        bool full = false;
        app->GetDisplay()->GetScreenMode(nullptr, nullptr, nullptr, &full);
        return full;
    }
    // Returns null when the display is not the Dx9 one or has no presenter, for example with
    // Direct3D turned off.
    plat::HeadlessPresenter* Presenter() {
        auto* display = dynamic_cast<GearDisplayDx9*>(app->GetDisplay());
        return display && display->Presenter() ? static_cast<plat::HeadlessPresenter*>(display->Presenter()->Device())
                                               : nullptr;
    }

    // Virtual time starts at 5000 ms, so that differences computed from Now() are never near zero
    // wraparound.
    plat::ScopedVirtualClock clock{5000};
    plat::HeadlessPlatform platform;
    plat::Platform* previous = nullptr;
    // Kept optional so it can be built in SetUp, after the platform is current, and torn down
    // before the platform is restored.
    std::optional<gear_test::RegistryScope> registry;  // made once this fixture's platform is current
    ref_ptr<TestApp> app;
    plat::HeadlessWindow* window = nullptr;
};

TEST_F(App, InitPublishesTheServicesAndShutdownWithdrawsThem) {
    Start();
    EXPECT_EQ(GearFindService<IGDisplay>(IID_IGDisplay).Get(), app->GetDisplay());
    EXPECT_EQ(GearFindService<IGWindow>(IID_IGWindow).Get(), app->GetWindow());
    EXPECT_EQ(GearFindService<GearRootJob>(IID_GearRootJob).Get(), app->GetRootJob());
    EXPECT_NE(GearFindService<IGInput>(IID_IGInput).Get(), nullptr);
    EXPECT_NE(GearFindService<IGBgMng>(IID_IGBgMng).Get(), nullptr);
    EXPECT_NE(app->GetRootJob(), nullptr);
    EXPECT_EQ(window->title(), "test");
    // Shutdown is called directly because this test never uses Run. The checks below show that it
    // withdraws the services Init published.
    app->Shutdown();
    EXPECT_EQ(GearFindService<IGDisplay>(IID_IGDisplay).Get(), nullptr);
    EXPECT_EQ(GearFindService<IGWindow>(IID_IGWindow).Get(), nullptr);
    EXPECT_EQ(GearFindService<IGInput>(IID_IGInput).Get(), nullptr);
    EXPECT_EQ(GearFindService<IGBgMng>(IID_IGBgMng).Get(), nullptr);
    // The frame clock stays until the registry's shutdown list lets it go.
    EXPECT_NE(GearFindService<IGCounter>(IID_IGCounter).Get(), nullptr);
}

TEST_F(App, InitMakesTheSoundDeviceWithOrWithoutOutput) {
    Start();
    auto device = GearFindService<IGPcmDevice>(IID_IGPcmDevice);
    ASSERT_NE(device.Get(), nullptr);
    EXPECT_EQ(device.Get(), app->GetPcmDevice());
    // The headless platform records the output that the device opened in pcmOutput.
    EXPECT_NE(platform.pcmOutput, nullptr) << "the device opened the output";
    EXPECT_EQ(platform.TimerCount(), 1u) << "and runs its timer on the window";
    app->Shutdown();
    EXPECT_EQ(GearFindService<IGPcmDevice>(IID_IGPcmDevice).Get(), nullptr);
}

TEST_F(App, InitMakesTheSoundManagersAndEachFrameUpdatesThem) {
    Start();
    IGPcmDevice* device = app->GetPcmDevice();
    auto music = GearFindService<IGMusicMng>(IID_IGMusicMng);
    auto se = GearFindService<IGSeMng>(IID_IGSeMng);
    ASSERT_NE(music.Get(), nullptr);
    ASSERT_NE(se.Get(), nullptr);
    IGPcmDevice* given = nullptr;
    // Both managers hand back the same device Init made. GetDevice adds a reference, which is
    // released straight after.
    ASSERT_EQ(music->GetDevice(&given), S_OK);
    EXPECT_EQ(given, device);
    given->Release();
    ASSERT_EQ(se->GetDevice(&given), S_OK);
    EXPECT_EQ(given, device);
    given->Release();

    // An id plays once a frame: the frame step's Update lets it play again.
    se->Load(1, "missing.wav", 1);
    // -1 marks "not written". If the second Play in the same frame leaves it at -1, that play was
    // refused.
    int first = -1, second = -1;
    se->Play(1, false, &first);
    se->Play(1, false, &second);
    EXPECT_EQ(second, -1);
    app->FrameStep();
    se->Play(1, false, &second);
    // After the frame's Update, the same id plays again and receives the value one past the first
    // play's.
    EXPECT_EQ(second, first + 1);
    app->Shutdown();
    EXPECT_EQ(GearFindService<IGMusicMng>(IID_IGMusicMng).Get(), nullptr);
    EXPECT_EQ(GearFindService<IGSeMng>(IID_IGSeMng).Get(), nullptr);
}

TEST_F(App, WithoutSoundOutputTheDeviceIsStillPublished) {
    // Set before Start, so Init finds no sound output.
    platform.soundAvailable = false;
    Start();
    IGPcmDevice* device = GearFindService<IGPcmDevice>(IID_IGPcmDevice).Get();
    ASSERT_NE(device, nullptr);
    IGPcmMem* sound = nullptr;
    // Even with no output, a buffer can be made. Play reports success, but nothing is ever
    // playing.
    ASSERT_EQ(device->CreatePcmMem(&sound), S_OK);
    EXPECT_EQ(sound->Play(false), S_OK);
    EXPECT_FALSE(sound->IsPlaying());
    sound->Release();
}

TEST_F(App, InitMakesTheFontMakerAndTheTwoDefaultStyles) {
    Start();
    IGFontMaker* maker = app->GetFontMaker();
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(GearFindService<IGFontMaker>(IID_IGFontMaker).Get(), maker);
    // One maker object answers to both interface ids.
    EXPECT_EQ(GearFindService<IGFontMaker>(IID_IGFontMaker2).Get(), maker);
    // Two styles are checked: the default style at 16 pixels and the small style at 10.
    for (const auto& [style, size] : {std::pair{GUID_GearFontStyleDefault, 16}, std::pair{GUID_GearFontStyleSmall, 10}}) {
        ref_ptr<IGFont> font;
        GearFontStyle decoration;
        // The ref_ptr receives an out pointer. The cast adapts it to the IGFont** parameter.
        ASSERT_EQ(maker->GetFontInfo(&style, reinterpret_cast<IGFont**>(font.Receive()), &decoration), S_OK);
        EXPECT_EQ(font->GetCellSize()[1], size);
        EXPECT_EQ(std::string(font->GetFaceName()), GearSjis("ＭＳ Ｐゴシック"));
        EXPECT_EQ(decoration.flags, 0x3003u);
        EXPECT_EQ(decoration.color.Argb(), 0xFFFFFFFFu);
        EXPECT_EQ(decoration.edgeColor.Argb(), 0x7F000000u);
        EXPECT_EQ(decoration.edgeSize, 1);
        ref_ptr<IGBg> glyph;
        RECT cell;
        EXPECT_EQ(maker->GetFont(0x82A0, &style, reinterpret_cast<IGBg**>(glyph.Receive()), &cell, nullptr), S_OK);
        // The glyph cell starts one pixel in. For size 16 the cell is {1,1,17,17}, and for size 10
        // it is {1,1,11,11}.
        EXPECT_EQ(cell, (RECT{1, 1, 1 + size, 1 + size}));
    }
    app->Shutdown();
    EXPECT_EQ(GearFindService<IGFontMaker>(IID_IGFontMaker).Get(), nullptr);
    EXPECT_EQ(GearFindService<IGFontMaker>(IID_IGFontMaker2).Get(), nullptr);
}

TEST_F(App, FirstFrameDoesNotWaitAndLaterFramesKeepThePace) {
    Start();
    // The active frame period is 5 ms. The first step has no earlier frame to pace against, so the
    // clock does not move.
    const uint32_t start = Now();
    app->FrameStep();
    EXPECT_EQ(Now(), start);
    app->FrameStep();
    // The second step waits out the 5 ms period.
    EXPECT_EQ(Now(), start + 5);
    // Behind the foreground window the inactive pace holds (and the 4 ms rest).
    window->SetForeground(false);
    // This step's wait was armed in the previous frame with the active 5 ms, giving start+10. The
    // inactive 20 ms only applies from the next step, giving start+30.
    app->FrameStep();  // armed with the active delay last time
    EXPECT_EQ(Now(), start + 10);
    app->FrameStep();
    EXPECT_EQ(Now(), start + 30);
    // A period of 0 is taken up on the following step. The first of the two steps still waits the
    // 20 ms armed before it, reaching start+50; the second rests the fixed 4 ms, giving start+54.
    app->inactiveFramePeriod = 0;
    app->FrameStep();
    app->FrameStep();
    EXPECT_EQ(Now(), start + 50 + 4) << "a period of 0 still rests 4 ms while inactive";
}

// A job that needs frames as the test says.
class DueJob final : public GearJob {
public:
    // Starts as None, so the job asks for no frames until a case sets its due.
    GearFrameDue due = GearFrameDue::None();
    GearFrameDue FrameDue() override { return due; }
};

TEST_F(App, AnOfferedRestLastsUntilWhatTheJobsOrTheScreenNeedAndInputEndsIt) {
    Start();
    ref_ptr<DueJob> job(new DueJob());
    // Added under the root job, so that its FrameDue is consulted when the frame decides how long
    // to rest.
    app->GetRootJob()->AddChild(job.Get(), 0);
    // Virtual times at which timer messages and button presses reached the window hook.
    std::vector<uint32_t> timers, clicks;
    ref_ptr<IGWindowHook> hook(new GearWindowHook([&](plat::Window*, const plat::Message& message,
                                                       GearWindowCallbackInfo&) -> intptr_t {
        if (message.kind == plat::Msg::Timer) timers.push_back(Now());
        if (message.kind == plat::Msg::ButtonDown) clicks.push_back(Now());
        return 0;
    }));
    app->GetWindow()->AddHook(hook.Get());
    // Past the window's first 200 ms, when it turns active, and with its first picture shown.
    const auto changeHeld = [&] {
        uint32_t due = 0;
        bool held = false;
        // NextPresentMs reports whether a present is pending. held says a change is still waiting
        // to go to the screen, and such a change would shorten any rest.
        return app->GetDisplay()->NextPresentMs(&due, &held) && held;
    };
    // Steps frames for at least 300 ms, and then until no change is held, so every case starts
    // from a quiet screen.
    const uint32_t begin = Now();
    while (Now() - begin < 300 || changeHeld()) app->FrameStep();
    // How long one frame step took, offered a rest or not.
    const auto step = [&](bool offered) {
        // Measures one frame step in virtual ms. OfferRest lets the step sleep longer than the
        // frame period.
        const uint32_t from = Now();
        if (offered) app->OfferRest();
        app->FrameStep();
        return Now() - from;
    };
    // Each case gives a job due, whether a rest is offered, and the exact ms the step should take:
    // 250 is the longest rest, 30 is the job's own time, and 5 is the normal active pace.
    const struct {
        const char* what;
        GearFrameDue due;
        bool offered;
        uint32_t took;
    } cases[] = {
        {"nothing due: the longest rest", GearFrameDue::None(), true, 250},
        {"a time of a job's own", GearFrameDue::After(30), true, 30},
        {"a job that moves every frame", GearFrameDue::EveryFrame(), true, 5},
        {"no rest offered", GearFrameDue::None(), false, 5},
    };
    for (const auto& c : cases) {
        job->due = c.due;
        // The job's due is read in the frame; a change still held goes to the screen first.
        do step(false);
        while (changeHeld());
        // Cleared so that only timer messages from the measured step are counted.
        timers.clear();
        const uint32_t from = Now();
        EXPECT_EQ(step(c.offered), c.took) << c.what;
        // The sound device's timer keeps its times through a rest without ending it.
        if (c.took == 250) {
            // Over a 250 ms rest the sound device's timer fires once per kTimerPeriodMs, and each
            // firing falls within the rest.
            EXPECT_EQ(timers.size(), 250 / GearPcmDevice::kTimerPeriodMs) << c.what;
            for (uint32_t at : timers) EXPECT_LE(at - from, 250u);
        }
    }

    // Steady motion: a frame for each picture the screen takes (60 Hz when unknown).
    job->due = GearFrameDue::EachPresent();
    std::vector<uint32_t> at;
    // Baseline taken so that only the presents made by the six wakes below are counted.
    const int presents = Presenter()->presents;
    const uint32_t start = Now();
    for (int i = 0; i < 6; ++i) {
        // Marks the whole screen changed, so that every wake has something to present.
        app->GetDisplay()->Invalidate(nullptr);
        step(true);
        at.push_back(Now() - start);
    }
    for (size_t i = 1; i < at.size(); ++i) {
        // At 60 Hz a refresh is 1000/60, about 16.7 ms. Whole-ms steps therefore land 16 or 17 ms
        // apart.
        EXPECT_GE(at[i] - at[i - 1], 16u) << i;
        EXPECT_LE(at[i] - at[i - 1], 17u) << i;
    }
    EXPECT_GE(Presenter()->presents - presents, 5) << "each wake presented";

    // A click ends a rest at its own time, and the frames after it keep the pace while what
    // it began settles.
    job->due = GearFrameDue::None();
    // One step without a rest puts the job's None due into effect before the click is scripted.
    step(false);
    // The click is scripted 7 ms ahead. A rest offered now would last 250 ms, so a step that ends
    // at 7 ms shows that the input ended the rest.
    const uint32_t clickAt = Now() + 7;
    platform.Script(*window, clickAt, plat::Message{plat::Msg::ButtonDown, plat::ButtonArgs{0, {1, 1}}});
    EXPECT_EQ(step(true), 7u);
    // The hook saw the press at exactly its scripted time.
    EXPECT_EQ(clicks, std::vector<uint32_t>{clickAt});
    // Just after input, an offered rest still lasts only the 5 ms frame period.
    EXPECT_EQ(step(true), 5u);
    while (Now() < clickAt + 100) step(false);
    EXPECT_EQ(step(true), 250u) << "settled";

    // A held key repeats on the frame clock: no rest while it is down.
    platform.Keys().SetDown(plat::vk::kShift, true);
    // While a key is held, the offered rest falls back to 5 ms. Once the key is released, the rest
    // is the full 250 ms again.
    EXPECT_EQ(step(true), 5u);
    platform.Keys().SetDown(plat::vk::kShift, false);
    EXPECT_EQ(step(true), 250u);
    app->GetWindow()->RemoveHook(hook.Get());
    // Detached so that the root job no longer holds the local job when the fixture tears down.
    job->Detach();
}

TEST_F(App, FramePeriodZeroRunsBackToBackAndStillHandlesMessages) {
    Start();
    // With a period of 0, frames run back to back with no wait.
    app->activeFramePeriod = 0;
    int moves = 0;
    ref_ptr<IGWindowHook> hook(new GearWindowHook([&](plat::Window*, const plat::Message& message,
                                                       GearWindowCallbackInfo&) -> intptr_t {
        if (message.kind == plat::Msg::MouseMove) ++moves;
        return 0;
    }));
    app->GetWindow()->AddHook(hook.Get());
    const uint32_t start = Now();
    for (int i = 1; i <= 5; ++i) {
        // One move is posted per frame. The count after each step shows that each step dispatched
        // its own message.
        window->Post(plat::Message{plat::Msg::MouseMove, plat::MouseMoveArgs{{i, i}}});
        app->FrameStep();
        EXPECT_EQ(moves, i) << "frame " << i;
    }
    // No virtual time passed over five steps, so no step waited.
    EXPECT_EQ(Now(), start);
    app->GetWindow()->RemoveHook(hook.Get());
}

TEST_F(App, QuitInsideANestedWaitUnwindsToRunAndShutdownRuns) {
    int nestedFrames = 0;
    bool unwound = true;
    app->body = [&] {
        auto* w = static_cast<plat::HeadlessWindow*>(app->GetWindow()->GetHWND());
        // The close is scripted 50 ms ahead, so it arrives in the middle of the nested frame loops
        // below.
        platform.Script(*w, Now() + 50, plat::Message{plat::Msg::Close});
        // A wait inside a wait, as a screen inside a game would run it.
        for (;;) {
            // Each FrameStep here runs inside Main with no return to Run in between, the way a
            // nested screen loop would.
            for (int i = 0; i < 1000; ++i) {
                app->FrameStep();
                ++nestedFrames;
            }
            // Only reached if 1000 frames pass without the quit exception. unwound staying true
            // shows the exception left before that.
            unwound = false;
        }
    };
    // The quit exception unwinds out of Main, and Run returns 0 for it.
    EXPECT_EQ(app->Run(), 0);
    EXPECT_TRUE(unwound);
    // At 5 ms a frame, 50 ms is about 10 frames. The bounds 5 to 20 allow for the first frame's
    // lack of a wait and the close handling.
    EXPECT_GT(nestedFrames, 5);
    EXPECT_LT(nestedFrames, 20);
    EXPECT_EQ(app->shutdowns, 1);
    EXPECT_FALSE(app->IsRunning());
    EXPECT_EQ(GearGetCurrentApp(), nullptr);
    EXPECT_EQ(GearFindService<IGDisplay>(IID_IGDisplay).Get(), nullptr);
    // The request stays: any later frame step throws again.
    EXPECT_THROW(app->FrameStep(), GearAppQuitException);
}

TEST_F(App, CloseAsksFirstAndCancelKeepsRunning) {
    GearAppInfo info = app->AppInfo();
    info.confirmClose = true;
    // confirmClose is set before Start, so closing asks with a box first.
    app->SetAppInfo(&info, nullptr);
    Start();
    // Records message boxes instead of showing them, and answers them from the answers list in
    // order.
    plat::ScopedRecordingSink boxes;
    // The first close gets Cancel and the second gets OK.
    boxes.sink().answers = {plat::MessageBoxResult::Cancel, plat::MessageBoxResult::Ok};
    window->Post(plat::Message{plat::Msg::Close});
    // Cancel is answered, so the step returns normally.
    EXPECT_NO_THROW(app->FrameStep());
    ASSERT_EQ(boxes.sink().shown.size(), 1u);
    EXPECT_EQ(boxes.sink().shown[0].text, GearSjis("終了してもよろしいですか？"));
    EXPECT_EQ(boxes.sink().shown[0].caption, "test");
    EXPECT_EQ(boxes.sink().shown[0].buttons, plat::MessageBoxButtons::OkCancel);
    EXPECT_TRUE(window->IsOpen());
    // No new close is pending, so this step shows no second box.
    EXPECT_NO_THROW(app->FrameStep());
    // OK this time: the next frame step ends the run.
    window->Post(plat::Message{plat::Msg::Close});
    // With OK, the close becomes a quit, which this step throws.
    EXPECT_THROW(app->FrameStep(), GearAppQuitException);
    // Run was not used, so the test shuts down by hand.
    app->Shutdown();
}

TEST_F(App, AltEnterTogglesFullScreenAndHidesTheKeyFromInput) {
    Start();
    app->FrameStep();
    ASSERT_FALSE(FullScreen());
    for (bool expected : {true, false}) {
        // Alt and Enter are set in the key state and SysKeyDown is posted, as a real Alt+Enter
        // would arrive.
        platform.Keys().SetDown(plat::vk::kMenu, true);
        platform.Keys().SetDown(plat::vk::kReturn, true);
        window->Post(plat::Message{plat::Msg::SysKeyDown, plat::KeyArgs{plat::vk::kReturn}});
        app->FrameStep();  // the command is handled in this frame's wait
        EXPECT_EQ(FullScreen(), expected);
        // Input is told to ignore keys, so the Enter of the command is not seen by the game.
        EXPECT_TRUE(app->GetInput()->IsIgnored());
        app->FrameStep();  // the display applies it
        EXPECT_EQ(window->IsFullScreen(), expected);
        // Alt goes up first; the screen change takes the keyboard away and gives it back,
        // and the still held Enter repeats as a new press: the game sees none of it.
        platform.Keys().SetDown(plat::vk::kMenu, false);
        // ReleaseAll stands for the screen change taking the keyboard away. Enter is then pressed
        // anew as a repeat would be.
        platform.Keys().ReleaseAll();
        platform.Keys().SetDown(plat::vk::kReturn, true);
        window->Post(plat::Message{plat::Msg::KeyDown, plat::KeyArgs{plat::vk::kReturn}});
        for (int frame = 0; frame < 60; ++frame) {  // long enough for the input to read keys again
            app->FrameStep();
            // Over 60 frames (300 ms) DECIDE stays 0, so the game never sees the Enter from the
            // command.
            ASSERT_EQ(app->GetInput()->GetState(GEAR_INPUT_DECIDE), 0) << "frame " << frame;
        }
        platform.Keys().SetDown(plat::vk::kReturn, false);
        // Enter is released and one more frame runs, so the next round starts with no keys down.
        app->FrameStep();
    }
    // Enter alone is a key, not the command.
    platform.Keys().SetDown(plat::vk::kReturn, true);
    window->Post(plat::Message{plat::Msg::KeyDown, plat::KeyArgs{plat::vk::kReturn}});
    app->FrameStep();
    EXPECT_FALSE(FullScreen());
    // Without Alt, the posted Enter reaches input as a DECIDE trigger and the mode is left alone.
    EXPECT_TRUE(app->GetInput()->IsTriggered(GEAR_INPUT_DECIDE));
    platform.Keys().SetDown(plat::vk::kReturn, false);
    app->Shutdown();
}

// Alt+Enter held switches the screen once: the key's repeats would flip the screen back and
// forth three times a second for as long as the player held it.
TEST_F(App, AltEnterHeldTogglesFullScreenOnce) {
    Start();
    app->FrameStep();
    ASSERT_FALSE(FullScreen());
    platform.Keys().SetDown(plat::vk::kMenu, true);
    platform.Keys().SetDown(plat::vk::kReturn, true);
    window->Post(plat::Message{plat::Msg::SysKeyDown, plat::KeyArgs{plat::vk::kReturn}});
    app->FrameStep();
    for (int repeat = 0; repeat < 3; ++repeat) {
        // Posted as a repeat of the held key. Each repeat must neither switch the mode back nor
        // reach input as DECIDE.
        window->Post(plat::Message{plat::Msg::SysKeyDown, plat::KeyArgs{plat::vk::kReturn, true}});
        app->FrameStep();
        EXPECT_TRUE(FullScreen()) << "repeat " << repeat;
        EXPECT_EQ(app->GetInput()->GetState(GEAR_INPUT_DECIDE), 0) << "repeat " << repeat;
    }
    platform.Keys().SetDown(plat::vk::kReturn, false);
    platform.Keys().SetDown(plat::vk::kMenu, false);
    app->FrameStep();
    // After the keys are released, the window stays in the full screen that the first press chose.
    EXPECT_TRUE(window->IsFullScreen());
    app->Shutdown();
}

TEST_F(App, MaximiseBecomesFullScreenAndPassesOnWhenAlreadyThere) {
    Start();
    window->Post(plat::Message{plat::Msg::SysCommand, plat::SysCommandArgs{plat::kScMaximize}});
    // Three steps: one handles the maximise request, one handles the full-screen command it
    // posted, and one lets the display apply the mode.
    app->FrameStep();  // the request, then the posted full-screen command
    app->FrameStep();
    app->FrameStep();
    EXPECT_TRUE(FullScreen());
    EXPECT_TRUE(window->IsFullScreen());
    EXPECT_FALSE(window->IsMaximized()) << "the window never maximises";
    // Already in full screen, the same request is not turned into a mode change. It passes on, and
    // the window maximises.
    window->Post(plat::Message{plat::Msg::SysCommand, plat::SysCommandArgs{plat::kScMaximize}});
    app->FrameStep();
    EXPECT_TRUE(window->IsMaximized()) << "in full screen the request reaches the default procedure";
    app->Shutdown();
}

TEST_F(App, AWindowPlacedPastTheScreenEdgeIsKeptOnItWithItsFrame) {
    // Frame sizes of 10 and 40 are set on the platform, so that the placement must allow for the
    // border and title.
    platform.frameWidth = 10;
    platform.frameHeight = 40;
    GearAppPlacement placement;
    // A position far past any edge, used to check clamping.
    placement.x = 5000;
    placement.y = 5000;
    GearAppInfo info;
    info.appName = "test";
    app->SetAppInfo(&info, &placement);
    Start();
    int x = 0, y = 0;
    window->GetPos(x, y);
    // The expectations use a 1920x1080 screen and an 800x600 window. The window is pulled left to
    // 1920-800-10 = 1110 and up to 1080-600-40 = 440.
    EXPECT_EQ(x, 1920 - 800 - 10);
    EXPECT_EQ(y, 1080 - 600 - 40) << "the bottom rows stay above the screen's edge";
    app->Shutdown();
}

TEST_F(App, AModeRequestTakenBackInAFrameLeavesTheWindowFollowingItsMoves) {
    Start();
    app->FrameStep();
    IGDisplay* display = app->GetDisplay();
    // Full screen is asked for and taken back before any frame runs, so the display never leaves
    // window mode.
    display->SetScreenMode(800, 600, 32, true);
    display->SetScreenMode(800, 600, 32, false);
    window->SetPos(300, 200);
    // The player's move reaches the app as a Move message. The app keeps tracking moves because no
    // mode change happened.
    window->Post(plat::Message{plat::Msg::Move, plat::MoveArgs{{300, 200}}});
    app->FrameStep();
    // Full screen and back puts the window where the player last left it.
    display->SetScreenMode(800, 600, 32, true);
    app->FrameStep();
    ASSERT_TRUE(window->IsFullScreen());
    // Moved while in full screen. Returning to the window must restore the last windowed position,
    // 300,200, and not this one.
    window->SetPos(0, 0);
    display->SetScreenMode(800, 600, 32, false);
    app->FrameStep();
    int x = 0, y = 0;
    window->GetPos(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    app->Shutdown();
}

TEST_F(App, TheWindowedSizeFollowsSizeMessagesButNotAMinimisedOne) {
    Start();
    // A restored size message updates the remembered windowed size.
    window->Post(plat::Message{plat::Msg::Size, plat::SizeArgs{plat::kSizeRestored, 1024, 700}});
    app->FrameStep();
    EXPECT_EQ(app->Placement().width, 1024);
    EXPECT_EQ(app->Placement().height, 700);
    // A minimised size message with 0x0 leaves the remembered size as it was.
    window->Post(plat::Message{plat::Msg::Size, plat::SizeArgs{plat::kSizeMinimized, 0, 0}});
    app->FrameStep();
    EXPECT_EQ(app->Placement().width, 1024);
    EXPECT_EQ(app->Placement().height, 700);
    app->Shutdown();
}

TEST_F(App, F10NeverOpensTheMenu) {
    Start();
    int keyMenus = 0;
    ref_ptr<IGWindowHook> hook(new GearWindowHook([&](plat::Window*, const plat::Message& message,
                                                       GearWindowCallbackInfo&) -> intptr_t {
        if (message.kind == plat::Msg::SysCommand &&
            message.As<plat::SysCommandArgs>().command == plat::kScKeyMenu)
            ++keyMenus;
        return 0;
    }));
    // Posted before the counting hook is added. Any KeyMenu command it caused would then be posted
    // and reach the hook on the next step.
    window->Post(plat::Message{plat::Msg::SysKeyDown, plat::KeyArgs{plat::vk::kF10}});
    app->FrameStep();
    app->GetWindow()->AddHook(hook.Get());
    app->FrameStep();
    // No KeyMenu command came from F10 through the app.
    EXPECT_EQ(keyMenus, 0);
    // Without the application's hook the default procedure would open it.
    window->DefaultProc(plat::Message{plat::Msg::SysKeyDown, plat::KeyArgs{plat::vk::kF10}});
    app->FrameStep();
    // The hook counts the KeyMenu command that the direct default handling produced, showing that
    // the count can see one.
    EXPECT_EQ(keyMenus, 1);
    app->GetWindow()->RemoveHook(hook.Get());
    app->Shutdown();
}

TEST_F(App, PresenterGetsOneRectanglePerChangedFrameAndNothingWhenIdle) {
    Start();
    plat::HeadlessPresenter* presenter = Presenter();
    ASSERT_NE(presenter, nullptr);
    // The first frames show the whole new picture (this frame's and last frame's changes).
    for (int i = 0; i < 10; ++i) app->FrameStep();
    // After ten warm-up frames the screen is idle. This count is the baseline.
    const int idleFrom = presenter->presents;
    for (int i = 0; i < 5; ++i) app->FrameStep();
    EXPECT_EQ(presenter->presents, idleFrom) << "nothing changed, nothing presented";

    IGDrawTarget* target = app->GetDisplay()->GetDrawTarget();
    ASSERT_NE(target, nullptr);
    const RECT changed{32, 64, 96, 128};
    // Marks one 64x64 area changed on the draw target.
    target->GetRects()->AddRect(&changed);
    app->FrameStep();
    EXPECT_EQ(presenter->presents, idleFrom + 1);
    ASSERT_EQ(presenter->presentedUploads.size(), 1u);
    // Only the changed area is uploaded, with the same coordinates.
    EXPECT_EQ(presenter->presentedUploads[0], (plat::Rect{32, 64, 96, 128}));
    // Last frame's change is shown once more at the next refresh, then the screen rests.
    app->FrameStep();
    // The next step falls within the same refresh, so no second present happens yet.
    EXPECT_EQ(presenter->presents, idleFrom + 1) << "not twice within one refresh";
    for (int i = 0; i < 3; ++i) app->FrameStep();
    EXPECT_EQ(presenter->presents, idleFrom + 2);
    // The repeat present at the next refresh sends the same single area.
    ASSERT_EQ(presenter->presentedUploads.size(), 1u);
    for (int i = 0; i < 5; ++i) app->FrameStep();
    EXPECT_EQ(presenter->presents, idleFrom + 2);
    // The picture is drawn at the full 800x600 destination.
    EXPECT_EQ(presenter->lastDest, (plat::Rect{0, 0, 800, 600}));
    app->Shutdown();
}

TEST_F(App, ChangesOfEveryFrameArePresentedOncePerRefreshAndAChangeAfterARestAtOnce) {
    Start();
    plat::HeadlessPresenter* presenter = Presenter();
    ASSERT_NE(presenter, nullptr);
    IGDrawTarget* target = app->GetDisplay()->GetDrawTarget();
    ASSERT_NE(target, nullptr);
    for (int i = 0; i < 10; ++i) app->FrameStep();
    // (refresh the screen reports, presents wanted in one second; 0: unknown, 60 Hz)
    const struct {
        int hz;
        int perSecond;
    } cases[] = {{0, 60}, {60, 60}, {75, 75}, {50, 50}, {30, 30}};
    for (const auto& c : cases) {
        // Sets the refresh the presenter reports. 0 stands for unknown, and the expected rate is
        // then 60.
        presenter->refreshHz = c.hz;
        for (int i = 0; i < 10; ++i) app->FrameStep();
        // A small change on every 5 ms frame, in two places a frame apart.
        const int from = presenter->presents;
        const int64_t pixelsFrom = presenter->uploadedPixels;
        const uint32_t start = Now();
        uint32_t lastPresent = start;
        int frame = 0;
        while (Now() - start < 1000) {
            // frame starts at 0, so even frames mark {30,10,40,20} and odd frames mark
            // {10,10,20,20}.
            const RECT here = frame++ % 2 ? RECT{10, 10, 20, 20} : RECT{30, 10, 40, 20};
            target->GetRects()->AddRect(&here);
            const int before = presenter->presents;
            app->FrameStep();
            if (presenter->presents != before) {
                // A single step presents at most once.
                EXPECT_LE(presenter->presents, before + 1);
                // No gap exceeds one refresh plus a 5 ms frame. At 60 Hz that is 1000/60 = 16,
                // plus 5, giving 21 ms.
                EXPECT_LE(Now() - lastPresent, 1000u / uint32_t(c.perSecond) + 5) << c.hz << " Hz: no refresh left out";
                lastPresent = Now();
                // The first goes out at once with its own frame's change alone.
                const plat::Rect gathered = presenter->presents == from + 1 ? plat::Rect{30, 10, 40, 20}
                                                                            : plat::Rect{10, 10, 40, 20};
                ASSERT_EQ(presenter->presentedUploads.size(), 1u);
                EXPECT_EQ(presenter->presentedUploads[0], gathered) << "the frames' changes gathered";
            }
        }
        const int presents = presenter->presents - from;
        EXPECT_GE(presents, c.perSecond - 1) << c.hz;
        EXPECT_LE(presents, c.perSecond + 1) << c.hz;
        // The first present uploads 10x10 = 100 pixels and each later one uploads 30x10 = 300. At
        // 60 presents that gives 60*300-200 = 17800.
        EXPECT_EQ(presenter->uploadedPixels - pixelsFrom, int64_t{presents} * 300 - 200) << "only the changed area goes out";
    }
    // After a rest the first change goes out with its own frame.
    for (int i = 0; i < 10; ++i) app->FrameStep();
    const int rested = presenter->presents;
    const RECT click{100, 100, 200, 120};
    target->GetRects()->AddRect(&click);
    app->FrameStep();
    // After a rest, the first change is presented in the same step, with no wait for a refresh.
    EXPECT_EQ(presenter->presents, rested + 1);
    app->Shutdown();
}

TEST_F(App, WithoutDirect3DThePictureGoesThroughThePlainPath) {
    GearAppInfo info = app->AppInfo();
    info.enableD3D = false;
    app->SetAppInfo(&info, nullptr);
    Start();
    auto* display = dynamic_cast<GearDisplayDx9*>(app->GetDisplay());
    ASSERT_NE(display, nullptr);
    // With Direct3D off, the display has no presenter.
    EXPECT_EQ(display->Presenter(), nullptr);
    app->FrameStep();
    EXPECT_FALSE(window->resizable()) << "only a scaled picture lets the user resize";
    app->Shutdown();
}

TEST_F(App, CurrentApplicationIsReachableWhileRunning) {
    IGApp* seen = nullptr;
    // Captures the current app from inside Main, while Run is active.
    app->body = [&] { seen = GearGetCurrentApp(); };
    app->Run();
    EXPECT_EQ(seen, app.Get());
    EXPECT_EQ(GearGetCurrentApp(), nullptr);
}

TEST_F(App, RunningOutOfMemoryEndsTheRunInOrderWithABox) {
    plat::ScopedRecordingSink boxes;
    // The body throws bad_alloc out of Main, so Run must handle it itself.
    app->body = [] { throw std::bad_alloc(); };
    EXPECT_NE(app->Run(), 0) << "a run cut short by memory must not end as one played out";
    EXPECT_EQ(app->shutdowns, 1);
    ASSERT_EQ(boxes.sink().shown.size(), 1u);
    // One box reports the memory shortage before the run ends.
    EXPECT_EQ(boxes.sink().shown[0].text, GearSjis("メモリが足りなくなったため、プログラムを終了します。"));
    EXPECT_EQ(GearGetCurrentApp(), nullptr);
}

// The settings the game read at its start are never written back short: a file taken away
// since is not made anew with the one value, which would lack the rest at the next start.
TEST_F(App, SettingsWrittenBackNeverLoseWhatTheFileHeldAtStart) {
    gear_test::TempFolder folder;
    const std::filesystem::path path = folder / "config.cfg";
    // The settings file is written with CRLF line ends and two sections.
    gear_test::WriteFile(path, "[setting]\r\nscreen=window\r\n[archive]\r\ndata=data.arc\r\n");
    ASSERT_EQ(app->LoadConfig(path.c_str()), S_OK);
    // Set writes to the file and succeeds while it exists. Get still returns values read at load
    // time.
    EXPECT_TRUE(app->Config().Set("config/savedest", "<mygame>"));
    EXPECT_EQ(app->Config().Get("archive/data"), "data.arc");
    std::filesystem::remove(path);
    // Stderr is captured to check the warning that Set reports when it refuses a write.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(app->Config().Set("setting/pos", "3,4"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"setting/pos\" was not written"), std::string::npos);
    // The refused write does not recreate the removed file.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DisplayFactory, RegistryMakesTheDisplay) {
    // This test has no fixture, so it makes the interface manager itself before asking it for an
    // instance.
    GearInterfaceMng registry;
    ref_ptr<IUnknown> made;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearDisplayDx9, made.ReceiveUnknown()), S_OK);
    // CreateInstance for the Dx9 class id yields a GearDisplayDx9.
    EXPECT_NE(dynamic_cast<GearDisplayDx9*>(made.Get()), nullptr);
}

TEST_F(App, CloseAsksInTheWindowWhileMessagesAndSoundGoOn) {
    GearAppInfo info = app->AppInfo();
    info.confirmClose = true;
    app->SetAppInfo(&info, nullptr);
    Start();
    // The overlay draws boxes inside the window and answers each one after the given virtual ms:
    // Cancel after 300, then OK after 100.
    window->overlay.drawsBoxes = true;
    window->overlay.answers = {{plat::MessageBoxResult::Cancel, 300}, {plat::MessageBoxResult::Ok, 100}};
    ASSERT_NE(platform.pcmOutput, nullptr);
    ASSERT_GE(platform.TimerCount(), 1u) << "the sound pump's timer";
    int ticks = 0;
    ref_ptr<IGWindowHook> counting(new GearWindowHook([&](plat::Window*, const plat::Message& message,
                                                          GearWindowCallbackInfo&) -> intptr_t {
        if (message.kind == plat::Msg::Timer) ++ticks;
        return 0;
    }));
    app->GetWindow()->AddHook(counting.Get());
    // One step before the close, so that the hook and timers are running.
    app->FrameStep();
    window->Post(plat::Message{plat::Msg::Close});
    const uint32_t asked = Now();
    EXPECT_NO_THROW(app->FrameStep());
    // The box took at least its 300 ms answer delay, and the step returned only after that.
    EXPECT_GE(Now() - asked, 300u) << "the box waited for its answer";
    ASSERT_EQ(window->overlay.boxes.size(), 1u);
    EXPECT_EQ(window->overlay.boxes[0].text, GearSjis("終了してもよろしいですか？"));
    // The window kept drawing frames under the box while it waited.
    EXPECT_GE(window->overlay.boxFrames, 15);
    // The sound timer kept firing during the 300 ms box, about once per kTimerPeriodMs, with one
    // tick allowed as slack.
    EXPECT_GE(ticks, 300 / static_cast<int>(GearPcmDevice::kTimerPeriodMs) - 1) << "the sound pump ran while the box was up";
    window->Post(plat::Message{plat::Msg::Close});
    EXPECT_THROW(app->FrameStep(), GearAppQuitException);
    app->GetWindow()->RemoveHook(counting.Get());
    app->Shutdown();
}

// A second close (the frame's close box, Alt+F4) while the question stands asks nothing
// more: the one キャンセル the player gives returns to the game.
TEST_F(App, CloseWhileTheQuestionStandsAsksNoSecondOne) {
    GearAppInfo info = app->AppInfo();
    info.confirmClose = true;
    app->SetAppInfo(&info, nullptr);
    Start();
    window->overlay.drawsBoxes = true;
    // Both answers would wait 500 ms. A second box would push the step past 600 ms.
    window->overlay.answers = {{plat::MessageBoxResult::Cancel, 500}, {plat::MessageBoxResult::Cancel, 500}};
    app->FrameStep();
    window->Post(plat::Message{plat::Msg::Close});
    // A second close arrives 200 ms into the first question.
    platform.Script(*window, Now() + 200, plat::Message{plat::Msg::Close});
    const uint32_t asked = Now();
    EXPECT_NO_THROW(app->FrameStep());
    EXPECT_EQ(window->overlay.boxes.size(), 1u);
    // Under 600 ms means only the first question's 500 ms wait happened.
    EXPECT_LT(Now() - asked, 600u) << "a second question waited for its own answer";
    // The first answer was Cancel, so no quit is raised.
    EXPECT_NO_THROW(app->FrameStep());
    // Asked again once the first is answered.
    window->Post(plat::Message{plat::Msg::Close});
    EXPECT_NO_THROW(app->FrameStep());
    // With no question standing, a new close asks again, making two boxes in all.
    EXPECT_EQ(window->overlay.boxes.size(), 2u);
    app->Shutdown();
}

// A game that cannot find its pictures shows a box for each: the player who closes the
// window over one and says OK is not kept answering the rest.
TEST_F(App, CloseConfirmedOverABoxEndsItAndTheBoxesAfter) {
    GearAppInfo info = app->AppInfo();
    info.confirmClose = true;
    app->SetAppInfo(&info, nullptr);
    Start();
    window->overlay.drawsBoxes = true;
    // The question is answered at once; each error box would wait 5 s for its OK.
    window->overlay.answers = {{plat::MessageBoxResult::Ok, 100}, {plat::MessageBoxResult::Ok, 5000},
                               {plat::MessageBoxResult::Ok, 5000}};
    // The close is posted before the error boxes. It is handled while the first error box is up,
    // so the question shows over it.
    window->Post(plat::Message{plat::Msg::Close});
    const uint32_t shown = Now();
    plat::ShowMessageBox("error", "missing picture 1");
    plat::ShowMessageBox("error", "missing picture 2");
    // Both error boxes end well under their 5 s answer time once the player has chosen to quit.
    EXPECT_LT(Now() - shown, 1000u) << "the boxes waited for answers after the player chose to quit";
    ASSERT_GE(window->overlay.boxes.size(), 2u);
    EXPECT_EQ(window->overlay.boxes[1].text, GearSjis("終了してもよろしいですか？"));
    // The confirmed close turns into a quit at the next step.
    EXPECT_THROW(app->FrameStep(), GearAppQuitException);
    // Once the run ends, a box on its way out (a save that failed) waits for the player.
    const uint32_t unwinding = Now();
    plat::ShowMessageBox("error", "the save failed");
    // After the quit has been thrown, a new box waits its full 5000 ms for an answer.
    EXPECT_GE(Now() - unwinding, 5000u);
    app->Shutdown();
}

TEST_F(App, KeyMenuCommandShowsTheMenuBarAndItIsPresentedAtEveryRefresh) {
    Start();
    ref_ptr<GearMenubar> bar(new GearMenubar());
    ref_ptr<GearMenubarMng> manager(new GearMenubarMng());
    // The bar is attached to the window's frame, with a manager, before it can be shown.
    app->GetWindow()->SetMenubar(bar, manager.Get());
    bar->AttachToWindow(app->GetWindow());
    // One command item, id 10, under a Game menu.
    bar->AddItem(nullptr, "Game\\Quit", GEAR_MENU_COMMAND, 10, nullptr, 0);
    plat::HeadlessPresenter* presenter = Presenter();
    ASSERT_NE(presenter, nullptr);
    // Places the cursor by user action before the idle frames.
    window->MoveCursorByUser(400, 300);
    for (int i = 0; i < 10; ++i) app->FrameStep();
    const int idle = presenter->presents;
    app->FrameStep();
    // With nothing changed and no bar shown, a step presents nothing.
    EXPECT_EQ(presenter->presents, idle) << "nothing changed, nothing shown";

    // A KeyMenu command shows the bar and puts a menu in the window's overlay.
    window->Post(plat::Message{plat::Msg::SysCommand, plat::SysCommandArgs{plat::kScKeyMenu}});
    app->FrameStep();
    EXPECT_TRUE(bar->IsShown());
    ASSERT_TRUE(window->overlay.menu.has_value());
    for (int i = 0; i < 20; ++i) app->FrameStep();
    // 20 frames of 5 ms is 100 ms, about 6 refreshes at 60 Hz, and the bar causes a present at
    // each one.
    EXPECT_GE(presenter->presents, idle + 6) << "the bar over the picture is shown at every refresh (100 ms at 60 Hz)";
    EXPECT_EQ(presenter->lastDest, (plat::Rect{0, 0, 800, 600})) << "the picture keeps its place under the bar";

    // Hidden: shown once more without it within a refresh, then the screen rests again.
    bar->ShowOnMainWindow(false);
    const int beforeHide = presenter->presents;
    for (int i = 0; i < 4; ++i) app->FrameStep();
    // Hiding the bar causes one present without it within 4 frames (20 ms), and none after that.
    EXPECT_EQ(presenter->presents, beforeHide + 1);
    for (int i = 0; i < 5; ++i) app->FrameStep();
    EXPECT_EQ(presenter->presents, beforeHide + 1);

    // Back to window mode hides it.
    app->GetDisplay()->SetScreenMode(800, 600, 32, true);
    app->FrameStep();
    bar->ShowOnMainWindow(true);
    app->GetDisplay()->SetScreenMode(800, 600, 32, false);
    app->FrameStep();
    EXPECT_FALSE(bar->IsShown());
    // The window gives up the bar before shutdown.
    app->GetWindow()->SetMenubar(ref_ptr<GearMenubar>(), nullptr);
    app->Shutdown();
}

}  // namespace
