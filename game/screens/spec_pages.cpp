/*
 * Runs the closing pages as one blocking chain of fades and frame steps. The music stops, the
 * screen cross-fades, two full-screen pages blur in one after the other under fresh music, the
 * second stands until input or kSpecPageStandMs, and then the music fades and the scene
 * cross-fades away. Each fade is run to its end by FadeAndWait before the next step.
 */
#include "game/screens/spec_pages.h"

#include "engine/app/i_app.h"
#include "engine/fader/scene_fader.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/fader/sf_shading_off_fade.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/registry/counter.h"
#include "engine/registry/service.h"
#include "engine/sound/i_music_mng.h"
#include "engine/sprite/sprite_bg.h"
#include "game/screens/screen_pictures.h"

namespace {

constexpr int kEaseCurve = 4;

void Fade(IGFaderPlugin* plugin, int ms) {
    // The ref_ptr adopts the plugin made with new by the caller, so it is released once the fade
    // returns.
    ref_ptr<IGFaderPlugin> hold(plugin);
    FadeAndWait(plugin, ms);
}

void StopMusic(int fadeOutMs) {
    if (auto music = GearFindService<IGMusicMng>(IID_IGMusicMng); music.Get()) music->Stop(fadeOutMs);
}

bool AnyInputDown() {
    auto input = GearFindService<IGInput>(IID_IGInput);
    return input.Get() && input->AnyPressed();
}

class GameSpecPages final : public AvgSpecPages {
public:
    void Show(bool reachedBefore, const char* exitCode) override { ShowSpecPages(reachedBefore, exitCode); }
};

}  // namespace

void WaitMs(int ms) {
    GearTimeCounter watch;
    // The counter restarts at zero, so the wait counts from this call; each pass runs a whole
    // frame, so it can overshoot by up to one frame.
    watch.Set(0, 0);
    while (watch.GetTime() < ms) AppFrameStep();
}

void ShowSpecPages(bool, const char*) {
    StopMusic(4000);
    WaitMs(1000);
    FreezeScreen();
    Fade(new SfCrossFade(kEaseCurve), 2000);

    if (auto music = GearFindService<IGMusicMng>(IID_IGMusicMng); music.Get())
        music->Play("music/bgm01.wav", true, 0, 0, 0);
    FreezeScreen();
    ref_ptr<GearSpriteBg> page = GearMakeSpriteBg();
    page->SetBg(LoadPicture("pic/ov/spec_01.jpg", 5).Get());
    auto root = GearFindService<GearRootJob>(IID_GearRootJob);
    // Without a root job the page is never attached; the local reference still keeps it alive.
    if (root.Get()) root->AddChild(page.Get(), 0);
    Fade(new SfShadingOffFade(1, false), 1600);
    WaitMs(200);

    FreezeScreen();
    page->SetBg(LoadPicture("pic/ov/spec_02.jpg", 5).Get());
    Fade(new SfShadingOffFade(2, false), 2000);
    WaitMs(600);

    GearTimeCounter standing;
    standing.Set(0, 0);
    // Input is checked before the frame step, so a key already down ends the wait at once;
    // otherwise it lasts at most about 20 s with kSpecPageStandMs at 20000.
    while (standing.GetTime() < kSpecPageStandMs) {
        if (AnyInputDown()) break;
        AppFrameStep();
    }

    StopMusic(9000);
    WaitMs(1000);
    FreezeScreen();
    // The page has no parent when the root job was missing, so the detach is skipped then.
    if (page->HasParent()) page->Detach();
    Fade(new SfCrossFade(kEaseCurve), 6000);
    FreezeScreen();
    WaitMs(1000);
}

std::unique_ptr<AvgSpecPages> MakeGameSpecPages() { return std::make_unique<GameSpecPages>(); }
