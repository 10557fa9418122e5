// The closing pages after an ending on the virtual clock: their timeline with input at
// the first chance and with none, the music calls in order, the fixed waits, and the
// page sprite gone afterwards.
#include <string>
#include <vector>

#include "engine/job/root_job.h"
#include "engine/sound/i_music_mng.h"
#include "engine/sprite/sprite_bg.h"
#include "game/screens/spec_pages.h"
#include "platform/key_state.h"
#include "../shell/game_fixture.h"

namespace {

using shelltest::GameTest;

// Records each call with its time, relative to a start the test sets.
class RecordingMusic final : public GearUnknownImpl<IGMusicMng> {
public:
    HRESULT Initialize(IGPcmDevice*) override { return S_OK; }
    HRESULT Terminate() override { return S_OK; }
    HRESULT GetDevice(IGPcmDevice**) override { return E_FAIL; }
    HRESULT SetMusicName(int, const char*) override { return S_OK; }
    HRESULT PlayNo(int, bool, int, int, int) override { return S_OK; }
    HRESULT PlayStream(IGStream*, bool, int, int, int) override { return S_OK; }
    HRESULT Play(const char* path, bool loop, int fadeIn, int fadeOut, int start) override {
        Note("play " + std::string(path) + (loop ? " loop " : " once ") + std::to_string(fadeIn) + " " +
             std::to_string(fadeOut) + " " + std::to_string(start));
        return S_OK;
    }
    HRESULT Stop(int fadeOut) override {
        Note("stop " + std::to_string(fadeOut));
        return S_OK;
    }
    bool IsPlaying() override { return false; }
    HRESULT SetEnable(bool) override { return S_OK; }
    HRESULT SetMasterVolume(int) override { return S_OK; }
    HRESULT SetTrackVolume(int) override { return S_OK; }
    bool IsEnabled() override { return true; }
    int GetMasterVolume() override { return 0; }
    int GetTrackVolume() override { return 0; }
    HRESULT Update() override { return S_OK; }
    int GetPlayTime() override { return 0; }
    int GetLevel(PcmLevelInfo*) override { return 1; }
    int GetLengthMs() override { return 0; }

    struct Call {
        std::string what;
        uint32_t atMs;
    };
    std::vector<Call> calls;
    uint32_t start = 0;

private:
    void Note(std::string what) { calls.push_back({std::move(what), plat::CurrentClock().NowMs() - start}); }
};

// Taps a key on alternate frames from the start: every frame of the sequence has input
// near it, so only the page wait can end early.
class Tapper final : public GearJob {
public:
    explicit Tapper(plat::HeadlessPlatform& platform) : platform_(platform) {}
    void Step() override {
        down_ = !down_;
        platform_.Keys().SetDown(plat::vk::kSpace, down_);
    }

private:
    plat::HeadlessPlatform& platform_;
    bool down_ = false;
};

class SpecPages : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        UseSampleGame();
        ASSERT_EQ(app_->Init(), S_OK);
        started_ = true;
        GearRegisterApp(app_.Get());
        GearGetInterfaceMng()->SetInstance(IID_IGMusicMng, music_.Get());
        CursorAway();
    }
    void TearDown() override {
        held_.clear();
        if (started_) {
            GearGetInterfaceMng()->SetInstance(IID_IGMusicMng, app_->GetMusicMng());
            app_->Shutdown();
        }
        GameTest::TearDown();
    }
    void CursorAway() { static_cast<plat::HeadlessWindow*>(app_->GetWindow()->GetHWND())->MoveCursorByUser(400, 300); }
    // Runs the pages; their length in ms.
    uint32_t Show() {
        music_->start = plat::CurrentClock().NowMs();
        ShowSpecPages(false, "ending_a");
        return plat::CurrentClock().NowMs() - music_->start;
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> what;
        for (const auto& c : music_->calls) what.push_back(c.what);
        return what;
    }
    int Children() {
        int n = 0;
        GearRootJob* root = app_->GetRootJob();
        GearJobEnum* walk = root->EnumBegin();
        while (GearJob* job = root->EnumNext(walk)) n += dynamic_cast<GearSpriteBg*>(job) != nullptr;
        root->EnumEnd(walk);
        return n;
    }

    bool started_ = false;
    ref_ptr<RecordingMusic> music_{new RecordingMusic()};
    std::vector<ref_ptr<GearJob>> held_;
};

const std::vector<std::string> kMusic = {"stop 4000", "play music/bgm01.wav loop 0 0 0", "stop 9000"};

TEST_F(SpecPages, WithoutInputTheSecondPageStandsTwentySeconds) {
    const int before = Children();
    const uint32_t took = Show();
    // 1000 + 2000 + 1600 + 200 + 2000 + 600 + 20000 + 1000 + 6000 + 1000, and a few frames.
    EXPECT_GE(took, 35400u);
    EXPECT_LT(took, 35400u + 200u);
    ASSERT_EQ(Calls(), kMusic);
    // The music: the old fades from the start, the pages' starts after the game's picture
    // has faded (1000 + 2000), and fades from the end of the page wait.
    EXPECT_EQ(music_->calls[0].atMs, 0u);
    EXPECT_GE(music_->calls[1].atMs, 3000u);
    EXPECT_LT(music_->calls[1].atMs, 3000u + 60u);
    EXPECT_GE(music_->calls[2].atMs, 27400u);
    EXPECT_LT(music_->calls[2].atMs, 27400u + 150u);
    EXPECT_GE(took - music_->calls[2].atMs, 8000u) << "1000, then the 6000 ms fade, then 1000";
    EXPECT_EQ(Children(), before) << "the page sprite is gone";
}

TEST_F(SpecPages, InputEndsOnlyThePageWaitAtItsFirstCheck) {
    held_.emplace_back(new Tapper(platform_));
    app_->GetRootJob()->AddChild(held_.back().Get(), 0);
    const uint32_t took = Show();
    EXPECT_GE(took, 15400u);
    EXPECT_LT(took, 15400u + 200u);
    ASSERT_EQ(Calls(), kMusic);
    EXPECT_GE(music_->calls[2].atMs, 7400u) << "presses during the fades and fixed waits change nothing";
    EXPECT_LT(music_->calls[2].atMs, 7400u + 150u);
}

TEST_F(SpecPages, WaitMsRunsFramesUntilTheTimeAndNoneForZeroOrLess) {
    for (const auto& [ms, atLeast] : std::vector<std::pair<int, uint32_t>>{{0, 0}, {-5, 0}, {100, 100}, {1000, 1000}}) {
        const uint32_t start = plat::CurrentClock().NowMs();
        const int frames = platform_.waits;
        WaitMs(ms);
        const uint32_t took = plat::CurrentClock().NowMs() - start;
        if (ms <= 0) {
            EXPECT_EQ(platform_.waits, frames) << "no frame for " << ms;
            EXPECT_EQ(took, 0u);
        } else {
            EXPECT_GE(took, atLeast) << ms;
            EXPECT_LT(took, atLeast + 30u) << ms;
        }
    }
}

}  // namespace
