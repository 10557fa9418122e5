// The title-command loop and the game run of AppClass.
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/archive/i_stream_mng.h"
#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/config/cdb_node.h"
#include "engine/fader/scene_fader.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/stream/mem_stream.h"
#include "game/shell/app_class.h"
#include "game/shell/common_windows.h"
#include "game/shell/game_menubar.h"
#include "game/shell/system_commands.h"
#include "platform/wall_clock.h"

namespace {

// Seconds between 1601-01-01 and 1970-01-01, the start of the file-time count.
constexpr uint64_t kFileTimeEpochSeconds = 11644473600ull;

// The eased cross fade the loop runs between its screens.
constexpr int kCrossFadeCurve = 4;

void ShowRunFailure(const char* utf8) {
    // The UTF-8 text is converted to Shift-JIS before the common message box shows it.
    const std::string text = GearSjis(utf8);
    AvgCommonMsgBox::Show(text.c_str(), 0, 3000, 300);
}

// When there is no music manager, nothing is stopped.
void StopMusic(IGMusicMng* music, int ms) {
    if (music) music->Stop(ms);
}

// A missing player, system node or key gives an empty string.
std::string SystemText(IGScPlayer* player, const char* path) {
    IGCDBNode* system = player ? player->GetSystemConfig() : nullptr;
    IGCDBDataString* value = system ? system->FindString(path) : nullptr;
    return value ? value->GetValue() : std::string();
}

// The developer tools are the player's; a build whose player has not got them yet says
// so. call is invocable with the player only when the player has the tool.
template <class Call>
HRESULT RunDeveloperTool(IGScPlayer* player, Call call, const char* missingUtf8) {
    // if constexpr picks the branch at compile time. The lambdas below are constrained with
    // decltype, so they are invocable only when the player type has the tool's method; otherwise
    // only the error branch is compiled and the tool is never called.
    if constexpr (std::is_invocable_v<Call, IGScPlayer*>) {
        call(player);
        return S_OK;
    } else {
        g_gearErrorMessage.Show("%s", GearSjis(missingUtf8).c_str());
        return E_FAIL;
    }
}

}  // namespace

AVG_EXIT_CODE ClassifyExitCode(const char* code) {
    // A null or empty code means no exit code. "bad" and the two abort codes are named, and any
    // other text counts as an ending.
    if (!code || !*code) return AVG_EXIT_NONE;
    if (std::strcmp(code, "bad") == 0) return AVG_EXIT_BAD;
    if (std::strcmp(code, kExitAbortForMemory) == 0) return AVG_EXIT_ABORT_FOR_MEMORY;
    if (std::strcmp(code, kExitAbortForNewGame) == 0) return AVG_EXIT_ABORT_FOR_NEWGAME;
    return AVG_EXIT_ENDING;
}

// A missing player, global node or key gives 0, which RunGame reads as "no ending reached before".
int32_t GetExitCount(IGScPlayer* player) {
    IGCDBNode* global = player ? player->GetGlobalNode() : nullptr;
    IGCDBDataLong* count = global ? global->FindLong("exitcount") : nullptr;
    return count ? count->GetValue() : 0;
}

void IncrementExitCount(IGScPlayer* player) {
    IGCDBNode* global = player ? player->GetGlobalNode() : nullptr;
    if (!global) return;
    // The count is raised in 64 bits and capped at kMaxExitCount, so the stored 32-bit value never
    // wraps.
    const int64_t next = static_cast<int64_t>(GetExitCount(player)) + 1;
    global->CreateLong("exitcount")->SetValue(static_cast<int32_t>(next < kMaxExitCount ? next : kMaxExitCount));
}

void AppClass::CrossFade(int ms) {
    ref_ptr<IGFaderPlugin> fade(new SfCrossFade(kCrossFadeCurve));
    FadeAndWait(fade.Get(), ms);
}

HRESULT AppClass::Main() {
    GearTimeCounter watch;
    watch.Set(0, 0);
    if (const HRESULT hr = InitGame(); FAILED(hr)) return hr;
    ShowBrandLogo();
    // The logo stays until the watch passes 1600 or any input is pressed, stepping a frame each
    // round.
    while (watch.GetTime() < 1600) {
        if (IGInput* input = GetInput(); input && input->AnyPressed()) break;
        FrameStep();
    }
    AVG_TITLE_RESULT result = AVG_TITLE_NONE;
    for (;;) {
        // A start command is used once: std::exchange resets it, so later rounds go through the
        // title. Each title result is passed to the next RunTitle call.
        if (startCommand_ != AVG_TITLE_NONE) {
            result = std::exchange(startCommand_, AVG_TITLE_NONE);
        } else {
            result = RunTitle(result);
        }
        // Only AVG_TITLE_EXIT returns true, which ends Main.
        if (ActOnTitle(result)) return S_OK;
    }
}

