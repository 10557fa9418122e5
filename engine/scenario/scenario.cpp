/*
 * Runs the scenario player's lifecycle and its per-frame observer. Initialize mounts the system
 * tree's folders and replaces any earlier observer job. It then loads the tables, and only after
 * that builds the global and local variable trees, which read them. Terminate saves the global
 * data before anything is released. Each frame ObserveJob::Step calls Observe, which turns input
 * and a waiting request into the advance state, pushes the user's volumes to the sound services
 * and moves the mouse to a newly focused sprite. Settings and system Longs are cached and looked
 * up again only when GearCDBNode::ChangeCount moves.
 */
#include "engine/scenario/scenario.h"

#include <algorithm>
#include <cstring>

#include "engine/app/app.h"
#include "engine/archive/stream_mng.h"
#include "engine/base/factory.h"
#include "engine/config/cdb_node.h"
#include "engine/display/i_display.h"
#include "engine/display/i_scene_fader.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/job/ui_navigation.h"
#include "engine/registry/if_singleton.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_limits.h"
#include "engine/sound/i_music_mng.h"
#include "engine/sound/i_se_mng.h"
#include "engine/sound/pcm_interfaces.h"

namespace {

// A non-empty path gets a '/' unless it ends in a separator character already (a
// double-byte character whose second byte is 0x5C is not one).
std::string EnsureTrailingSlash(std::string path) {
    // Only the length change matters: AddPathSeparator grows "data/bg" to "data/bg\", so '/' is
    // appended, giving "data/bg/"; a path already ending in a separator comes back unchanged.
    if (path.empty()) return path;
    std::string tail = path;
    AddPathSeparator(tail);  // appends "\" only when no separator ends it
    if (tail.size() != path.size()) path += '/';
    return path;
}

}  // namespace

// The trace sink routes undefined-variable reads through Trace, and saves_ is bound to system_,
// which is declared before it.
GearScenario::GearScenario() : vars_([this](const char* text) { Trace(text); }), saves_(system_) {}

GearScenario::~GearScenario() {
    // Terminate returns at once unless Initialize completed.
    Terminate();
    // A failed Initialize leaves the job in the tree.
    if (observer_) {
        observer_->Forget();
        observer_->Detach();
    }
}

HRESULT GearScenario::Initialize(IGCDBNode* system, bool loadProject) {
    // Initialize may run again: loaded files go and file numbering starts over.
    ClearFiles();
    nextFileNumber_ = 0;
    system_ = system ? ref_ptr<IGCDBNode>(system) : ref_ptr<IGCDBNode>();

    MountFolders();
    if (IGCDBNode* sys = system_.Get()) {
        sys->CreateLong("avg/skip_to_menu/enable")->SetValue(1);
        sys->CreateLong("avg/auto_play/enable")->SetValue(1);
    }

    saves_.FindFolder();

    run_.pages.Reset();
    // Forget comes before Detach, so the old job, if it still steps, no longer calls into this
    // player; only the newest job observes.
    if (observer_) {
        observer_->Forget();
        observer_->Detach();
    }
    observer_ = ref_ptr<ObserveJob>(new ObserveJob(this));
    if (auto root = GearFindService<GearRootJob>(IID_GearRootJob); root.Get()) root->AddChild(observer_.Get(), 0);

    // A table failure returns before initialized_ is set, so Terminate skips this player and the
    // destructor detaches the observer.
    if (HRESULT hr = LoadTables(); FAILED(hr)) return hr;
    SetHistoryLimit(kScBacklogPages, ScSavePoint::kDefaultHistoryCopies);
    // Tables are loaded above because both tree builders read their variable defaults from them.
    InitGlobalTree();
    InitLocalTrees();
    SetupInputCodes();
    if (loadProject) LoadProjectFiles(false);
    initialized_ = true;
    return S_OK;
}

