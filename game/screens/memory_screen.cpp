/*
 * Builds and drives the gallery screen: tab buttons whose light pulses, the viewer's slide tween,
 * and AVGMemoryScreen, which attaches its sprites to the root job and polls them in a frame loop.
 * Build must run before Run, and Run ends with Teardown; the destructor tears down only while
 * background_ is still held. Each change of what is shown follows one order: FreezeScreen, then
 * attach, detach or hide sprites, then CrossFade. The loop shares tab_, the pages entered_ and
 * left_ that CheckTabs sets, and viewer_, which is held only while ShowCgGroup runs.
 */
#include "game/screens/memory_screen.h"

#include <cmath>
#include <string>

#include "engine/app/i_app.h"
#include "engine/base/format_string.h"
#include "engine/fader/scene_fader.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/image/bg_info.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/job/ui_navigation.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/sound/i_music_mng.h"
#include "engine/stage/motion_curves.h"
#include "game/shell/app_class.h"
#include "game/shell/font_styles.h"
#include "game/shell/game_menubar.h"

namespace {

constexpr char kBackground[] = "pic/bg/b.png";
constexpr char kWhite[] = "pic/bg/w.png";
constexpr char kTabs[] = "pic/parts/memory/btn_memories.pgx";
constexpr char kClose[] = "pic/parts/memory/btn_memory_return.pgx";
constexpr char kLight[] = "pic/parts/memory/btn_light.pgx";
constexpr char kMusic[] = "BGM01.wav";
// Tab i uses letter i for its CG page and tab i + 3 uses letter i for its event page, so index 0
// gives both the "A" pages.
constexpr const char* kLetters[3] = {"A", "S", "H"};
// The slide's bounds and the viewer's centring are measured against this width.
constexpr int kScreenWidth = 800;
constexpr int kCurve = 4;
// One slide step's tween length; MemoryViewerSlide::Position treats a time at or past it as
// arrived.
constexpr int kSlideMs = 300;
// Off, on, off with focus, on with focus; the disabled looks take the off and on cells.
constexpr int kButtonCells[6] = {0, 1, 2, 1, -1, -1};

// Root-job keys of the screen's sprites.
enum : int32_t {
    kKeyBackground = 0,
    kKeyWindow = 1,
    kKeyClose = 2,
    kKeyPage = 100,
    kKeyWhite = 100,
    kKeyTab = 102,
    kKeyViewer = 200,
};

// Each lookup runs on every call and may give null, so callers check the result before they use
// it.
GearRootJob* Root() { return GearFindService<GearRootJob>(IID_GearRootJob).Get(); }

IGInput* Input() { return GearFindService<IGInput>(IID_IGInput).Get(); }

IGMusicMng* Music() { return GearFindService<IGMusicMng>(IID_IGMusicMng).Get(); }

// Each wait in this file is a loop over this single frame step.
void Frame() { AppFrameStep(); }

// The fader is built with kCurve and handed to FadeAndWait for ms milliseconds; it is dropped when
// the call returns.
void CrossFade(int ms) {
    ref_ptr<IGFaderPlugin> fade(new SfCrossFade(kCurve));
    FadeAndWait(fade.Get(), ms);
}

std::string GalleryMusic() { return GearFormatString("music/%s", kMusic); }

// Nothing is added when there is no root job or no job; key is the root's child key.
void Attach(GearJob* job, int32_t key) {
    if (GearRootJob* root = Root(); root && job) root->AddChild(job, key);
}

void Detach(GearJob* job) {
    if (job) job->Detach();
}

// With tab set, the button is an AVGMemoryButton, which is what lets Build cast it back. Each
// button gets its own default-constructed navigation.
ref_ptr<GearBasicButton> MakeButton(IGBg* picture, int index, bool tab) {
    ref_ptr<GearSpriteParts> parts(new GearSpritePatternEx(picture, index, kButtonCells, true));
    ref_ptr<GearBasicButton> button(tab ? static_cast<GearBasicButton*>(new AVGMemoryButton(parts.Get(), GEAR_BUTTON_PUSH, true))
                                        : new GearBasicButton(parts.Get(), GEAR_BUTTON_PUSH, true));
    const GearUINavigation alone;
    button->SetNavigation(&alone);
    return button;
}

// Without a picture the rectangle stays all zero, so the sprite is placed at 0, 0.
RECT LayerRect(IGBg* picture, const char* layer, int index) {
    RECT r{0, 0, 0, 0};
    if (picture) GearBgInfo(picture).GetLayerRect(layer, index, &r);
    return r;
}

// A table string by path, "" when missing.
std::string TableText(const std::string& path) {
    IGScPlayer* player = GetScPlayer();
    IGCDBNode* tables = player ? player->GetTableNode() : nullptr;
    IGCDBDataString* value = tables ? tables->FindString(path.c_str()) : nullptr;
    // A missing table node, a missing key and a null value each give "".
    return value && value->GetValue() ? value->GetValue() : "";
}

}  // namespace