bool AppClass::ActOnTitle(AVG_TITLE_RESULT result) {
    IGScPlayer* player = player_.Get();
    switch (result) {
        case AVG_TITLE_NEWGAME:
            CrossFade(1200);
            RunGame(nullptr);
            break;
        case AVG_TITLE_CONTINUE: {
            std::string path;
            // Continue takes the first save that the "abort" filter finds. With none, the fade
            // still runs but no game starts.
            if (player) {
                player->SetSaveFilter("abort");
                ScSaveFindData found;
                if (player->FindNextSave(&found)) path = found.path;
                player->EndFindSave();
            }
            CrossFade(1200);
            if (!path.empty()) RunGame(path.c_str());
            break;
        }
        case AVG_TITLE_LOAD: {
            CrossFade(1200);
            auto screen = screens_.saveLoad ? screens_.saveLoad() : nullptr;
            // A game starts only when Run(1) returns false and a path was chosen. The screen is
            // released first, before the game runs.
            if (screen && !screen->Run(1) && !screen->GetSelectedPath().empty()) {
                const std::string path = screen->GetSelectedPath();
                screen.reset();
                RunGame(path.c_str());
            }
            break;
        }
        case AVG_TITLE_AGAIN:
        case AVG_TITLE_AGAIN2:
            break;
        case AVG_TITLE_CONFIG:
        case AVG_TITLE_CONFIG_SOUND:
            CrossFade(600);
            if (auto sheet = screens_.config ? screens_.config() : nullptr)
                sheet->Show(result == AVG_TITLE_CONFIG_SOUND ? "sound" : nullptr);
            break;
        case AVG_TITLE_FADE:
            CrossFade(600);
            break;
        case AVG_TITLE_MEMORY:
            CrossFade(700);
            // The player is restarted with no label before the gallery opens.
            if (player) player->Restart(nullptr);
            if (auto gallery = screens_.gallery ? screens_.gallery() : nullptr) {
                gallery->Build(0);
                gallery->Run();
            }
            break;
        case AVG_TITLE_REQUEST_TOGGLE:
            if (player) {
                // Request handling is switched off and then on again.
                player->SetRequestEnable(false);
                player->SetRequestEnable(true);
            }
            break;
        case AVG_TITLE_EXIT:
            CrossFade(1200);
            // The player is terminated and released before Main returns S_OK.
            TerminatePlayer();
            return true;
        case AVG_TITLE_SCRIPT_CHECK:
        case AVG_TITLE_SCRIPT_CHECK_NOFILE:
            CrossFade(700);
            RunScenarioCheck(result == AVG_TITLE_SCRIPT_CHECK_NOFILE);
            break;
        case AVG_TITLE_DEBUG:
        case AVG_TITLE_DEBUG_NAME:
            CrossFade(700);
            RunDebugPreview(result == AVG_TITLE_DEBUG_NAME);
            break;
        default:
            // Any other result freezes the screen before the fade.
            FreezeScreen();
            CrossFade(700);
            break;
    }
    return false;
}

