// Page display: ShowPage and its wait, the page's wait settings, the auto-play wait, the
// comparison of a page with the one before, its music, the choice menu and the page check.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/app/i_app.h"
#include "engine/archive/i_stream_mng.h"
#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/display/i_display.h"
#include "engine/fader/ease.h"
#include "engine/fader/scene_fader.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/parse/text_scanner.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_limits.h"
#include "engine/scenario/sc_page_nodes.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/sound/i_music_mng.h"
#include "engine/stage/sc_director.h"
#include "engine/stage/sc_scene_fade.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stage/sc_voice_mng.h"
#include "engine/stage/scenario_text.h"
#include "engine/text/text_sprite.h"

namespace {

// Compares without regard to case through strcasecmp, so a page flag written "Page", "PAGE" or
// "page" picks the same command.
bool NoCaseEquals(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

// Null when the display service is absent or has no fader; every caller here tests the result
// before use.
IGSceneFader* GearScDirector::SceneFader() {
    auto display = GearFindService<IGDisplay>(IID_IGDisplay);
    return display.Get() ? display->GetSceneFader() : nullptr;
}

// Reads false when there is no fader, so any loop that waits on it ends at once.
bool GearScDirector::FaderBusy() {
    IGSceneFader* fader = SceneFader();
    return fader && fader->IsBusy();
}

// A sine ease-in-out cross fade; with wait the call returns only through FadeAndWait, else the
// fade is started and left running.
void GearScDirector::RunCrossFade(int ms, bool wait) {
    ref_ptr<IGFaderPlugin> plugin(new SfCrossFade(EASE_SINE_IN_OUT));
    if (wait) FadeAndWait(plugin.Get(), ms);
    else StartFade(plugin.Get(), ms);
}

// ---- the wait settings ----

void GearScDirector::ReadPageWait(IGCDBNode* page) {
    // Builds the page's wait from defaults and replaces pageWait_ as a whole. Trace for
    // "pause,false,1500": the command is "pause", skippable is false, the cap falls to at most 1,
    // the wait comes from ScDurationOf("1500") and the text is not ended. The user's "readonly"
    // skip mode on a page not yet read first makes the page skippable with a cap of 2.
    ScPageWait w;
    IGCDBNode* user = player_ ? player_->GetUserConfig() : nullptr;
    IGCDBNode* system = player_ ? player_->GetSystemConfig() : nullptr;
    if (ScStringOf(user, "control/message_skip") == "readonly" && ScLongOf(page, "page_setting/page_skip/readflag") == 0) {
        w.skippable = true;
        w.advanceCap = 2;
    }
    // Any nonzero state counts here, while WaitPage later tests for exactly 1.
    const bool autoplay = ScLongOf(system, "avg/auto_play/state") != 0;
    bool followsAutoplay = true;
    IGCDBDataString* flag = page ? page->FindString("page_setting/page_skip/pageflag") : nullptr;
    // ScSplitFields always gives at least one field, so f[0] exists even for an absent flag; the
    // 11 lets the last field keep any further commas.
    const std::vector<std::string> f = ScSplitFields(flag && flag->GetValue() ? flag->GetValue() : "", 11);
    const std::string& command = f[0];
    // "auto" sets auto advance, a number the wait; an absent argument changes nothing.
    auto waitArg = [&](size_t i) {
        if (i >= f.size()) return;
        if (NoCaseEquals(f[i], "auto")) {
            w.autoAdvance = true;
            w.wait = 0;
        } else {
            w.wait = ScDurationOf(f[i]);
        }
    };
    auto arg = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    // An empty command keeps the defaults and the read-skip settings above.
    if (command.empty()) {
    } else if (NoCaseEquals(command, "page")) {
        GearScNoteRan("flag.page");
        w.skippable = true;
        // std::min only lowers the cap: after the "readonly" case's 2, "page" still leaves 2.
        w.advanceCap = std::min(w.advanceCap, 6);
        waitArg(1);
    } else if (NoCaseEquals(command, "s") || NoCaseEquals(command, "stop")) {
        GearScNoteRan("flag.stop");
        w.skippable = true;
        w.advanceCap = std::min(w.advanceCap, 1);
        waitArg(1);
    } else if (NoCaseEquals(command, "p") || NoCaseEquals(command, "pause")) {
        GearScNoteRan("flag.pause");
        w.skippable = !NoCaseEquals(arg(1), "false");
        w.advanceCap = std::min(w.advanceCap, w.skippable ? 6 : 1);
        waitArg(2);
        w.endsText = false;
    } else if (NoCaseEquals(command, "w") || NoCaseEquals(command, "wait")) {
        GearScNoteRan("flag.wait");
        w.skippable = false;
        w.advanceCap = std::min(w.advanceCap, 0);
        // The wait command starts from 700 and takes an argument over it; it neither waits for
        // input nor follows autoplay.
        w.wait = 700;
        waitArg(1);
        w.waitsForInput = false;
        followsAutoplay = false;
    } else if (NoCaseEquals(command, "a") || NoCaseEquals(command, "auto")) {
        GearScNoteRan("flag.auto");
        // Auto is skippable only when its argument is "true", the opposite default to pause, which
        // is skippable unless it reads "false".
        w.skippable = NoCaseEquals(arg(1), "true");
        w.advanceCap = std::min(w.advanceCap, w.skippable ? 6 : 0);
        w.autoAdvance = true;
        w.wait = 0;
        w.waitsForInput = false;
        followsAutoplay = false;
    }
    // Autoplay turns only untimed pages to auto advance: "page,1200" under autoplay keeps its 1200
    // wait and no auto advance, while "wait" and "auto" opted out above.
    if (autoplay && followsAutoplay && w.wait == 0) w.autoAdvance = true;
    pageWait_ = w;
}

HRESULT GearScDirector::UpdateSetting() {
    ReadPageWait(player_ ? player_->GetCurrentPage() : nullptr);
    return S_OK;
}

// The player's advance state held under the page's cap; with a cap of 0, as "wait" sets, every
// advance reads as 0.
int GearScDirector::GetEffectiveAdvance() {
    return std::min(pageWait_.advanceCap, player_ ? player_->GetAdvanceState() : 0);
}

// The speed setting is clamped to -5..5; the base is 1700 + 300 per step, then each character adds
// by its code range. With speed 0 and two characters at or below 0x00FE: 1700 + 2 × (40 + 50) =
// 1880.
int GearScDirector::GetAutoWait(const char* text) {
    const int a = std::clamp(ScLongOf(player_ ? player_->GetUserConfig() : nullptr, "control/autoplay_speed"), -5, 5);
    int ms = 1700 + 300 * a;
    for (GearTextScanner s(text ? text : ""); !s.IsEnd(); s.Next()) {
        const int c = s.PeekChar();
        if (c <= 0x00FE) ms += (a + 8) * 5 + (a + 10) * 5;
        else if (c <= 0x824E) ms += (a + 10) * 5;
        else if (c <= 0x829D) ms += (a + 8) * 5;
        else if (c <= 0x939D) ms += (a + 7) * 10;
        else ms += (a + 14) * 10;
    }
    return ms;
}

// Returns at once when the window already shows the asked state. The alpha eases out as 1 - (1 -
// t/ms)²: at t = 350 of 700 that is 0.75, so a showing window gets alpha 191 and a hiding one 63.
void GearScDirector::FadeTextWindow(bool hide, int ms) {
    GearScTextWindow* window = GetTextWindow();
    if (!window || hide != window->IsVisible()) return;
    // With ms of 0 the window just switches its visibility and alpha below.
    if (ms > 0) {
        Frame();
        GearTimeCounter timer;
        for (;;) {
            const int t = std::clamp(timer.GetTime(), 0, ms);
            const float x = 1.0f - float(t) / float(ms);
            const float l = 1.0f - x * x;
            // Kept visible even while hiding so the fade can be seen; the final visibility is set
            // after the loop.
            window->SetVisible(true);
            window->SetAlpha(static_cast<uint8_t>(255.0f * (hide ? 1.0f - l : l)));
            if (t >= ms) break;
            Frame();
        }
        if (hide) window->SetAlpha(0);
        Frame();
    }
    window->SetVisible(!hide);
    if (!hide) window->SetAlpha(255);
}

// ---- comparing and music ----

int GearScDirector::ComparePage(IGCDBNode* page, IGCDBNode* previous) {
    // A mask of what differs from the previous page, used to choose and drive the scene fade.
    int bits = 0;
    IGCDBNode* local = player_ ? player_->GetLocalNode() : nullptr;
    // The window bit is left out while the history view is active; it is set when the page's hide
    // setting matches the current visibility, that is, when the window must change.
    if (GearScTextWindow* window = GetTextWindow(); window && ScLongOf(local, "/system/history/active") != 1) {
        const bool hide = ScLongOf(page, "page_setting/window/hide") != 0;
        if (hide == window->IsVisible()) bits |= GEAR_SC_CHANGE_WINDOW;
    }
    if (CgChanged(page, previous)) bits |= GEAR_SC_CHANGE_CG;
    // Background and standing pictures are compared only when the page shows no CG, since a CG
    // stands in for them.
    if (ScLongOf(page, "plane/cg/no") == 0) {
        // A zoom-mode change marks both the background and the standing pictures.
        const bool zoomDiffers = ZoomOf(page) != ZoomOf(previous);
        if (zoomDiffers || BgChanged(page, previous)) bits |= GEAR_SC_CHANGE_BG;
        bool standChanged = false;
        // The compare runs over the 10 slots between BeginCompare and EndCompare; EndCompare gives
        // whether any slot changed. An absent slot is passed as null.
        if (stand_) {
            stand_->BeginCompare();
            for (int slot = 0; slot < 10; ++slot)
                stand_->CompareStand(slot, ScNodeOf(page, GearFormatString("plane/stand/%d", slot).c_str()));
            standChanged = stand_->EndCompare();
        }
        if (standChanged || zoomDiffers) bits |= GEAR_SC_CHANGE_STAND;
    }
    // Compared by text; an absent name or absent previous page reads as the empty text.
    if (ScStringOf(page, "plane/overlap/name") != ScStringOf(previous, "plane/overlap/name")) bits |= GEAR_SC_CHANGE_OVERLAP;
    return bits;
}

// The previous page's number is -1 when there is none, so a first page never counts as keeping the
// same music.
void GearScDirector::PlayPageMusic(IGCDBNode* page, IGCDBNode* previous) {
    auto musicRef = GearFindService<IGMusicMng>(IID_IGMusicMng);
    IGMusicMng* music = musicRef.Get();
    const int number = ScLongOf(page, "music/no");
    const int before = previous ? ScLongOf(previous, "music/no") : -1;
    const int fadeOut = ScLongOf(page, "page_setting/music_fade/fadeout_time");
    const int volume = ScLongOf(page, "music/volume");
    // The same nonzero music only fades its volume when that changed, and is never restarted.
    if (number == before && number != 0) {
        const int was = ScLongOf(previous, "music/volume");
        if (previous && was != volume && music_)
            music_->StartFade(was, volume, ScLongOf(page, "page_setting/music_fade/volchange_time"));
        return;
    }
    IGCDBNode* entry = number == 0 ? nullptr
                                   : ScNodeOf(player_ ? player_->GetTableNode() : nullptr,
                                              GearFormatString("music/%d", number).c_str());
    // Music 0 or a number missing from the table stops the music with the page's fade-out, unless
    // both pages had 0; with no previous page, -1 still leads to a stop.
    if (!entry) {
        if (music && (number != 0 || before != 0)) music->Stop(fadeOut);
        return;
    }
    // The music table carries no fade times: the page's own music-fade setting stands in.
    auto fade = [&](const char* key, const char* pageKey) {
        IGCDBDataLong* own = entry->FindLong(key);
        return own ? own->GetValue() : ScLongOf(page, pageKey);
    };
    GearScNoteRan("music.page");
    // A nonzero page start position overrides the entry's start_pos.
    const int from = ScLongOf(page, "music/from");
    if (music)
        music->Play(("music/" + ScStringOf(entry, "filename")).c_str(), ScLongOf(entry, "loop") != 0,
                    fade("fadein_time", "page_setting/music_fade/fadein_time"),
                    fade("fadeout_time", "page_setting/music_fade/fadeout_time"),
                    from != 0 ? from : ScLongOf(entry, "start_pos"));
    // A fade with equal ends and zero time, to the page's volume.
    if (music_) music_->StartFade(volume, volume, 0);
}

// ---- showing a page ----

void GearScDirector::RaiseTextWindow(bool raise) {
    // Raising moves the window under the root job with kRaisedWindowKey; lowering puts it back on
    // the stage, and without a stage lowering does nothing.
    GearScTextWindow* window = GetTextWindow();
    if (!window) return;
    if (raise) {
        g_gearSilentTrace.Print("%s", GearSjis("ウインドウのオーダーを一時的に引き上げる").c_str());
        if (auto root = GearFindService<GearRootJob>(IID_GearRootJob); root.Get()) root->AddChild(window, kRaisedWindowKey);
    } else if (stage_) {
        stage_->AddChild(window, kTextWindowKey);
    }
}

void GearScDirector::RestoreTextWindow(IGCDBNode* page) {
    GearScTextWindow* window = GetTextWindow();
    if (!window) return;
    // As the page's wait left it: the speaker's plate stays, and the text only where the
    // page did not end it.
    window->SetName(ScStringOf(page, "text/name").c_str(), ScStringOf(page, "text/true_name").c_str());
    // The kept texts are rebuilt from scratch, so nothing from the page before is left.
    windowTexts_.clear();
    if (pageWait_.endsText) {
        window->ClearText();
        return;
    }
    // What the window held at the save; a save made before that was kept brings back the
    // page's own text alone.
    IGCDBData* kept = page->FindData(kScPageWindowTexts);
    // The type is checked before the cast; an item of another type under the key falls back to the
    // page's text.
    if (kept && kept->GetType() == GEAR_CDB_TYPE_STRINGARRAY) {
        auto* texts = static_cast<IGCDBDataStringArray*>(kept);
        for (int32_t i = 0; i < texts->GetCount(); ++i)
            if (const char* text = texts->GetValue(i)) windowTexts_.emplace_back(text);
    } else {
        windowTexts_.push_back(ScStringOf(page, "text/text"));
    }
    // The texts go in save order; the effect is started and then finished at once, so the text
    // shows whole.
    for (const std::string& text : windowTexts_) window->SetText(text.c_str());
    window->StartEffect("text_effect");
    window->SetEffectDone();
}

// Removing first replaces an older item of any type; if the array cannot be made, nothing is
// stored and RestoreTextWindow falls back to text/text.
void GearScDirector::KeepWindowTexts(IGCDBNode* page) {
    page->RemoveData(kScPageWindowTexts);
    IGCDBDataStringArray* texts = page->CreateStringArray(kScPageWindowTexts);
    if (!texts) return;
    for (size_t i = 0; i < windowTexts_.size(); ++i) texts->SetValue(windowTexts_[i].c_str(), static_cast<int32_t>(i));
}

// The first wait read serves RunEffects; the effects may leave another current page, so the page,
// its predecessor and its wait are read again.
GEAR_SC_SEQ_RESULT GearScDirector::ShowPage() {
    if (!player_) return GEAR_SC_SEQ_DONE;
    if (stand_) stand_->ResetMode();
    IGCDBNode* page = player_->GetCurrentPage();
    ReadPageWait(page);
    RunEffects(page);
    page = player_->GetCurrentPage();
    IGCDBNode* previous = player_->GetPreviousPage();
    ReadPageWait(page);
    if (!page) return GEAR_SC_SEQ_DONE;

    // A loaded page under a choice was shown and read before the save: it shows its scene
    // and its window again, and waits for nothing.
    const bool restored = ScLongOf(page, kScPageWindowRestored) != 0;
    // A restored page has no text here, so it adds no history and WaitPage returns once the screen
    // settles.
    const std::string text = restored ? std::string() : ScStringOf(page, "text/text");
    if (!text.empty()) player_->AddHistory(page, pageWait_.endsText);
    const bool hide = ScLongOf(page, "page_setting/window/hide") != 0;
    if (restored && !hide) RestoreTextWindow(page);
    bool raised = false;
    // nonwait is set to 1 only where it is missing or of another type, so the first fade branch
    // below runs only for a page that carries an explicit 0.
    if (!page->FindLong("page_setting/scene_fade/nonwait")) {
        page->RemoveData("page_setting/scene_fade/nonwait");
        page->CreateLong("page_setting/scene_fade/nonwait")->SetValue(1);
    }
    if (stand_) stand_->ChooseModeForPage(page, previous);

    // Skipping with an advance of 2 or more composes at once with no fades, and FinishMoves(2)
    // ends the moves.
    if (pageWait_.skippable && player_->GetAdvanceState() >= 2) {
        ComposePlanes(page, previous, 0);
        FadeTextWindow(hide, 0);
        if (stand_) {
            stand_->Arrange();
            stand_->FinishMoves(2);
        }
    } else if (ScLongOf(page, "page_setting/scene_fade/dynamic") != 0) {
        // A dynamic page fades every layer and the window over 700 instead of fading the whole
        // scene.
        ComposePlanes(page, previous, 700);
        FadeTextWindow(hide, 700);
    } else {
        // With nonwait 0 the screen freezes and the new scene is built behind it before SceneFade;
        // otherwise the window fades first and is raised, so it stays above the scene fade. A page
        // with no changes gets an instant cross fade.
        const int mask = ComparePage(page, previous);
        if (mask != 0 && ScLongOf(page, "page_setting/scene_fade/nonwait") == 0) {
            FreezeScreen();
            Frame();
            ComposePlanes(page, previous, 0);
            FadeTextWindow(hide, 0);
            if (stand_) {
                stand_->Arrange();
                stand_->FinishMoves(3);
            }
            Frame();
            SceneFade(page, mask);
            ChangeZoomMode(page, previous);
        } else if (mask != 0) {
            FadeTextWindow(hide, 700);
            raised = true;
            RaiseTextWindow(true);
            Frame();
            FreezeScreen();
            Frame();
            ComposePlanes(page, previous, 0);
            Frame();
            SceneFade(page, mask);
            ChangeZoomMode(page, previous);
        } else {
            FreezeScreen();
            ComposePlanes(page, previous, 0);
            RunCrossFade(0, true);
        }
        if (stand_) {
            stand_->Arrange();
            // A positive wait level holds frames until the standing pictures stop or the player's
            // advance reaches that level; the level is then reset.
            if (const int level = stand_->GetWaitLevel(); level > 0)
                while (stand_->IsMoving() && player_->GetAdvanceState() < level) Frame();
            stand_->SetWaitLevel(0);
        }
        Frame();
    }

    PlayPageMusic(page, previous);
    const std::string voice = ScStringOf(page, "text/voice");
    // A voice starts only below the advance that WaitPage leaves at (3 for pages that end their
    // text, 2 otherwise), so pages being skipped stay silent.
    if (voice_ && !voice.empty() && GetEffectiveAdvance() < (pageWait_.endsText ? 3 : 2)) {
        GearScNoteRan("voice");
        voice_->Load(voice.c_str(), ScStringOf(page, "text/true_name").c_str(),
                     ScLongOf(page, "page_setting/voice_setting/volume"));
        voice_->Play();
    }
    // The timer is zeroed after the scene and voice are under way, so the page's wait counts from
    // here.
    pageTimer_.Set(0, 0);
    GearScTextWindow* window = GetTextWindow();
    if (restored && !hide) FadeTextWindow(false, 700);
    if (!text.empty()) {
        FadeTextWindow(false, 700);
        if (window) {
            window->SetName(ScStringOf(page, "text/name").c_str(), ScStringOf(page, "text/true_name").c_str());
            window->SetText(text.c_str());
            windowTexts_.push_back(text);
            window->StartEffect("text_effect");
            // On a skippable page with the "high" text speed the text shows whole at once.
            if (pageWait_.skippable && ScStringOf(player_->GetUserConfig(), "view/text_speed") == "high")
                window->SetEffectDone();
        }
        // Auto advance replaces the wait with one sized to this text.
        if (pageWait_.autoAdvance) pageWait_.wait = GetAutoWait(text.c_str());
    }
    // A save where a choice follows stores this page: what its window holds must go with it.
    if (window && !pageWait_.endsText) KeepWindowTexts(page);

    // The raised flag is passed in so WaitPage can lower the window and clear it when a request
    // comes.
    const GEAR_SC_SEQ_RESULT result = WaitPage(text, &raised);

    if (window) window->ShowWaitCursor(false);
    // A fader still running is stopped between two frames before the page is finished.
    if (FaderBusy()) {
        Frame();
        if (IGSceneFader* fader = SceneFader()) fader->Stop();
        Frame();
    }
    // The text effect, moves and layer fades are all brought to their ends before the voice and
    // music fades stop.
    if (window) window->SetEffectDone();
    if (stand_) stand_->FinishMoves(1);
    EndLayerFades();
    Frame();
    if (voice_) voice_->Stop(300);
    if (music_) music_->EndFade();
    // Only pages that end their text clear the window and the kept texts; the rest carry on into
    // the next page.
    if (window && pageWait_.endsText) {
        window->ClearText();
        windowTexts_.clear();
    }
    if (raised) RaiseTextWindow(false);
    Frame();
    return result;
}

// Loops one frame per pass until the page may end; GEAR_SC_SEQ_END comes only from the player's
// request processing.
GEAR_SC_SEQ_RESULT GearScDirector::WaitPage(const std::string& text, bool* raised) {
    GearScTextWindow* window = GetTextWindow();
    IGCDBNode* system = player_->GetSystemConfig();
    // Waiting for the player alone, with nothing timed of the page's own: the frame loop
    // may rest until a job or the screen needs it, or the player does something.
    bool idle = false;
    for (;;) {
        // Cleared every pass, so only a break set during this pass's frame or request ends the
        // wait.
        breakWait_ = false;
        // idle comes from the previous pass's test at the end of the loop.
        if (idle)
            if (IGApp* app = GearGetCurrentApp()) app->OfferRest();
        idle = false;
        Frame();
        const bool settled = !IsAnyLayerFading() && !FaderBusy();
        // Once the player advances on a skippable page, text and moves are finished at once.
        if (pageWait_.skippable && player_->GetAdvanceState() >= 1) {
            if (window) window->SetEffectDone();
            if (stand_) stand_->FinishMoves(1);
        }
        // A page without text waits only for its fades to settle.
        if (text.empty()) {
            if (settled) return GEAR_SC_SEQ_DONE;
            continue;
        }
        // While text is still appearing, an advance of 1 finishes it; no other exit is taken until
        // it is done.
        if (window && window->IsEffectRunning()) {
            if (GetEffectiveAdvance() >= 1) {
                window->SetEffectDone();
                if (stand_) stand_->FinishMoves(1);
            }
            continue;
        }
        if (pageWait_.waitsForInput) {
            // A pending request hides the cursor, lowers a raised window and drops any timed wait.
            if (player_->GetPendingRequest()) {
                if (window) window->ShowWaitCursor(false);
                if (*raised) {
                    RaiseTextWindow(false);
                    *raised = false;
                }
                pageWait_.wait = 0;
            }
            const GEAR_SC_SEQ_RESULT r = player_->ProcessRequest();
            // Autoplay switched on while no wait runs restarts the timer with a wait sized to the
            // text.
            if (pageWait_.wait == 0 && ScLongOf(system, "avg/auto_play/state") == 1) {
                pageTimer_.Set(0, 0);
                pageWait_.wait = GetAutoWait(text.c_str());
            }
            if (r == GEAR_SC_SEQ_END) return GEAR_SC_SEQ_END;
            if (window) window->ShowWaitCursor(true);
            if (breakWait_) return GEAR_SC_SEQ_DONE;
            auto root = GearFindService<GearRootJob>(IID_GearRootJob);
            auto input = GearFindService<IGInput>(IID_IGInput);
            // Input counts only when the root job has no focus; bit 1 of any of the four codes
            // ends the page.
            if (input.Get() && !(root.Get() && root->GetFocus())) {
                for (int code : {GEAR_INPUT_SC_NEXT, GEAR_INPUT_SC_SCROLL_DOWN, GEAR_INPUT_SC_SKIP, GEAR_INPUT_SC_SKIP_TO_MENU})
                    if (input->GetState(code) & 1) return GEAR_SC_SEQ_DONE;
            }
        }
        if (GetEffectiveAdvance() >= (pageWait_.endsText ? 3 : 2)) return GEAR_SC_SEQ_DONE;
        if (breakWait_) return GEAR_SC_SEQ_DONE;
        // A timed wait ends only once the voice is silent, the screen has settled and the timer
        // passed the wait.
        if (pageWait_.wait > 0 && !(voice_ && voice_->IsPlaying()) && settled && pageTimer_.GetTime() > pageWait_.wait)
            return GEAR_SC_SEQ_DONE;
        // Rest is offered only on a page waiting for input with no wait, no voice, no fade, no
        // request and no advance.
        idle = pageWait_.waitsForInput && pageWait_.wait == 0 && settled && !(voice_ && voice_->IsPlaying()) &&
               !player_->GetPendingRequest() && GetEffectiveAdvance() == 0;
    }
}

HRESULT GearScDirector::SceneFade(IGCDBNode* page, int flags) { return GearScSceneFade(this, page, flags); }

// ---- the choice menu ----

int32_t GearScDirector::ShowMenu(IGCDBNode* menu) {
    // Gives GEAR_SC_SEQ_DONE or GEAR_SC_SEQ_END, not the choice; the decision stays in the menu
    // window.
    GearScNoteRan("menu");
    GearScMenuWindow* window = GetMenuWindow();
    if (!window || !stage_) return GEAR_SC_SEQ_DONE;
    // The extra reference keeps the window alive through Detach.
    ref_ptr<GearScMenuWindow> hold(window);
    auto runEffect = [&](const char* name) {
        window->StartEffect(name);
        while (window->IsEffectRunning()) Frame();
    };
    int32_t result = GEAR_SC_SEQ_DONE;
    window->SetMenu(menu);
    stage_->AddChild(window, kMenuWindowKey);
    // On any exception the window is detached and a frame drawn before rethrowing, so it is not
    // left on the stage.
    try {
        runEffect("open");
        for (;;) {
            if (window->IsDecided()) break;
            if (player_ && player_->ProcessRequest() == GEAR_SC_SEQ_END) {
                result = GEAR_SC_SEQ_END;
                break;
            }
            Frame();
        }
        runEffect("close");
    } catch (...) {
        window->Detach();
        Frame();
        throw;
    }
    window->Detach();
    Frame();
    return result;
}

// ---- the page check ----

void GearScDirector::ReportCheck(const char* format, ...) {
    // Formats the variable arguments into text; with no player nothing is written.
    va_list args;
    va_start(args, format);
    const std::string text = GearFormatStringV(format, args);
    va_end(args);
    if (player_) player_->Trace(text.c_str());
}

// Checks one page against the given player's tables and reports problems through the trace; it
// always returns S_OK.
HRESULT GearScDirector::CheckPage(IGScPlayer* player, IGCDBNode* page) {
    const ref_ptr<IGScPlayer> outer = player_;
    player_ = ref_ptr<IGScPlayer>(player);
    // Restore's destructor puts the outer player back on every return path; outer is declared
    // first, so it outlives the reference held here.
    struct Restore {
        GearScDirector* self;
        const ref_ptr<IGScPlayer>& outer;
        ~Restore() { self->player_ = outer; }
    } restore{this, outer};
    // Pages carrying a sequence command are not checked.
    if (!page || !ScStringOf(page, "sequence/command").empty()) return S_OK;
    if (IGCDBNode* lines = page->FindNode("effect/line")) {
        GearCDBCursor* cursor = lines->BeginChildren();
        while (IGCDBNode* line = lines->NextChild(cursor)) EffectCommand(line, page, true);
        lines->EndChildren(cursor);
    }
    // The window serves as a measure: the name and text are set, tested for fit and cleared again.
    if (GearScTextWindow* window = GetTextWindow()) {
        const std::string name = ScStringOf(page, "text/name"), text = ScStringOf(page, "text/text");
        window->SetName(name.c_str(), ScStringOf(page, "text/true_name").c_str());
        window->SetText(text.c_str());
        if (!window->IsNameInside()) ReportCheck(GearSjis("名前がはみ出している:%s").c_str(), name.c_str());
        if (!window->IsTextInside()) ReportCheck(GearSjis("テキストがはみ出している:%s").c_str(), text.c_str());
        window->ClearText();
        windowTexts_.clear();
        // The window takes broken markup without a word; the writer hears of it here.
        struct MarkupProbe final : GearTextSprite {
            void AddText(const char*, const char*) override {}
        };
        ref_ptr<MarkupProbe> probe(new MarkupProbe());
        for (const std::string* shown : {&name, &text})
            if (FAILED(AppendScenarioText(probe.Get(), shown->c_str(), player)))
                ReportCheck(GearSjis("タグの閉じ忘れです:%s").c_str(), shown->c_str());
    }
    IGCDBNode* table = player ? player->GetTableNode() : nullptr;
    // A nonzero BG or CG number is reported when the table has no filename for it.
    if (const int bg = ScLongOf(page, "plane/bg/no"); bg != 0 && !(table && table->FindString(GearFormatString("bg/%d/filename", bg).c_str())))
        ReportCheck(GearSjis("未定義のＢＧが使用されている:%d").c_str(), bg);
    if (const int cg = ScLongOf(page, "plane/cg/no"); cg != 0 && !(table && table->FindString(GearFormatString("cg/%d/filename", cg).c_str())))
        ReportCheck(GearSjis("未定義のＣＧが使用されている:%d").c_str(), cg);
    for (int slot = 0; slot < 10; ++slot) {
        const std::string base = GearFormatString("plane/stand/%d/", slot);
        const std::string name = ScStringOf(page, (base + "name").c_str());
        if (name.empty()) continue;
        std::string cloth = ScStringOf(page, (base + "cloth").c_str());
        const int face = ScLongOf(page, (base + "face").c_str());
        const std::string stand = "stand/" + name + "/";
        if (!(table && table->FindString((stand + "stx").c_str()))) {
            // The name "n" is not reported when the table lacks it.
            if (name != "n") ReportCheck(GearSjis("未定義のキャラＩＤが使用されている:%s").c_str(), name.c_str());
            continue;
        }
        // With a costume given, "default" is resolved first; a missing costume and a missing face
        // number are reported apart.
        if (!cloth.empty()) {
            if (cloth == "default")
                if (IGCDBDataString* d = table->FindString((stand + "default_cloth").c_str())) cloth = d->GetValue();
            if (!table->FindNode((stand + "face_map/" + cloth).c_str()))
                ReportCheck(GearSjis("未定義の服装ＩＤが使用されている:%s").c_str(), cloth.c_str());
            else if (!table->FindLong(GearFormatString("%sface_map/%s/%d", stand.c_str(), cloth.c_str(), face).c_str()))
                ReportCheck(GearSjis("未定義の表情番号が使用されている:%d").c_str(), face);
            continue;
        }
        // Without a costume, the face may be found under any costume of the character.
        IGCDBNode* map = table->FindNode((stand + "face_map").c_str());
        if (!map) {
            ReportCheck(GearSjis("テーブルデータが異常:%s").c_str(), name.c_str());
            continue;
        }
        bool found = false;
        GearCDBCursor* cursor = map->BeginChildren();
        while (IGCDBNode* c = map->NextChild(cursor)) found = found || c->FindLong(GearFormatString("%d", face).c_str());
        map->EndChildren(cursor);
        if (!found) ReportCheck(GearSjis("未定義の表情番号が使用されている:%d").c_str(), face);
    }
    IGCDBNode* system = player ? player->GetSystemConfig() : nullptr;
    // Runs only when check_fileexist is 1; each voice file between full-width "＠" joins is opened
    // under "voice/".
    if (const std::string voices = ScStringOf(page, "text/voice"); ScLongOf(system, "check_avg/behavior/check_fileexist") == 1 && !voices.empty())
        for (const std::string& file : SplitString(voices.c_str(), GearSjis("＠").c_str()))
            if (!GearOpenDataStream(("voice/" + file).c_str()).Peek())
                ReportCheck(GearSjis("ボイスファイルが存在しない:%s").c_str(), file.c_str());
    return S_OK;
}