// Folders named in the system tree become aliases of the stream manager. They are
// game configuration, so a target must stay inside the data roots as any data path.
void GearScenario::MountFolders() {
    IGCDBNode* folders = system_.Get() ? system_->FindNode("folder") : nullptr;
    if (!folders) return;
    IGStreamMng* streams = GearIfSingleton<IGStreamMng>::GetInstance(IID_IGStreamMng, CLSID_GearStreamMng);
    GearCDBCursor* cursor = folders->BeginData();
    while (IGCDBData* value = folders->NextData(cursor)) {
        if (value->GetType() != GEAR_CDB_TYPE_STRING) continue;
        const std::string target = EnsureTrailingSlash(static_cast<IGCDBDataString*>(value)->GetValue());
        // An empty name or a target outside the data roots is reported and skipped; the other
        // folders still mount.
        if (target.empty() || !GearIsSafeDataPath(target.c_str())) {
            static const std::string format = GearSjis("フォルダの指定が不正です [%s:%s]");
            ReportError(format.c_str(), value->GetName(), target.c_str());
            continue;
        }
        if (streams) streams->SetMount(value->GetName(), target.c_str());
    }
    folders->EndData(cursor);
}

HRESULT GearScenario::Terminate() {
    if (!initialized_) return S_OK;
    // Global data is saved first, while vars_ still holds the global tree.
    SaveGlobal();
    if (observer_) {
        observer_->Forget();
        observer_->Detach();
        observer_.Release();
    }
    system_.Release();
    tables_.Release();
    vars_.Release();
    ClearFiles();
    initialized_ = false;
    return S_OK;
}

IGCDBNode* GearScenario::GetUserConfig() {
    // Made on demand, so the first call creates "config/v2.0" in the global tree; null only while
    // no global tree exists.
    return vars_.Global() ? vars_.Global()->CreateNode("config/v2.0") : nullptr;
}

// The global tree: the product's identity, the user settings at their defaults, then
// what the global save data holds, then the tables' global defaults where still missing.
void GearScenario::InitGlobalTree() {
    vars_.InitGlobalTree();
    if (IGCDBNode* app = system_.Get() ? system_->FindNode("app") : nullptr)
        if (IGCDBNode* copy = vars_.Global()->CreateNode("app")) copy->CopyFrom(app);
    // Order sets precedence: settings defaults first, then the global save data overwrites them,
    // then table defaults fill only what is still missing.
    MakeDefaultConfig();
    if (IGCDBNode* settings = GetUserConfig()) settings->CopyFrom(configDefaults_.Get());
    // A nonzero "global_savedata/init" skips loading the save data and lets the saves pass over it
    // instead.
    IGCDBDataLong* fresh = system_.Get() ? system_->FindLong("global_savedata/init") : nullptr;
    if (!fresh || fresh->GetValue() == 0) LoadGlobal();
    else saves_.PassOverGlobal();
    vars_.DefineTableDefaults(tables_.Tree(), false);
    saves_.KeepGlobalBase(vars_.Global());
}

void GearScenario::InitLocalTrees() { vars_.InitLocalTrees(tables_.Tree()); }

HRESULT GearScenario::SetHistoryLimit(int32_t pages, int32_t saveCopies) {
    history_.SetLimit(pages);
    saves_.Point().historyCopies = saveCopies;
    return ClearHistory();
}

HRESULT GearScenario::ClearHistory() {
    history_.Clear();
    saves_.Point().history.clear();
    return S_OK;
}

HRESULT GearScenario::ShowHistory() {
    ref_ptr<IGCDBNode> tree = history_.ScreenTree();
    DumpNodeToDebugger(tree.Get());
    if (IGScDirector* director = run_.director.Get()) director->ShowHistory(tree.Get(), 0);
    return S_OK;
}

HRESULT GearScenario::NewPageRecord() {
    if (!run_.pageRecordsEnabled) return S_OK;
    const ScCallFrame* top = Top();
    // The top frame's line scopes are recorded when a frame is running, else the run's own scope
    // stack.
    saves_.NewPageRecord(run_.pages.current.Get(), vars_.Local(), run_.callStack,
                         top ? top->lineScopes : run_.scopeStack, history_);
    return S_OK;
}

void GearScenario::ObserveJob::Step() {
    if (player_) player_->Observe(this);
}

