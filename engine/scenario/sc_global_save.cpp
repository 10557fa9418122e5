// The global save data: the whole global tree (variables, read marks, user settings) in
// one sealed file, taken back only when it was written for the same product, and joined
// on its way out with what another copy of the game wrote there meanwhile.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// Moves the file that was read at the path, which cannot be taken over, to a name beside
// it before the next save replaces it; "" when it could not be moved. Only that file is
// moved (not a FIFO or device, nor a file another copy put there since), and its bytes are
// never copied: a huge sparse file would fill the disk. Whatever stands at a name (an
// older one, a link that leads nowhere) is never replaced: the next name is tried.
std::string SetAside(const std::string& path, const std::string& suffix,
                     const std::optional<plat::FileVersion>& read) {
    plat::FileIdentity standing;
    if (!read || plat::GetPathKind(path, &standing) != plat::PathKind::Other || !(standing == read->identity))
        return {};
    for (int n = 1; n <= 99; ++n) {
        const std::string aside = path + suffix + (n == 1 ? std::string() : std::to_string(n));
        if (plat::MoveToNewName(path, aside)) return aside;
        if (!plat::NameTaken(aside)) return {};
    }
    return {};
}

// The player is told why the file was not taken over (in a text of the system's with one
// %s for the file) and where the old bytes were kept.
void ReportSetAside(const char* whyUtf8, const std::string& path, const std::string& aside) {
    const std::string text = GearSjis(whyUtf8) + "\n" +
                             GearSjis(aside.empty() ? "元のファイルの写しを残せませんでした。" : "元のファイルは %s に残しました。");
    const std::string shown = ScShownPath(path);
    if (aside.empty()) ScReportError(text.c_str(), shown.c_str());
    else ScReportError(text.c_str(), shown.c_str(), ScShownPath(aside).c_str());
}

// A look at the regular file at a path: which file in which state (none when none stands
// there), whether known says it is one already seen, and its bytes, unless it is that one,
// larger than any global file, or cannot be read.
struct FileLook {
    std::optional<plat::FileVersion> version;
    bool known = false;
    std::optional<std::vector<uint8_t>> bytes;
};
template <class Known>
FileLook LookAt(const std::string& path, uint32_t bound, const Known& known) {
    FileLook look;
    plat::File file;
    plat::FileVersion version;
    if (!file.Open(path, "rb") || !file.Version(&version)) return look;
    look.version = version;
    look.known = known(version);
    if (look.known || version.size > bound) return look;
    std::vector<uint8_t> bytes(static_cast<size_t>(version.size));
    if (file.Read(bytes.data(), bytes.size()) == bytes.size()) look.bytes = std::move(bytes);
    return look;
}

