// Automatic saves: files named by their kind and the local time, of which only the
// newest few of each kind are kept (the abort save of a game left running is one kind).
#include <algorithm>

#include "engine/base/format_string.h"
#include "engine/scenario/sc_report.h"
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/sc_saves.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/wall_clock.h"

HRESULT ScSaves::SaveHistory(const char* kind, IGScDirector* director, IGCDBNode* local) {
    if (saveFolder_.empty()) return E_FAIL;
    const std::string k = kind ? kind : "";
    const char* prefix = k == "autosave" ? "auto" : k == "abort" ? "abort" : "etc";
    IGCDBDataLong* limitValue =
        system_ ? system_.Peek()->FindLong(GearFormatString("savedata/history/%s", k.c_str()).c_str()) : nullptr;
    const int32_t limit = limitValue ? limitValue->GetValue() : 0;

    HRESULT result = E_FAIL;
    if (limit >= 1) {
        const plat::LocalTime t = plat::CurrentWallClock().Local();
        bool freeName = false;
        for (int counter = 0; counter <= 9; ++counter) {
            const std::string name = GearFormatString("%s%04d%02d%02d%02d%02d%02d%d.sav", prefix, t.year, t.month,
                                                      t.day, t.hour, t.minute, t.second, counter);
            const std::string path = saveFolder_ + name;
            if (plat::PathExists(path)) continue;
            freeName = true;
            std::vector<uint8_t> bytes;
            if (FAILED(BuildSaveFile(k.c_str(), &bytes, director))) break;
            if (!plat::SaveFileAtomically(path, bytes.data(), bytes.size())) {
                // The player leaving a game, or passing a menu, believes it kept: a save that
                // could not be written says so (a failing autosave once, until one succeeds).
                if (k != "autosave" || !autosaveFailing_) {
                    static const std::string failed = GearSjis("セーブデータ %s を保存できませんでした。");
                    ScReportError(failed.c_str(), ScShownPath(path).c_str());
                }
                if (k == "autosave") autosaveFailing_ = true;
                break;
            }
            if (k == "autosave") autosaveFailing_ = false;
            if (k == "autosave" && local) local->CreateString("game/lastautosave/filename")->SetValue(name.c_str());
            result = S_OK;
            break;
        }
        // Every name of this second is taken: nothing was written, so nothing is removed either.
        if (!freeName) return E_FAIL;
    }

    // Only files whose header names this kind are counted, so nothing else is ever removed.
    std::vector<std::string> paths;
    SetSaveFilter(k.c_str());
    ScSaveFindData found;
    while (FindNextSave(&found)) paths.emplace_back(found.path);
    EndFindSave();
    std::sort(paths.begin(), paths.end());
    const size_t keep = limit > 0 ? static_cast<size_t>(limit) : 0;
    for (size_t i = 0; i + keep < paths.size(); ++i) plat::RemoveFile(paths[i]);
    return result;
}