// Once a frame, also while no run is active.
void GearScenario::Observe(ObserveJob* job) {
    IGCDBNode* sys = system_.Get();
    // Without a system tree every read is 0 and every write is dropped.
    auto get = [this, sys](const char* path) { return sys ? SystemLong(sys, path)->GetValue() : 0; };
    auto set = [this, sys](const char* path, int32_t value) {
        if (sys) SystemLong(sys, path)->SetValue(value);
    };

    // Later checks win: bit 0x1 of next or scroll-down gives 1, bit 0x100 of fast gives 2 and of
    // skip gives 3; with next pressed and skip held the state is 3.
    int32_t state = 0;
    advanceForRequest_ = false;
    if (IsRequestInProcess()) {
        set("avg/auto_play/state", 0);
        set("avg/skip_to_menu/state", 0);
    } else {
        GearRootJob* root = job->GetRoot();
        auto input = GearFindService<IGInput>(IID_IGInput);
        // No input is read while the root reports a focus.
        if (input.Get() && !(root && root->GetFocus())) {
            if ((input->GetState(GEAR_INPUT_SC_NEXT) & 0x1) || (input->GetState(GEAR_INPUT_SC_SCROLL_DOWN) & 0x1))
                state = 1;
            if (input->GetState(GEAR_INPUT_SC_FAST) & 0x100) state = 2;
            if (input->GetState(GEAR_INPUT_SC_SKIP) & 0x100) state = 3;
        }
        const bool pending = !pendingName_.empty();
        inputAdvance_ = state;
        advanceForRequest_ = pending;
        // A waiting request forces state 3; inputAdvance_ keeps what input alone gave, and
        // advanceForRequest_ records the raise.
        if (pending) state = 3;
        // Any input or request clears skip_to_menu's state first, so state 5 below is reached only
        // in a frame without them.
        if (pending || state >= 1) set("avg/skip_to_menu/state", 0);
        if (get("avg/skip_to_menu/enable") != 0 && get("avg/skip_to_menu/state") != 0) state = 5;
        if (get("avg/skip_to_menu/enable") == 0) set("avg/skip_to_menu/state", 0);
    }
    advanceState_ = state;
    if (auto input = GearFindService<IGInput>(IID_IGInput); input.Get() && (input->GetState(GEAR_INPUT_SC_CAPTURE) & 0x1))
        SaveScreenCapture();
    // Auto play stops when it is disabled or skip_to_menu's state is exactly 1.
    if (get("avg/auto_play/enable") == 0 || get("avg/skip_to_menu/state") == 1) set("avg/auto_play/state", 0);

    const ObservedSettings& settings = ReadObservedSettings();
    ApplyVolumes(settings);
    FollowFocusWithMouse(job, settings.mouseMove);

    // A hideDelay of -1 leaves the mouse's current delay alone.
    if (auto mouse = GearFindService<IGMouse>(IID_IGMouse); mouse.Get() && settings.hideDelay >= 0)
        mouse->SetHideDelay(settings.hideDelay);
}

IGCDBDataLong* GearScenario::SystemLong(IGCDBNode* system, const char* path) {
    // The paths are the observer's own few literals: each keeps its slot.
    const uint64_t count = GearCDBNode::ChangeCount();
    // A hit needs the same path pointer, the same system tree and no tree change since the value
    // was found.
    for (ObservedValue& v : observedValues_)
        if (v.path == path && v.count == count && v.system == system) return v.value;
    IGCDBDataLong* value = system->CreateLong(path);
    // Slot choice: the slot already holding this path, else the last empty one, else slot 0; the
    // observer's four paths fit the four slots. The count is read again after CreateLong, since
    // creating a value can change it.
    ObservedValue* slot = &observedValues_[0];
    for (ObservedValue& v : observedValues_) {
        if (v.path == path) {
            slot = &v;
            break;
        }
        if (!v.path) slot = &v;
    }
    *slot = ObservedValue{path, system, GearCDBNode::ChangeCount(), value};
    return value;
}