// Loops over consecutive runs. A save stream is loaded, otherwise the new-game label starts with
// fresh keys. After each run the exit code decides whether to fade out, open the gallery and come
// back, start a new game at once, or show the ending pages. A load stream the player holds then
// starts another pass.
HRESULT AppClass::RunGame(const char* savePath) {
    IGScPlayer* player = player_.Get();
    if (!player) return E_FAIL;
    SetupFontStyles();
    StopMusic(GetMusicMng(), 2000);
    ref_ptr<IGStream> stream;
    // A null or empty path means a new game.
    if (savePath && *savePath) stream = GearOpenStream(savePath);

    for (;;) {
        if (stream.Get()) {
            // The player is restarted with no label before loading. A failed load shows its
            // message, still saves the global data and gives E_FAIL.
            player->Restart(nullptr);
            if (FAILED(player->LoadGame(stream.Get()))) {
                AvgShowLoadFailure();
                player->SaveGlobal();
                return E_FAIL;
            }
        } else {
            if (FAILED(player->Restart(kNewGameLabel))) {
                ShowRunFailure("シナリオ不適合です。ゲームを開始できません。");
                return E_FAIL;
            }
            SetNewGameKeys();
        }
        // Released so that the next pass starts a new game unless a load stream is fetched below.
        stream.Release();

        std::unique_ptr<AvgRunDirector> director = MakeDirectorOrSay();
        if (!director) return E_FAIL;
        director->Start();
        // The exit code is emptied before each run, so a code from an earlier run is never read
        // again.
        if (IGCDBNode* system = player->GetSystemConfig()) system->CreateString("exit/code")->SetValue("");
        SetMenubarMode(AVG_MENUBAR_GAME);
        player->Run(director->Director());
        SetMenubarMode(AVG_MENUBAR_IDLE);
        const std::string code = SystemText(player, "exit/code");
        const AVG_EXIT_CODE kind = ClassifyExitCode(code.c_str());

        // The return from the gallery needs the interrupted game: when the director kept
        // none, the run keeps it now, before anything restarts the player.
        ref_ptr<IGStream> interrupted = director->TakeStateStream();
        // A stream of size 0 counts as none here, as it does in OpenGalleryAndReturn.
        if (kind == AVG_EXIT_ABORT_FOR_MEMORY && (!interrupted.Get() || interrupted->GetSize() == 0)) {
            ref_ptr<GearMemStream> memory(new GearMemStream());
            // Released first, so a failed save leaves no stream behind and the gallery's return
            // reports the failure.
            interrupted.Release();
            if (SUCCEEDED(player->SaveGameToStream(memory.Get(), nullptr))) interrupted = memory;
        }

        FreezeScreen();
        director->Stop();
        director.reset();

        // An ending sets this to false, so a pending load stream does not start another pass here.
        bool checkPendingLoad = true;
        switch (kind) {
            case AVG_EXIT_ABORT_FOR_MEMORY:
                CrossFade(700);
                player->Restart(nullptr);
                OpenGalleryAndReturn(interrupted.Get());
                break;
            case AVG_EXIT_ABORT_FOR_NEWGAME:
                StopMusic(GetMusicMng(), 1000);
                CrossFade(1000);
                player->SetRequestEnable(true);
                player->ClearLoadStream();
                // The stream was released above and the pending load cleared, so the next pass
                // starts a new game.
                continue;  // a new game at once
            case AVG_EXIT_NONE:
            case AVG_EXIT_BAD:
                StopMusic(GetMusicMng(), 1000);
                CrossFade(1000);
                player->SetRequestEnable(true);
                break;
            case AVG_EXIT_ENDING: {
                GearScNoteRan("ending");
                // Read before the increment, so the first ending ever reached shows as not reached
                // before.
                const bool reachedBefore = GetExitCount(player) > 0;
                IncrementExitCount(player);
                if (auto pages = screens_.specPages ? screens_.specPages() : nullptr)
                    pages->Show(reachedBefore, code.c_str());
                StopMusic(GetMusicMng(), 1000);
                player->SetRequestEnable(true);
                checkPendingLoad = false;
                break;
            }
        }
        // A load the player chose during the run, or the interrupted game the gallery handed back,
        // becomes the next pass's stream.
        if (checkPendingLoad && player->HasLoadStream()) {
            player->GetLoadStream(reinterpret_cast<IGStream**>(stream.Receive()));
            player->ClearLoadStream();
            continue;
        }
        break;
    }
    // The global data is saved once, after the last pass.
    player->SaveGlobal();
    return S_OK;
}

std::unique_ptr<AvgRunDirector> AppClass::MakeDirectorOrSay() {
    std::unique_ptr<AvgRunDirector> director = screens_.director ? screens_.director() : nullptr;
    if (!director)
        g_gearErrorMessage.Show("%s", GearSjis("このプログラムにはゲームの演出部が組み込まれていません。").c_str());
    return director;
}

void AppClass::OpenGalleryAndReturn(IGStream* interrupted) {
    if (auto gallery = screens_.gallery ? screens_.gallery() : nullptr) {
        gallery->Build(0);
        gallery->Run();
    }
    // A game the player chose to load meanwhile is what comes next, not the interrupted one.
    if (player_->HasLoadStream()) return;
    if (interrupted && interrupted->GetSize() != 0) {
        // The stream is rewound so the next pass reads the save from its start.
        interrupted->Seek(0);
        player_->SetLoadStream(interrupted);
    } else {
        g_gearErrorMessage.Show("%s", GearSjis("サブタイトルへの復帰に失敗しました。タイトル画面へ戻ります。").c_str());
    }
}

HRESULT AppClass::TerminatePlayer() {
    if (player_.Get()) player_->Terminate();
    player_.Release();
    return S_OK;
}