// The light starts fully transparent and stays that way until Step runs with the tab on. counter_
// is set only here, so the pulse's phase is not restarted when a tab turns on.
AVGMemoryButton::AVGMemoryButton(GearSpriteParts* parts, int type, bool manual) : GearBasicButton(parts, type, manual) {
    counter_.Set(0, 0);
    light_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    light_->SetBg(LoadGamePicture(kLight).Get());
    light_->SetBlendMode(1);
    light_->SetAlpha(0);
    AddChild(light_.Get(), 0);
}

void AVGMemoryButton::Step() {
    GearBasicButton::Step();
    int alpha = 0;
    if (IsOn()) {
        // At t = 325 the angle is π/2 and alpha is 70; at t = 975 it is 10. The pulse therefore
        // stays between 10 and 70.
        const float angle = static_cast<float>(counter_.GetTime()) * 6.283184f / 1300.0f;
        alpha = 40 + static_cast<int>(30.0f * std::sin(angle));
    }
    light_->SetAlpha(static_cast<uint8_t>(alpha));
}

// For w = 1200 the centre is (800 - 1200) / 2 = -200, and start and target both begin there with
// no slide running.
MemoryViewerSlide::MemoryViewerSlide(int width)
    : width_(width), centre_((kScreenWidth - width) / 2), start_(centre_), target_(centre_) {}

void MemoryViewerSlide::Step(int direction, int time) {
    static const mv_ip curve;
    // A step taken mid-slide first moves start_ to where the picture stands now, so the new tween
    // begins from the current spot rather than jumping back.
    if (sliding_) start_ = TweenByCurve(&curve, kSlideMs, time, start_, target_);
    // For w = 1200 a step is 60: from -200, -1 gives -260 and is held at -400 or above, while +1
    // gives -140 and is held at 0 or below. For w = 600 the centre is 100, and -1 is raised to 200
    // while +1 is cut to 0.
    if (direction < 0) {
        target_ -= width_ / 20;
        if (target_ < kScreenWidth - width_) target_ = kScreenWidth - width_;
    } else {
        target_ += width_ / 20;
        if (target_ > 0) target_ = 0;
    }
    sliding_ = true;
}

// Not sliding, the rest position start_ is returned unchanged; otherwise the tweened x is
// returned. Once time reaches 300 ms, start_ takes the target and the slide ends.
int MemoryViewerSlide::Position(int time) {
    static const mv_ip curve;
    if (!sliding_) return start_;
    const int x = TweenByCurve(&curve, kSlideMs, time, start_, target_);
    if (time >= kSlideMs) {
        start_ = target_;
        sliding_ = false;
    }
    return x;
}

AVGMemoryScreen::AVGMemoryScreen(DirectorMaker maker) : maker_(std::move(maker)) {}

// Teardown releases background_, so a screen whose Run already finished skips this second
// teardown.
AVGMemoryScreen::~AVGMemoryScreen() {
    if (background_.Get()) Teardown();
}

