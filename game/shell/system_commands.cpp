#include "game/shell/system_commands.h"

#include <climits>

#include "engine/archive/i_stream_mng.h"
#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "game/shell/app_class.h"
#include "game/shell/common_windows.h"
#include "game/shell/popup_notices.h"
#include "platform/file_system.h"

namespace {

bool AskQuestion(const std::string& question) { return AvgCommonYesNo::Ask(question.c_str(), 0, 100000, nullptr); }

std::string Sjis(const char* utf8) { return GearSjis(utf8); }

// Formats one of the system's texts (UTF-8) with the slot number.
std::string SlotText(const char* utf8, int slot) { return GearFormatString(GearSjis(utf8).c_str(), slot); }

// A save file named by a request's parameter, which a scenario row can post too: only
// one inside the save folder, reached through the data-path entry, is opened at all.
ref_ptr<IGStream> OpenInSaveFolder(const std::string& path) {
    const std::string folder = AvgSaveFolderPath("");
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return {};
    return GearOpenDataStream(path.substr(folder.size()).c_str(), folder.c_str());
}

// A load ends the running game first: a save that cannot be read, or whose labels or
// lines the scenario no longer has, would end it for nothing, so it is checked before
// and refused with the load failure's message.
bool LoadableSave(IGStream* stream, IGScPlayer* player) {
    const bool readable = SUCCEEDED(player->CanLoadGame(stream));
    stream->Seek(0);
    if (!readable) AvgShowLoadFailure();
    return readable;
}

// Hands the file to the player as the game to load when the answer is yes.
GEAR_SC_SEQ_RESULT OfferLoad(const std::string& path, const std::string& question, IGScPlayer* player) {
    ref_ptr<IGStream> stream = OpenInSaveFolder(path);
    GEAR_SC_SEQ_RESULT result = GEAR_SC_SEQ_DONE;
    if (stream.Get() && AskQuestion(question) && LoadableSave(stream.Get(), player)) {
        player->SetLoadStream(stream.Get());
        result = GEAR_SC_SEQ_END;
    }
    player->ClearPendingRequest();
    return result;
}

}  // namespace

int QuickSaveSlot(const char* param) {
    int slot = 0;
    for (const char* p = param ? param : ""; *p >= '0' && *p <= '9'; ++p)
        slot = slot > (INT_MAX - 9) / 10 ? INT_MAX : slot * 10 + (*p - '0');
    return slot == 0 ? 1 : slot;
}

std::string QuickSavePath(int slot) { return AvgSaveFolderPath(GearFormatString("qsave%02d.sav", slot)); }

std::string AvgSaveFolderPath(const std::string& name) {
    AppClass* app = GetAppClass();
    GearSpecialFolder* folders = app ? app->GetSpecialFolder() : nullptr;
    return folders ? folders->GetPath(name.c_str()) : name;
}

void AvgShowLoadFailure() {
    AvgCommonMsgBox::Show(Sjis("ロードに失敗しました。\nファイルが壊れている可能性があります").c_str(), 0, 3000, 300);
}

void AvgShowConfig(const char* page) {
    AppClass* app = GetAppClass();
    if (!app || !app->Screens().config) return;
    if (auto sheet = app->Screens().config()) sheet->Show(page);
}

GEAR_SC_SEQ_RESULT AvgOnRequestSave(const char*, const char*, IGScPlayer* player) {
    AppClass* app = GetAppClass();
    if (app && app->Screens().saveLoad)
        if (auto screen = app->Screens().saveLoad()) {
            screen->SetSelectedPath("");
            screen->Run(0);
        }
    player->ClearPendingRequest();
    return GEAR_SC_SEQ_DONE;
}

GEAR_SC_SEQ_RESULT AvgOnRequestLoad(const char*, const char*, IGScPlayer* player) {
    bool closed = true;
    std::string path;
    AppClass* app = GetAppClass();
    if (app && app->Screens().saveLoad)
        if (auto screen = app->Screens().saveLoad()) {
            screen->SetSelectedPath("");
            closed = screen->Run(1);
            path = screen->GetSelectedPath();
        }
    // A chosen file that cannot be opened hands none, which forgets any game to load.
    ref_ptr<IGStream> chosen = path.empty() ? ref_ptr<IGStream>() : GearOpenStream(path.c_str());
    if (chosen.Get() && !LoadableSave(chosen.Get(), player)) {
        closed = true;
    } else if (!path.empty()) {
        player->SetLoadStream(chosen.Get());
    }
    player->ClearPendingRequest();
    return closed ? GEAR_SC_SEQ_DONE : GEAR_SC_SEQ_END;
}

GEAR_SC_SEQ_RESULT AvgOnRequestConfig(const char*, const char*, IGScPlayer* player) {
    AvgShowConfig(nullptr);
    player->ClearPendingRequest();
    return GEAR_SC_SEQ_DONE;
}

GEAR_SC_SEQ_RESULT AvgOnRequestVolume(const char*, const char*, IGScPlayer* player) {
    AvgShowConfig("sound");
    player->ClearPendingRequest();
    return GEAR_SC_SEQ_DONE;
}

// The player always hands a text, so the run ends at once; the callers ask first.
GEAR_SC_SEQ_RESULT AvgOnRequestReturn(const char*, const char*, IGScPlayer*) { return GEAR_SC_SEQ_END; }

GEAR_SC_SEQ_RESULT AvgOnRequestQSave(const char*, const char* param, IGScPlayer* player) {
    const int slot = QuickSaveSlot(param);
    const std::string path = QuickSavePath(slot);
    if (plat::IsFile(path) &&
        !AskQuestion(SlotText("クイックセーブデータ%2d番に上書きセーブします。よろしいですか？", slot)))
        return GEAR_SC_SEQ_DONE;
    const HRESULT saved = player->SaveGame(path.c_str(), nullptr);
    player->ClearPendingRequest();
    // A failed save says so: the player must not believe the game is kept.
    AvgPopupMng::PostNotice(SUCCEEDED(saved) ? SlotText("クイックセーブデータ%2d番にセーブしました。", slot)
                                             : SlotText("クイックセーブデータ%2d番へのセーブに失敗しました。", slot),
                            3000, 300);
    return GEAR_SC_SEQ_DONE;
}

GEAR_SC_SEQ_RESULT AvgOnRequestQLoad(const char*, const char* param, IGScPlayer* player) {
    const int slot = QuickSaveSlot(param);
    return OfferLoad(QuickSavePath(slot), SlotText("クイックセーブデータ%2d番をロードします。よろしいですか？", slot),
                     player);
}

GEAR_SC_SEQ_RESULT AvgOnRequestQLoadEx(const char*, const char* param, IGScPlayer* player) {
    return OfferLoad(param ? param : "", Sjis("クイックロードします。よろしいですか？"), player);
}

void RegisterSystemCommands(IGScPlayer* player) {
    if (!player) return;
    using Fn = GEAR_SC_SEQ_RESULT (*)(const char*, const char*, IGScPlayer*);
    const struct {
        const char* name;
        Fn fn;
    } requests[] = {
        {"save", AvgOnRequestSave},     {"load", AvgOnRequestLoad},       {"config", AvgOnRequestConfig},
        {"volume", AvgOnRequestVolume}, {"return", AvgOnRequestReturn},   {"qsave", AvgOnRequestQSave},
        {"qload", AvgOnRequestQLoad},   {"qloadex", AvgOnRequestQLoadEx},
    };
    for (const auto& request : requests) {
        ref_ptr<IGScRequestCallback> callback(new GearScRequestCallback(request.fn));
        player->RegisterRequest(request.name, callback.Get());
    }
}
