// The global save data: the whole global tree (variables, read marks, user settings) in
// one sealed file, taken back only when it was written for the same product, and joined
// on its way out with what another copy of the game wrote there meanwhile.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/scenario/sc_report.h"
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/sc_saves.h"
#include "engine/scenario/sc_tree.h"
#include "engine/stream/mem_stream.h"
#include "engine/stream/seal_stream.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_lock.h"

namespace {

// The count of endings stops there, as the game counts them.
constexpr int64_t kMaxExitCount = 9999;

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

// The bytes of the regular file at the path; none when none stands there or it cannot be read.
std::optional<std::vector<uint8_t>> ReadWhole(const std::string& path) {
    plat::File file;
    if (!file.Open(path, "rb")) return std::nullopt;
    const int64_t size = file.Size();
    // A sealed file's sizes are 32-bit.
    if (size < 0 || size > UINT32_MAX) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    return bytes;
}

// The tree sealed in the bytes; none when they are damaged.
ref_ptr<IGCDBNode> Unseal(const std::vector<uint8_t>& bytes) {
    ref_ptr<GearMemStream> in(new GearMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ref_ptr<GearSealStream> sealed(new GearSealStream());
    ref_ptr<IGCDBNode> tree = ScNewTree();
    if (!sealed->Load(in.Get())) return {};
    sealed->Seek(0);
    if (tree->Load(sealed.Get()) <= 0) return {};
    return tree;
}

// The Long and the node at a name of a node that may be missing.
IGCDBDataLong* LongIn(IGCDBNode* node, const char* name) { return node ? node->FindLong(name) : nullptr; }
IGCDBNode* NodeIn(IGCDBNode* node, const char* name) { return node ? node->FindNode(name) : nullptr; }

// Every Long under theirs (the file as it stands) that take accepts is set at the same
// path in ours. take also sees the value there in base (this copy's tree when it last read
// or wrote the file) and in old (the file's tree then); null where they had none.
template <class Take>
void TakeLongs(IGCDBNode* theirs, IGCDBNode* ours, IGCDBNode* base, IGCDBNode* old, const Take& take) {
    GearCDBCursor* cursor = theirs->BeginData();
    while (IGCDBData* data = theirs->NextData(cursor)) {
        if (data->GetType() != GEAR_CDB_TYPE_LONG) continue;
        const char* name = data->GetName();
        const int32_t value = static_cast<IGCDBDataLong*>(data)->GetValue();
        if (take(ours->FindLong(name), LongIn(base, name), LongIn(old, name), value))
            ours->CreateLong(name)->SetValue(value);
    }
    theirs->EndData(cursor);
    cursor = theirs->BeginChildren();
    while (IGCDBNode* child = theirs->NextChild(cursor)) {
        const char* name = child->GetName();
        TakeLongs(child, ours->CreateNode(name), NodeIn(base, name), NodeIn(old, name), take);
    }
    theirs->EndChildren(cursor);
}

// Takes the tree read from the file at the path over into global when it was written for
// the product of that name.
HRESULT TakeOver(const std::string& path, IGCDBNode* tree, const std::string& name, IGCDBNode* global) {
    if (!tree) {
        // A file that stands but cannot be read is replaced by the next save: its bytes
        // are kept beside it first, and the player is told.
        if (plat::PathExists(path))
            ReportStartAfresh("システムデータ %s が壊れていたため、初期の状態で始めます。", path, KeepCopy(path, ".damaged"));
        return E_FAIL;
    }
    if (ScSettingText(tree, "app/name") != name) {
        // Another product's (or version's) data is not taken over, and the next save would
        // replace it: kept beside it as a damaged file is.
        ReportStartAfresh("システムデータ %s は別の製品のものであるため、初期の状態で始めます。", path, KeepCopy(path, ".other"));
        return E_FAIL;
    }
    return global->CopyFrom(tree);
}

}  // namespace

void ScSaves::JoinGlobalOnDisk(const std::string& path, IGCDBNode* global) {
    const std::optional<std::vector<uint8_t>> bytes = ReadWhole(path);
    if (path == globalOnDisk_.path && bytes == globalOnDisk_.bytes) return;  // no one wrote it since
    ref_ptr<IGCDBNode> theirs = bytes ? Unseal(*bytes) : ref_ptr<IGCDBNode>();
    if (!theirs.Get() || ScSettingText(theirs.Get(), "app/name") != ScSettingText(system_.Peek(), "app/name")) return;
    // Only what the other copy wrote since counts: what stood in the file then, this copy
    // took over or started without on purpose.
    IGCDBNode* old = path == globalOnDisk_.path ? globalOnDisk_.tree.Get() : nullptr;
    IGCDBNode* base = globalOnDisk_.base.Get();
    // Marks that only ever grow: the line a label was read up to and the pictures seen.
    // Nothing in the game lowers them.
    const auto larger = [](IGCDBDataLong* ours, IGCDBDataLong*, IGCDBDataLong* then, int32_t value) {
        return (!then || then->GetValue() < value) && (!ours || ours->GetValue() < value);
    };
    for (const char* marks : {"labels", "cg"})
        if (IGCDBNode* node = theirs->FindNode(marks))
            TakeLongs(node, global->CreateNode(marks), nullptr, NodeIn(old, marks), larger);
    // The count of endings reached: the other copy's endings since are added to this copy's,
    // kept within the count's bound.
    if (IGCDBDataLong* endings = theirs->FindLong("exitcount")) {
        IGCDBDataLong* then = LongIn(old, "exitcount");
        const int64_t added = int64_t{endings->GetValue()} - (then ? then->GetValue() : 0);
        if (added > 0) {
            IGCDBDataLong* ours = global->FindLong("exitcount");
            const int64_t joined = (ours ? ours->GetValue() : 0) + added;
            global->CreateLong("exitcount")->SetValue(static_cast<int32_t>(std::min<int64_t>(joined, kMaxExitCount)));
        }
    }
    // The scenario's global variables may go either way: a value the other copy changed is
    // taken where this copy left the variable as it was (an ending's flag, say).
    const auto untouched = [](IGCDBDataLong* ours, IGCDBDataLong* was, IGCDBDataLong* then, int32_t value) {
        return (!then || then->GetValue() != value) && (ours ? was && was->GetValue() == ours->GetValue() : !was);
    };
    if (IGCDBNode* flags = theirs->FindNode("flags"))
        TakeLongs(flags, global->CreateNode("flags"), NodeIn(base, "flags"), NodeIn(old, "flags"), untouched);
}

void ScSaves::PassOverGlobal() {
    globalOnDisk_.path = ScSettingText(system_.Peek(), "global_savedata/filename");
    globalOnDisk_.bytes = globalOnDisk_.path.empty() ? std::nullopt : ReadWhole(globalOnDisk_.path);
    globalOnDisk_.tree = globalOnDisk_.bytes ? Unseal(*globalOnDisk_.bytes) : ref_ptr<IGCDBNode>();
}

void ScSaves::KeepGlobalBase(IGCDBNode* global) {
    globalOnDisk_.base = ScNewTree();
    if (global) globalOnDisk_.base->CopyFrom(global);
}

HRESULT ScSaves::SaveGlobal(IGCDBNode* global) {
    const std::string path = ScSettingText(system_.Peek(), "global_savedata/filename");
    if (path.empty() || !global) return S_OK;
    // Another copy's read, join and write come before or after this one's, never between.
    plat::FolderLock lock(path);
    JoinGlobalOnDisk(path, global);
    ref_ptr<GearSealStream> sealed(new GearSealStream());
    sealed->Seek(0);
    std::vector<uint8_t> bytes;
    if (global->Save(sealed.Get()) > 0) bytes = sealed->Seal();
    // Written beside the old file and renamed over it. A save folder that has gone (a drive
    // taken out) is not made again: the data would land where the player never looks.
    const bool saved = !bytes.empty() && plat::SaveFileAtomically(path, bytes.data(), bytes.size());
    if (saved) {
        globalOnDisk_.path = path;
        globalOnDisk_.bytes = std::move(bytes);
        KeepGlobalBase(global);
        globalOnDisk_.tree = globalOnDisk_.base;
    }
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
    // What stands there now is what this copy started from, taken over or not.
    PassOverGlobal();
    const HRESULT result = TakeOver(path, globalOnDisk_.tree.Get(), ScSettingText(system_.Peek(), "app/name"), global);
    KeepGlobalBase(global);
    return result;
}