// Tabs 0 to 2 map to CG pages 0 to 2 and tabs 3 to 5 to event pages 0 to 2; any other index gives
// null.
MemoryPage* AVGMemoryScreen::PageOfTab(int i) {
    if (i < 0 || i >= 6) return nullptr;
    return i < 3 ? static_cast<MemoryPage*>(cgPages_[i].Get()) : eventPages_[i - 3].Get();
}

// The layout picture's "win" layer places the window, "%btn_common" layer i places tab i, and
// "%btn_close" places the close button.
void AVGMemoryScreen::Build(int tab) {
    background_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    background_->SetBg(LoadGamePicture(kBackground).Get());

    ref_ptr<IGBg> layout = LoadGamePicture(kMemoryLayout);
    window_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    const RECT win = LayerRect(layout.Get(), "win", 0);
    window_->SetBgRect(layout.Get(), &win);
    window_->SetPosition(win.left, win.top, 0);

    ref_ptr<IGBg> tabs = LoadGamePicture(kTabs);
    for (int i = 0; i < 6; ++i) {
        ref_ptr<GearBasicButton> button = MakeButton(tabs.Get(), i, true);
        tabs_[i] = ref_ptr<AVGMemoryButton>(static_cast<AVGMemoryButton*>(button.Get()));
        const RECT at = LayerRect(layout.Get(), "%btn_common", i);
        tabs_[i]->SetPosition(at.left, at.top, 0);
    }
    close_ = MakeButton(LoadGamePicture(kClose).Get(), 0, false);
    const RECT at = LayerRect(layout.Get(), "%btn_close", 0);
    close_->SetPosition(at.left, at.top, 0);

    for (int i = 0; i < 3; ++i) {
        cgPages_[i] = ref_ptr<MemoryCgWin>(new MemoryCgWin());
        cgPages_[i]->Build(kLetters[i]);
    }
    for (int i = 0; i < 3; ++i) {
        eventPages_[i] = ref_ptr<MemoryEventWin>(new MemoryEventWin());
        eventPages_[i]->Build(kLetters[i]);
    }
    // An out-of-range tab such as -1 or 7 falls back to 0.
    tab_ = tab >= 0 && tab < 6 ? tab : 0;
    // This must come before SetShown, which makes visible only the page whose tab is on.
    tabs_[tab_]->SetOn(true);

    FreezeScreen();
    SetShown(true);
    CrossFade(700);
}

// Every page is attached under the same key and hidden, then the page of each tab that is on is
// shown. Hiding detaches in the reverse order of attaching.
void AVGMemoryScreen::SetShown(bool shown) {
    if (shown) {
        Attach(background_.Get(), kKeyBackground);
        Attach(window_.Get(), kKeyWindow);
        for (auto& page : cgPages_) {
            Attach(page.Get(), kKeyPage);
            page->SetVisible(false);
        }
        for (auto& page : eventPages_) {
            Attach(page.Get(), kKeyPage);
            page->SetVisible(false);
        }
        for (int i = 0; i < 6; ++i) {
            Attach(tabs_[i].Get(), kKeyTab);
            if (tabs_[i]->IsOn()) PageOfTab(i)->SetVisible(true);
        }
        Attach(close_.Get(), kKeyClose);
    } else {
        Detach(close_.Get());
        for (auto& tab : tabs_) Detach(tab.Get());
        for (auto& page : cgPages_) Detach(page.Get());
        for (auto& page : eventPages_) Detach(page.Get());
        Detach(window_.Get());
        Detach(background_.Get());
    }
}

// entered_ and left_ point into the pages released here, so they are cleared with them.
void AVGMemoryScreen::Teardown() {
    SetShown(false);
    close_.Release();
    for (auto& tab : tabs_) tab.Release();
    for (int i = 0; i < 3; ++i) {
        cgPages_[i].Release();
        eventPages_[i].Release();
    }
    window_.Release();
    background_.Release();
    entered_ = left_ = nullptr;
}

