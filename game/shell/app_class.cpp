#include "game/shell/app_class.h"

#include "engine/archive/stream_mng.h"
#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/base/gear_string.h"
#include "engine/parse/command_line.h"
#include "engine/registry/if_singleton.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/new_instance.h"
#include "engine/registry/service.h"
#include "engine/stream/seal_stream.h"
#include "game/shell/font_styles.h"
#include "game/shell/game_identity.h"
#include "game/shell/game_menubar.h"
#include "game/shell/modeless_dialogs.h"
#include "game/shell/popup_notices.h"
#include "platform/file_system.h"

namespace {

AppClass* g_appClass = nullptr;

constexpr char kIconPicture[] = "pic/sys/icon.pgx";

IGStreamMng* StreamMng() { return GearIfSingleton<IGStreamMng>::GetInstance(IID_IGStreamMng, CLSID_GearStreamMng); }

// An add-on archive names the alias it belongs to in its "alias" file: one plain name.
bool IsPlainAlias(const std::string& alias) {
    return !alias.empty() && alias.find_first_of("/\\:\r\n") == std::string::npos && alias != "." && alias != "..";
}

}  // namespace

AppClass::AppClass() : screens_(AvgScreenMakers::StandIns()) { g_appClass = this; }

AppClass::~AppClass() {
    if (g_appClass == this) g_appClass = nullptr;
    player_.Release();
    popupMng_.Release();
}

AppClass* GetAppClass() { return g_appClass; }

IGScPlayer* GetScPlayer() { return g_appClass ? g_appClass->GetPlayer() : nullptr; }

HRESULT AppClass::Init() {
    HRESULT hr = GearApp::Init();
    if (FAILED(hr)) return hr;
    popupMng_ = ref_ptr<AvgPopupMng>(new AvgPopupMng());
    if (GearRootJob* root = GetRootJob()) root->AddChild(popupMng_.Get(), 0);
    return GearPublishService(IID_AvgPopupMng, popupMng_.Get());
}

HRESULT AppClass::Shutdown() {
    const HRESULT hr = GearApp::Shutdown();
    popupMng_.Release();
    GearPublishService<AvgPopupMng>(IID_AvgPopupMng, nullptr);
    return hr;
}

void AppClass::ProcessMessage(plat::Window& window, const plat::Message& message) {
    if (IGScPlayer* player = player_.Get()) {
        IGCDBNode* system = player->GetSystemConfig();
        IGCDBDataLong* active = system ? system->FindLong("win_dialog/active") : nullptr;
        IGCDBDataLong* id = system ? system->FindLong("win_dialog/hwnd") : nullptr;
        if (active && active->GetValue() != 0 && id && id->GetValue() != 0 &&
            AvgModelessDialogs::Route(id->GetValue(), message))
            return;
    }
    GearApp::ProcessMessage(window, message);
}

HRESULT AppClass::InitGame() {
    // 1. The scenario player.
    player_ = GearNewInstance<IGScPlayer>(CLSID_GearScenario);
    if (!player_.Get()) return E_FAIL;

    // 2. Pictures come from one data archive when there is one, else from their own.
    const std::string data = Config().Get("archive/data");
    const std::string pictures = data.empty() ? Config().Get("archive/pic") : data;
    // A place the settings leave empty is not mounted: "/parts/" would be the root's.
    if (IGStreamMng* streams = StreamMng(); streams && !pictures.empty()) {
        streams->SetMount("pic", pictures.c_str());
        streams->SetMount("parts", (pictures + "/parts/").c_str());
    }

    // 3. The screens' fonts and styles, gaiji pictures through "parts".
    SetupFontStyles();

    // 4. The save place; on the first start the player is asked.
    GearSpecialFolder* folders = GetSpecialFolder();
    std::string place = Config().Get("config/savedest");
    for (bool askedAgain = false;; askedAgain = true) {
        if (place.empty()) {
            auto question = screens_.saveFolder ? screens_.saveFolder() : nullptr;
            const std::string answer = question ? question->Ask() : std::string();
            if (answer.empty()) {
                const bool savedGames = folders && folders->IsWindows6OrLater();
                place = savedGames ? "<savedgame>" : "<mygame>";
            } else {
                place = answer;
            }
            Config().Set("config/savedest", place);
        }
        if (!folders) break;
        const int mode = place == "<mygame>"     ? GearSpecialFolder::kModeDocuments
                         : place == "<savedgame>" ? GearSpecialFolder::kModeSavedGames
                                                  : GearSpecialFolder::kModeCustom;
        folders->SetMode(mode, mode == GearSpecialFolder::kModeCustom ? place.c_str() : nullptr);
        // A place that cannot be made (a folder removed, a drive gone) is told and asked
        // again, once.
        if (!folders->GetPath("").empty()) break;
        // The player is shown the folder, not the setting's word for the default place.
        const std::string shown = plat::FromFileSystemPath(plat::ToFileSystemPath(folders->FolderOfMode(mode, place)));
        if (!askedAgain) {
            g_gearErrorMessage.Show(
                "%s",
                GearFormatString(GearSjis("セーブデータの保存先 %s を使えません。\n保存先を選び直してください。").c_str(),
                                 shown.c_str())
                    .c_str());
            place.clear();
            continue;
        }
        // Without a save folder the automatic and interrupted-game saves would be skipped and
        // the rest kept unseen in the game's own folder: that folder keeps all of them, as it
        // keeps the settings that cannot be kept elsewhere, and the player is told so. It is
        // promised only where files can be made: a read-only game folder keeps none.
        const std::string here = plat::GetCurrentFolder();
        folders->SetMode(GearSpecialFolder::kModeCustom, here.c_str());
        const bool kept = !folders->GetPath("").empty() && plat::ExamineFolder(here) == plat::FolderAccess::Writable;
        const std::string format =
            GearSjis(kept ? "セーブデータの保存先 %s を使えません。\nセーブデータはゲームのフォルダー %s に保存します。"
                          : "セーブデータの保存先 %s を使えません。\nゲームのフォルダーにも保存できないため、セーブデータは保存されません。");
        g_gearErrorMessage.Show(
            "%s", GearFormatString(format.c_str(), shown.c_str(),
                                   plat::FromFileSystemPath(plat::ToFileSystemPath(here)).c_str())
                      .c_str());
        break;
    }

    // 5. The window's icon.
    if (IGWindow* window = GetWindow())
        if (ref_ptr<IGBg> icon = LoadGamePicture(kIconPicture, true); icon.Get()) window->SetIcon(icon.Get());

    // 6, 7. The player's system tree.
    ref_ptr<IGCDBNode> system = GearNewInstance<IGCDBNode>(CLSID_GearCDBNode);
    if (!system.Get()) return E_FAIL;
    FillSystemConfig(system.Get(), folders ? folders->GetPath("gsave.dat") : std::string("gsave.dat"));
    for (const char* kind : {"scenario", "pic", "se", "voice", "music"}) {
        const std::string place = data.empty() ? Config().Get(std::string("archive/") + kind) : data;
        if (!place.empty()) system->CreateString((std::string("folder/") + kind).c_str())->SetValue(place.c_str());
        if (data.empty()) SayWhenMissing(place, kind);
    }
    SayWhenMissing(data, "data");
    if (!pictures.empty()) system->CreateString("folder/parts")->SetValue((pictures + "/parts/").c_str());

    // 8, 9. The player itself, then an empty game state.
    const HRESULT result = player_->Initialize(system.Get(), true);
    player_->Restart(nullptr);

    // 10. Add-on archives, each named by its own "alias" file.
    MountAddOnArchives(Config().Get("archive/add"));

    // 11. Without global save data no hero name was entered yet.
    {
        ref_ptr<GearSealStream> probe(new GearSealStream());
        const std::string path = system->FindString("global_savedata/filename")->GetValue();
        if (!probe->Open(path.c_str(), true)) {
            if (IGCDBNode* global = player_->GetGlobalNode()) {
                global->CreateString("namemod/last_enter/first")->SetValue("");
                global->CreateString("namemod/last_enter/last")->SetValue("");
            }
        }
    }

    // 12-14.
    LoadSystemSounds();
    if (player_->IsFlagDefined("%memory%")) player_->SetFlag("%memory%", 0);
    SetupMenubar();
    return result;
}

