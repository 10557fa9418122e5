// The global save data: the whole global tree (variables, read marks, user settings) in
// one sealed file, taken back only when it was written for the same product.
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/scenario/sc_report.h"
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/sc_saves.h"
#include "engine/scenario/sc_tree.h"
#include "engine/stream/seal_stream.h"
#include "platform/file_system.h"

namespace {

// A file beside the one that cannot be taken over that holds its bytes, before the next
// save replaces it; "" when no copy could be made. An older copy, or anything else standing
// at a name (a link that leads nowhere too), is never overwritten: the next name is tried.
std::string KeepCopy(const std::string& path, const std::string& suffix) {
    if (!plat::IsFile(path)) return {};  // a FIFO or device there is never read
    for (int n = 1; n <= 99; ++n) {
        const std::string copy = path + suffix + (n == 1 ? std::string() : std::to_string(n));
        if (plat::NameTaken(copy)) continue;
        return plat::CopyToNewFile(path, copy) ? copy : std::string();
    }
    return {};
}

// The player is told that the game starts afresh (why, in a text of the system's with
// one %s for the file) and where the old bytes were kept.
void ReportStartAfresh(const char* whyUtf8, const std::string& path, const std::string& copy) {
    const std::string text = GearSjis(whyUtf8) + "\n" +
                             GearSjis(copy.empty() ? "元のファイルの写しを残せませんでした。" : "元のファイルは %s に残しました。");
    const std::string shown = ScShownPath(path);
    if (copy.empty()) ScReportError(text.c_str(), shown.c_str());
    else ScReportError(text.c_str(), shown.c_str(), ScShownPath(copy).c_str());
}

}  // namespace

HRESULT ScSaves::SaveGlobal(IGCDBNode* global) {
    const std::string path = ScSettingText(system_.Peek(), "global_savedata/filename");
    if (path.empty() || !global) return S_OK;
    ref_ptr<GearSealStream> sealed(new GearSealStream());
    sealed->Seek(0);
    // Written beside the old file and renamed over it. A save folder that has gone (a drive
    // taken out) is not made again: the data would land where the player never looks.
    const bool saved = global->Save(sealed.Get()) > 0 && sealed->SaveFile(path.c_str()) > 0;
    // Settings, read marks and endings would be lost without a word: the player is told,
    // once until a save succeeds again, not at every one of the many saves.
    if (!saved && !globalSaveFailing_) {
        static const std::string format =
            GearSjis("システムデータ %s を保存できませんでした。\n設定・既読・エンディングの記録は保存されていません。");
        ScReportError(format.c_str(), ScShownPath(path).c_str());
    }
    globalSaveFailing_ = !saved;
    return saved ? S_OK : E_FAIL;
}

HRESULT ScSaves::LoadGlobal(IGCDBNode* global) {
    const std::string path = ScSettingText(system_.Peek(), "global_savedata/filename");
    if (path.empty() || !global) return E_FAIL;
    ref_ptr<GearSealStream> sealed(new GearSealStream());
    ref_ptr<IGCDBNode> tree = ScNewTree();
    const bool read = sealed->Open(path.c_str(), true) && (sealed->Seek(0), tree->Load(sealed.Get()) > 0);
    if (!read) {
        // A file that stands but cannot be read is replaced by the next save: its bytes
        // are kept beside it first, and the player is told.
        if (plat::PathExists(path))
            ReportStartAfresh("システムデータ %s が壊れていたため、初期の状態で始めます。", path, KeepCopy(path, ".damaged"));
        return E_FAIL;
    }
    const std::string name = ScSettingText(system_.Peek(), "app/name");
    if (ScSettingText(tree.Get(), "app/name") != name) {
        // Another product's (or version's) data is not taken over, and the next save would
        // replace it: kept beside it as a damaged file is.
        ReportStartAfresh("システムデータ %s は別の製品のものであるため、初期の状態で始めます。", path, KeepCopy(path, ".other"));
        return E_FAIL;
    }
    return global->CopyFrom(tree.Get());
}