void AVGMemoryScreen::Run() {
    if (IGMusicMng* music = Music()) music->Play(GalleryMusic().c_str(), true, 300, 300, 0);
    Frame();
    IGInput* input = Input();
    // input is looked up once; without an input service the loop is never cancelled, and only bit
    // 0 of the cancel state counts.
    auto cancelled = [input] { return input && (input->GetState(GEAR_INPUT_SC_CANCEL) & 0x1); };
    while (!cancelled()) {
        if (close_->IsOn()) break;
        if (tab_ < 3) {
            MemoryCgGroup* group = nullptr;
            // A group with nothing seen opens no viewer even when its thumb reports a press.
            if (cgPages_[tab_]->FindPressedThumb(&group) && group && group->seen != 0)
                ShowCgGroup(cgPages_[tab_].Get(), group);
        } else {
            MemoryEventRecord* record = nullptr;
            if (eventPages_[tab_ - 3]->FindPressedItem(&record) && record && record->seen) {
                ReplayEvent(record->number);
                // A load confirmed in the scene ended it; the game run loads once the gallery is left.
                if (IGScPlayer* player = GetScPlayer(); player && player->HasLoadStream()) break;
            }
        }
        // Tabs are checked after the page's own press, so a tab swap takes effect from the next
        // pass.
        CheckTabs();
        Frame();
    }
    close_->SetOn(false);
    FreezeScreen();
    FreezeScreen();
    Teardown();
    CrossFade(700);
}

// Example: with tab 1 on and tab 4 pressed, tab_ becomes 4, entered_ becomes event page 1, left_
// becomes CG page 1, and the scan stops. Pressing the tab that is already on leaves tab_ unchanged
// and returns early.
void AVGMemoryScreen::CheckTabs() {
    const int old = tab_;
    for (int i = 0; i < 6; ++i) {
        if (!(tabs_[i]->ButtonState() & GEAR_BUTTON_PRESS_BEGAN)) continue;
        tab_ = i;
        for (int j = 0; j < 6; ++j) {
            if (j == i)
                entered_ = PageOfTab(j);
            else if (tabs_[j]->IsOn())
                left_ = PageOfTab(j);
        }
        if (left_ && left_ != entered_) break;
    }
    if (tab_ == old) return;
    GearRootJob* root = Root();
    GearJob* focus = root ? root->GetFocus() : nullptr;
    // Tabs stay blocked until the fade ends, and the focus the root held before the swap is put
    // back afterwards.
    for (int i = 0; i < 6; ++i) {
        tabs_[i]->SetBlocked(true);
        if (i != tab_) tabs_[i]->SetOn(false);
    }
    FreezeScreen();
    if (entered_) entered_->SetVisible(true);
    if (left_) left_->SetVisible(false);
    CrossFade(700);
    for (auto& tab : tabs_) tab->SetBlocked(false);
    Frame();
    if (root) root->SetFocus(focus);
}

// The page plays its "close" effect to the end before the screen is hidden, and plays "open" only
// after the screen is back.
void AVGMemoryScreen::ShowCgGroup(MemoryCgWin* page, const MemoryCgGroup* group) {
    page->StartEffect("close");
    while (page->IsEffectRunning()) Frame();

    viewer_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    FreezeScreen();
    SetShown(false);
    viewer_->SetVisible(false);
    Attach(viewer_.Get(), kKeyViewer);

    IGInput* input = Input();
    auto triggered = [input](std::initializer_list<int32_t> codes) {
        for (int32_t code : codes)
            if (input && input->IsTriggered(code)) return true;
        return false;
    };
    auto anyPressed = [input] { return input && input->AnyPressed(); };
    GearTimeCounter counter;
    bool ended = false;
    // Only pictures whose bit is set in seen are shown, in numbers order. Ending with cancel skips
    // the rest of the group, while any other press moves on to the next picture.
    for (int i = 0; i < 10 && !ended; ++i) {
        if (!(group->seen & (1u << i))) continue;
        // The file comes from the table's /cg/<number>/filename and is prefixed with "pic//".
        const std::string path =
            GearFormatString("pic//%s", TableText(GearFormatString("/cg/%d/filename", group->numbers[i])).c_str());
        FreezeScreen();
        viewer_->SetBg(LoadGamePicture(path.c_str()).Get());
        MemoryViewerSlide slide(viewer_->GetSize()[0]);
        viewer_->SetPosition(slide.Centre(), 0, 0);
        viewer_->SetVisible(true);
        CrossFade(700);
        while (anyPressed()) Frame();
        counter.Set(0, 0);
        for (;;) {
            // Set(0, 1) restarts the clock and marks phase 1, which the last branch reads as a
            // running slide. When the slide stops, the counter is set back to phase 0.
            if (triggered({GEAR_INPUT_WHEEL_DOWN, 39, 40})) {
                slide.Step(-1, counter.GetTime());
                counter.Set(0, 1);
            } else if (triggered({GEAR_INPUT_WHEEL_UP, 37, 38})) {
                slide.Step(+1, counter.GetTime());
                counter.Set(0, 1);
            } else if (triggered({GEAR_INPUT_CANCEL, GEAR_INPUT_RIGHT})) {
                ended = true;
                break;
            } else if (anyPressed()) {
                break;
            } else if (counter.GetPhase() == 1) {
                viewer_->SetPosition(slide.Position(counter.GetTime()), 0, 0);
                if (!slide.Sliding()) counter.Set(0, 0);
            }
            Frame();
        }
    }

    FreezeScreen();
    Detach(viewer_.Get());
    SetShown(true);
    CrossFade(700);
    page->StartEffect("open");
    while (page->IsEffectRunning()) Frame();
    viewer_.Release();
}