void AppClass::SayWhenMissing(const std::string& place, const char* key) {
    if (place.empty()) return;
    // Found as the lookups find it: data made where case did not count may differ in it.
    const plat::PathKind kind = GearDiskPathKind(place.c_str());
    if (kind == plat::PathKind::Folder) return;
    // A packed archive that opens as one, or a place inside one (no path on disk).
    if (IGStreamMng* streams = StreamMng()) {
        if (streams->Exists((place + "/").c_str()) == GEAR_FIND_ARCHIVE_FOLDER) return;
        const int found = streams->Exists(place.c_str());
        if (kind == plat::PathKind::Missing && ((found & GEAR_FIND_FILE) != 0 || found == GEAR_FIND_ARCHIVE_FOLDER)) return;
    }
    // Without a word the game would run without its pictures, sounds or story: a place
    // that is gone, or one that stands but is no folder or archive that can be read (a
    // FIFO, an empty or damaged file).
    const char* format = kind == plat::PathKind::Missing
                             ? "ゲームデータ %s が見つかりません。\n設定ファイル config.cfg の [archive] の %s を確かめてください。"
                             : "ゲームデータ %s を読み込めません。\n設定ファイル config.cfg の [archive] の %s を確かめてください。";
    const std::string text = GearFormatString(GearSjis(format).c_str(),
                                              plat::FromFileSystemPath(plat::ToFileSystemPath(place)).c_str(), key);
    g_gearErrorMessage.Show("%s", text.c_str());
}

void AppClass::MountAddOnArchives(const std::string& list) {
    IGStreamMng* streams = StreamMng();
    if (!streams || list.empty()) return;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (ref_ptr<IGStream> file = GearOpenStream((item + "/alias").c_str()); file.Get()) {
            std::string text(file->GetSize(), '\0');
            text.resize(file->Read(text.data(), static_cast<uint32_t>(text.size())));
            const std::string alias = GearTrimString(text);
            if (IsPlainAlias(alias)) streams->AddMount(alias.c_str(), item.c_str());
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

void AppClass::SetupFontStyles() { RegisterShellFontStyles(); }

void AppClass::LoadSystemSounds() {
    if (IGSeMng* se = GetSeMng()) {
        se->Load(0, "se/se_select01.wav", 1);
        se->Load(1, "se/se_confirm01.wav", 1);
    }
}

void AppClass::SetupMenubar() {
    IGWindow* window = GetWindow();
    if (!window || !window->GetHWND()) return;
    ref_ptr<AVGMenubar> bar(new AVGMenubar());
    ref_ptr<AVGMenubarMng> manager(new AVGMenubarMng());
    bar->AttachToWindow(window);
    window->SetMenubar(bar, manager.Get());
}

void AppClass::ShowBrandLogo() {
    if (auto title = screens_.title ? screens_.title() : nullptr) title->ShowBrandLogo();
}

AVG_TITLE_RESULT AppClass::RunTitle(AVG_TITLE_RESULT previous) {
    auto title = screens_.title ? screens_.title() : nullptr;
    return title ? title->Run(previous) : AVG_TITLE_EXIT;
}