size_t HashOf(const uint8_t* bytes, size_t size) {
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes), size));
}
size_t HashOf(const std::vector<uint8_t>& bytes) { return HashOf(bytes.data(), bytes.size()); }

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
// path in ours. take also sees its name, and the value there in base (this copy's tree
// when it last read or wrote the file) and in old (the file's tree then); null where they
// had none.
template <class Take>
void TakeLongs(IGCDBNode* theirs, IGCDBNode* ours, IGCDBNode* base, IGCDBNode* old, const Take& take) {
    GearCDBCursor* cursor = theirs->BeginData();
    while (IGCDBData* data = theirs->NextData(cursor)) {
        if (data->GetType() != GEAR_CDB_TYPE_LONG) continue;
        const char* name = data->GetName();
        const int32_t value = static_cast<IGCDBDataLong*>(data)->GetValue();
        if (take(std::string_view(name), ours->FindLong(name), LongIn(base, name), LongIn(old, name), value))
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

// The interpreter's own variables ("%memory%", "%debug%"): they say what this copy is
// doing, never what the player earned.
bool InterpreterOwn(std::string_view name) { return name.size() >= 2 && name.front() == '%' && name.back() == '%'; }

}  // namespace

void ScSaves::JoinGlobalOnDisk(const std::string& path, IGCDBNode* global) {
    const bool samePath = path == globalOnDisk_.path;
    // Read only when it may have changed since this copy last read or wrote it.
    const FileLook look = LookAt(path, globalFileMax_, [&](const plat::FileVersion& now) {
        const std::optional<plat::FileVersion>& then = globalOnDisk_.version;
        return samePath && then && then->settled && then->SameFileAs(now);
    });
    if (look.known || !look.version) return;
    if (look.bytes && samePath && globalOnDisk_.hash == HashOf(*look.bytes)) {
        globalOnDisk_.version = look.version;  // no one wrote it since
        return;
    }
    ref_ptr<IGCDBNode> theirs = look.bytes ? Unseal(*look.bytes) : ref_ptr<IGCDBNode>();
    if (!theirs.Get()) {
        // Damaged, or another program's, since this copy last looked: moved aside before
        // this save replaces it, as the start does with a file it finds so.
        ReportSetAside("システムデータ %s が壊れていたため、このゲームの記録で置き換えます。", path,
                       SetAside(path, ".damaged", look.version));
        return;
    }
    if (ScSettingText(theirs.Get(), "app/name") != ScSettingText(system_.Peek(), "app/name")) {
        ReportSetAside("システムデータ %s は別の製品のものであるため、このゲームの記録で置き換えます。", path,
                       SetAside(path, ".other", look.version));
        return;
    }
    // Only what the other copy wrote since counts: what stood in the file then, this copy
    // took over or started without on purpose.
    IGCDBNode* old = samePath ? globalOnDisk_.tree.Get() : nullptr;
    IGCDBNode* base = globalOnDisk_.base.Get();
    // Marks that only ever grow: the line a label was read up to and the pictures seen.
    // Nothing in the game lowers them.
    const auto larger = [](std::string_view, IGCDBDataLong* ours, IGCDBDataLong*, IGCDBDataLong* then, int32_t value) {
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
    // taken where this copy left the variable as it was (an ending's flag, say). The
    // interpreter's own are this copy's: a replay there must not make this game one.
    const auto untouched = [](std::string_view name, IGCDBDataLong* ours, IGCDBDataLong* was, IGCDBDataLong* then,
                              int32_t value) {
        return !InterpreterOwn(name) && (!then || then->GetValue() != value) &&
               (ours ? was && was->GetValue() == ours->GetValue() : !was);
    };
    if (IGCDBNode* flags = theirs->FindNode("flags"))
        TakeLongs(flags, global->CreateNode("flags"), NodeIn(base, "flags"), NodeIn(old, "flags"), untouched);
}

std::optional<plat::FileVersion> ScSaves::RememberGlobal(const std::string& path) {
    FileLook look =
        path.empty() ? FileLook() : LookAt(path, globalFileMax_, [](const plat::FileVersion&) { return false; });
    globalOnDisk_.path = path;
    globalOnDisk_.version = look.version;
    globalOnDisk_.hash = look.bytes ? std::optional(HashOf(*look.bytes)) : std::nullopt;
    globalOnDisk_.tree = look.bytes ? Unseal(*look.bytes) : ref_ptr<IGCDBNode>();
    return look.version;
}

void ScSaves::PassOverGlobal() { RememberGlobal(ScSettingText(system_.Peek(), "global_savedata/filename")); }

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
    // Written beside the old file and renamed over it; never a file the next start would
    // refuse. A save folder that has gone (a drive taken out) is not made again: the data
    // would land where the player never looks.
    const bool saved = !bytes.empty() && bytes.size() <= globalFileMax_ &&
                       plat::SaveFileAtomically(path, bytes.data(), bytes.size());
    if (saved) {
        // Still under the lock: the file standing is the one written.
        plat::File written;
        plat::FileVersion version;
        globalOnDisk_.path = path;
        globalOnDisk_.version = written.Open(path, "rb") && written.Version(&version)
                                    ? std::optional(version) : std::nullopt;
        globalOnDisk_.hash = HashOf(bytes.data(), bytes.size());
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
    // A file set aside is the one read here, never one another copy writes meanwhile.
    plat::FolderLock lock(path);
    // What stands there now is what this copy started from, taken over or not.
    const std::optional<plat::FileVersion> read = RememberGlobal(path);
    IGCDBNode* tree = globalOnDisk_.tree.Get();
    HRESULT result = E_FAIL;
    if (!tree) {
        // A file that stands but cannot be read (damaged, or larger than any global file)
        // is replaced by the next save: it is moved aside first, and the player is told.
        if (plat::PathExists(path))
            ReportSetAside("システムデータ %s が壊れていたため、初期の状態で始めます。", path,
                           SetAside(path, ".damaged", read));
    } else if (ScSettingText(tree, "app/name") != ScSettingText(system_.Peek(), "app/name")) {
        // Another product's (or version's) data is not taken over, and the next save would
        // replace it: moved aside as a damaged file is.
        ReportSetAside("システムデータ %s は別の製品のものであるため、初期の状態で始めます。", path,
                       SetAside(path, ".other", read));
    } else {
        result = global->CopyFrom(tree);
    }
    KeepGlobalBase(global);
    return result;
}