const GearScenario::ObservedSettings& GearScenario::ReadObservedSettings() {
    const uint64_t count = GearCDBNode::ChangeCount();
    // Reused while no tree changed and the global tree is the same object.
    if (observed_.count == count && observed_.global == vars_.Global()) return observed_;
    IGCDBNode* settings = GetUserConfig();
    auto setting = [settings](const char* path) {
        IGCDBDataLong* value = settings ? settings->FindLong(path) : nullptr;
        return value ? value->GetValue() : 0;
    };
    auto volume = [&](const char* path) {
        // A setting clamped to -10..0 maps to -50·v²: -4 gives -800, -10 gives -5000, 0 gives 0;
        // mute overrides the master level with -10000.
        const int v = std::clamp(setting(path), -10, 0);
        return -50 * v * v;
    };
    auto text = [settings](const char* path) -> const char* {
        IGCDBDataString* value = settings ? settings->FindString(path) : nullptr;
        return value ? value->GetValue() : nullptr;
    };
    ObservedSettings read;
    read.deviceVolume = setting("sound/mute") != 0 ? -10000 : volume("sound/master");
    read.musicVolume = volume("sound/bgm");
    read.effectsVolume = volume("sound/se");
    const char* move = text("control/mouse_move");
    // Only the exact text "enable" turns it on.
    read.mouseMove = move && std::strcmp(move, "enable") == 0;
    if (const char* hide = text("control/mouse_hide")) {
        // Text matching none of these leaves hideDelay at -1.
        if (std::strcmp(hide, "2sec") == 0) read.hideDelay = 2000;
        else if (std::strcmp(hide, "5sec") == 0) read.hideDelay = 5000;
        else if (std::strcmp(hide, "10sec") == 0) read.hideDelay = 10000;
        else if (std::strcmp(hide, "disable") == 0) read.hideDelay = 0;
    }
    // Reading may have made the settings node, which counts as a change: taken after.
    read.count = GearCDBNode::ChangeCount();
    read.global = vars_.Global();
    observed_ = read;
    return observed_;
}

// The user's volumes reach the sound every frame, so a change in the settings is heard at
// once, and a level another part set meanwhile (the music's duck) gives way to them.
void GearScenario::ApplyVolumes(const ObservedSettings& settings) {
    if (auto device = GearFindService<IGPcmDevice>(IID_IGPcmDevice); device.Get())
        device->SetMasterVolume(settings.deviceVolume);
    if (auto music = GearFindService<IGMusicMng>(IID_IGMusicMng); music.Get())
        music->SetMasterVolume(settings.musicVolume);
    if (auto effects = GearFindService<IGSeMng>(IID_IGSeMng); effects.Get())
        effects->SetMasterVolume(settings.effectsVolume);
}

// With "control/mouse_move" on, the pointer glides to each newly focused sprite that the
// keys navigate, so keyboard and mouse agree on where the player is.
void GearScenario::FollowFocusWithMouse(ObserveJob* job, bool mouseMove) {
    GearRootJob* root = job->GetRoot();
    GearJob* focus = root ? root->GetFocus() : nullptr;
    // focusSeen_ is updated even with mouse_move off, so switching it on later does not jump to a
    // focus already seen.
    GearJob* seen = focusSeen_;
    focusSeen_ = focus;
    if (!mouseMove) return;
    if (!focus || focus == seen || !focus->GetNavigation()) return;
    auto display = GearFindService<IGDisplay>(IID_IGDisplay);
    IGSceneFader* fader = display.Get() ? display->GetSceneFader() : nullptr;
    // No move while a scene fade runs or the application is inactive; the focus still counts as
    // seen.
    if (fader && fader->IsBusy()) return;
    IGApp* app = GearGetCurrentApp();
    if (app && !app->IsActive()) return;
    auto mouse = GearFindService<IGMouse>(IID_IGMouse);
    const GearSpriteState* state = focus->GetState();
    if (!mouse.Get() || !state) return;
    float x = 0, y = 0;
    if (state->hasMatrix) {
        // With a matrix each corner adds a quarter of its coordinates; otherwise it is position
        // plus half the size: position (100,50), size (40,20) gives (120,60).
        for (const auto& corner : state->corners) {
            x += corner[0] / 4;
            y += corner[1] / 4;
        }
    } else {
        x = state->position[0] + static_cast<float>(state->size[0]) / 2;
        y = state->position[1] + static_cast<float>(state->size[1]) / 2;
    }
    mouse->ResetHideTimer();
    // Coordinates are truncated toward zero.
    mouse->MoveCursor(static_cast<int>(x), static_cast<int>(y), true);
}

void RegisterScenarioFactory() { GearRegisterFactory(CLSID_GearScenario, new GearFactory<GearScenario>()); }
