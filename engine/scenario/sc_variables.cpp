// Variables: "flags/<name>" Longs in the local tree (one play-through, saved with it)
// and the global tree (every play-through); the local defaults start a new game.
#include "engine/scenario/sc_variables.h"

#include <cstdlib>
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/scenario/sc_report.h"
#include "engine/scenario/sc_tree.h"

namespace {

// A null name gives the bare "flags/" prefix, so callers may pass null without checking it first.
std::string FlagPath(const char* name) { return std::string("flags/") + (name ? name : ""); }

// A null tree counts as not holding the value, so lookups may probe a tree not yet made.
bool HasLong(IGCDBNode* tree, const std::string& path) { return tree && tree->FindLong(path.c_str()); }

}  // namespace

void ScVariables::InitGlobalTree() {
    global_ = ScNewTree();
    // Defined with local false, so neither the local tree nor the local defaults receive it;
    // overwrite true replaces a value already there.
    DefineFlag("%memory%", false, 0, true);
}

void ScVariables::InitLocalTrees(IGCDBNode* tables) {
    // Both local trees must exist before DefineFlag, which writes each local definition into both.
    localDefaults_ = ScNewTree();
    local_ = ScNewTree();
    DefineFlag("%cmp_flag%", true, 0, true);
    DefineFlag("%jump%", true, 0, true);
    DefineTableDefaults(tables, true);
}

void ScVariables::DefineTableDefaults(IGCDBNode* tables, bool local) {
    const char* kind = local ? "/variable/local" : "/variable/global";
    if (IGCDBNode* defaults = tables ? tables->FindNode(kind) : nullptr) {
        GearCDBCursor* cursor = defaults->BeginData();
        // Only Long entries become flags; entries of other types are passed over silently.
        while (IGCDBData* value = defaults->NextData(cursor))
            if (value->GetType() == GEAR_CDB_TYPE_LONG)
                DefineFlag(value->GetName(), local, static_cast<IGCDBDataLong*>(value)->GetValue(), local);
        defaults->EndData(cursor);
    }
}

// The local defaults stay as they were, so ResetLocals can later copy them into this empty tree.
void ScVariables::NewLocalTree() { local_ = ScNewTree(); }

void ScVariables::Release() {
    global_.Release();
    localDefaults_.Release();
    local_.Release();
}

HRESULT ScVariables::ResetLocals() {
    if (!local_.Get() || !localDefaults_.Get()) return E_FAIL;
    return local_->CopyFrom(localDefaults_.Get());
}

bool ScVariables::DefineFlag(const char* name, bool local, int32_t value, bool overwrite) {
    const std::string path = FlagPath(name);
    IGCDBNode* tree = local ? local_.Get() : global_.Get();
    // overwrite guards only the live tree; for a local flag, the defaults always take the value.
    if (tree && (!HasLong(tree, path) || overwrite))
        if (IGCDBDataLong* item = tree->CreateLong(path.c_str())) item->SetValue(value);
    if (local && localDefaults_.Get())
        if (IGCDBDataLong* item = localDefaults_->CreateLong(path.c_str())) item->SetValue(value);
    return true;
}

bool ScVariables::IsFlagDefined(const char* name) const {
    const std::string path = FlagPath(name);
    return HasLong(local_.Peek(), path) || HasLong(global_.Peek(), path);
}

IGCDBNode* ScVariables::FlagTree(const char* name) const {
    const std::string path = FlagPath(name);
    IGCDBNode* first = local_.Peek();
    IGCDBNode* second = global_.Peek();
    // A '$' name searches global before local: "$x" defined in both trees resolves to the global
    // one, "x" to the local one.
    if (name && name[0] == '$') std::swap(first, second);
    if (HasLong(first, path)) return first;
    if (HasLong(second, path)) return second;
    return nullptr;
}

int32_t ScVariables::GetFlag(const char* name) {
    // FindLong cannot answer null here, since FlagTree just checked HasLong on the same path.
    if (IGCDBNode* tree = FlagTree(name)) return tree->FindLong(FlagPath(name).c_str())->GetValue();
    static const std::string format = GearSjis("定義されていない変数が参照されました(%s)");
    if (trace_) trace_(GearFormatString(format.c_str(), name ? name : "").c_str());
    return 0;
}

HRESULT ScVariables::SetFlag(const char* name, int32_t value) {
    if (IGCDBNode* tree = FlagTree(name)) return tree->FindLong(FlagPath(name).c_str())->SetValue(value);
    static const std::string format = GearSjis("定義されていない変数が参照されました(%s)");
    ScReportError(format.c_str(), name ? name : "");
    return E_FAIL;
}

int32_t ScVariables::GetValue(const char* text) {
    if (IsFlagDefined(text)) return GetFlag(text);
    // A defined variable wins even over numeric text; otherwise "12" gives 12 and "abc" gives 0
    // through atol.
    return static_cast<int32_t>(std::atol(text ? text : ""));
}

int32_t ScVariables::EvalOperand(const char* text) {
    const char c = text ? text[0] : '\0';
    // Numeric text never consults the variables: "-3" gives -3 even if a flag by that name exists.
    if (c == '+' || c == '-' || (c >= '0' && c <= '9')) return static_cast<int32_t>(std::atol(text));
    return GetFlag(text);
}