void AVGMemoryScreen::ReplayEvent(int eventNumber) {
    IGScPlayer* player = GetScPlayer();
    FreezeScreen();
    SetShown(false);
    if (IGMusicMng* music = Music(); music && music->IsPlaying()) music->Stop(700);
    CrossFade(700);

    // An empty maker_ falls back to the application's director maker; with neither, no director is
    // started and the scene is not run.
    DirectorMaker maker = maker_;
    if (!maker)
        if (AppClass* app = GetAppClass()) maker = app->Screens().director;
    std::unique_ptr<AvgRunDirector> director = maker ? maker() : nullptr;
    if (director) director->Start();
    SetMenubarMode(AVG_MENUBAR_REPLAY);
    IGCDBNode* system = player ? player->GetSystemConfig() : nullptr;
    // What the replayed scene leaves as its exit code is its own: the gallery and the
    // game it may return to keep theirs.
    IGCDBDataString* exitCode = system ? system->FindString("exit/code") : nullptr;
    // hadExitCode tells an empty value from a missing key: the first is restored as "", and the
    // second is removed again.
    const std::string keptExitCode = exitCode && exitCode->GetValue() ? exitCode->GetValue() : "";
    const bool hadExitCode = exitCode != nullptr;
    if (player) {
        player->Restart(nullptr);
        // The "avg/memory/ismemory" flag is 1 only while RunMemory runs, and it is set even when
        // no director exists.
        if (system) system->CreateLong("avg/memory/ismemory")->SetValue(1);
        const std::string label = TableText(GearFormatString("/event/%d/label", eventNumber));
        if (director) player->RunMemory(director->Director(), label.c_str(), true);
        if (system) system->CreateLong("avg/memory/ismemory")->SetValue(0);
    }
    if (system) {
        if (hadExitCode)
            system->CreateString("exit/code")->SetValue(keptExitCode.c_str());
        else
            system->RemoveData("exit/code");
    }

    FreezeScreen();
    ref_ptr<GearSpriteBg> white(new GearSpriteBg());
    white->SetBg(LoadGamePicture(kWhite).Get());
    // Pages were detached by SetShown(false), so the white sheet uses the page key on its own and
    // fades in over 1200 ms.
    Attach(white.Get(), kKeyWhite);
    CrossFade(1200);
    FreezeScreen();
    white->Detach();
    white.Release();
    if (director) director->Stop();
    SetMenubarMode(AVG_MENUBAR_IDLE);
    SetShown(true);
    Frame();
    CrossFade(700);
    if (IGMusicMng* music = Music()) music->Play(GalleryMusic().c_str(), true, 700, 700, 0);
    // The director is kept alive until the screen and its music are back and is destroyed last.
    director.reset();
}