void AppClass::SetNewGameKeys() {
    IGCDBNode* local = player_.Get() ? player_->GetLocalNode() : nullptr;
    if (!local) return;
    // To the millisecond, as the system time is: two games started in one second differ.
    const int64_t milliseconds = plat::CurrentWallClock().NowMilliseconds();
    // Unix milliseconds become a file time in 100 ns steps: the epoch gap is added in
    // milliseconds, then multiplied by 10000. For example, 0 ms gives 116444736000000000.
    const uint64_t fileTime = (static_cast<uint64_t>(milliseconds) + kFileTimeEpochSeconds * 1000ull) * 10000ull;
    // The uid is the low 32 bits followed by the high 32 bits, each as 8 hex digits, 16 characters
    // in all.
    const std::string uid = GearFormatString("%08X%08X", static_cast<unsigned>(fileTime & 0xFFFFFFFFu),
                                             static_cast<unsigned>(fileTime >> 32));
    local->CreateString("game/uid")->SetValue(uid.c_str());
    local->CreateString("game/chapter/title")->SetValue("");
    local->CreateLong("autosave/lastload_lineno")->SetValue(0);
    local->CreateLong("namemod/enable")->SetValue(0);
}

HRESULT AppClass::RunScenarioCheck(bool withoutFileCheck) {
    IGScPlayer* player = player_.Get();
    if (!player) return S_OK;
    // Without the game's director the rows are still checked, the pages not.
    std::unique_ptr<AvgRunDirector> director = screens_.director ? screens_.director() : nullptr;
    if (director) {
        director->Start();
        director->SetupTextFonts();
    }
    if (IGCDBNode* system = player->GetSystemConfig())
        system->CreateLong("check_avg/behavior/check_fileexist")->SetValue(withoutFileCheck ? 0 : 1);
    IGScDirector* check = director ? director->Director() : nullptr;
    RunDeveloperTool(
        player, [check](auto* p) -> decltype(p->CheckScript(check), void()) { p->CheckScript(check); },
        "このプログラムにはシナリオチェッカーが組み込まれていません。");
    // The director is stopped only when one was made.
    if (director) director->Stop();
    return S_OK;
}

// Each pass makes a fresh director and runs the live preview. With askName the name entry runs
// only in the first pass; without it the default and last-entered names are cleared in every pass.
// The function returns only when no director can be made or the preview is missing from this
// build.
void AppClass::RunDebugPreview(bool askName) {
    IGScPlayer* player = player_.Get();
    if (!player) return;
    bool asked = false;
    for (;;) {
        std::unique_ptr<AvgRunDirector> director = MakeDirectorOrSay();
        if (!director) return;
        director->Start();
        SetMenubarMode(AVG_MENUBAR_GAME);
        IGCDBNode* local = player->GetLocalNode();
        IGCDBNode* system = player->GetSystemConfig();
        auto clearDefaults = [local] {
            if (!local) return;
            local->CreateString("namemod/default/first")->SetValue("");
            local->CreateString("namemod/default/last")->SetValue("");
        };
        if (askName) {
            if (!asked) {
                clearDefaults();
                ref_ptr<IGCDBNode> page(new GearCDBNode());
                page->CreateString("sequence/command")->SetValue("$name_entry");
                // The name entry runs as a "$name_entry" sequence command on a page node built
                // here; false means it is carried out, not only checked.
                director->Director()->SequenceCommand(page.Get(), false);
                asked = true;
                // The names just entered are copied from the local "namemod" node into the system
                // tree's node of the same name.
                if (system && local) system->CreateNode("namemod")->CopyFrom(local->CreateNode("namemod"));
            }
        } else {
            clearDefaults();
            if (IGCDBNode* global = player->GetGlobalNode()) {
                global->CreateString("namemod/last_enter/first")->SetValue("");
                global->CreateString("namemod/last_enter/last")->SetValue("");
            }
            if (system && local) system->CreateNode("namemod")->CopyFrom(local->CreateNode("namemod"));
        }
        IGScDirector* preview = director->Director();
        const HRESULT ran = RunDeveloperTool(
            player, [preview](auto* p) -> decltype(p->RunLivePreview(preview), void()) { p->RunLivePreview(preview); },
            "このプログラムにはライブプレビューが組み込まれていません。");
        director->Stop();
        SetMenubarMode(AVG_MENUBAR_IDLE);
        // Without the preview in this build there is nothing to loop on.
        if (FAILED(ran)) return;
    }
}
