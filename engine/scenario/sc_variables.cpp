// Variables: "flags/<name>" Longs in the local tree (one play-through, saved with it)
// and the global tree (every play-through); the local defaults start a new game.
#include <cstdlib>

#include "engine/scenario/scenario.h"

namespace {

std::string FlagPath(const char* name) { return std::string("flags/") + (name ? name : ""); }

bool HasLong(IGCDBNode* tree, const std::string& path) { return tree && tree->FindLong(path.c_str()); }

}  // namespace

void GearScenario::InitGlobalTree() {
    global_ = NewTree();
    DefineFlag("%memory%", false, 0, true);
    if (IGCDBNode* app = system_.Get() ? system_->FindNode("app") : nullptr)
        if (IGCDBNode* copy = global_->CreateNode("app")) copy->CopyFrom(app);
    MakeDefaultConfig();
    if (IGCDBNode* settings = GetUserConfig()) settings->CopyFrom(configDefaults_.Get());
    IGCDBDataLong* fresh = system_.Get() ? system_->FindLong("global_savedata/init") : nullptr;
    if (!fresh || fresh->GetValue() == 0) LoadGlobal();
    if (IGCDBNode* defaults = tables_.Tree() ? tables_.Tree()->FindNode("/variable/global") : nullptr) {
        GearCDBCursor* cursor = defaults->BeginData();
        while (IGCDBData* value = defaults->NextData(cursor))
            if (value->GetType() == GEAR_CDB_TYPE_LONG)
                DefineFlag(value->GetName(), false, static_cast<IGCDBDataLong*>(value)->GetValue(), false);
        defaults->EndData(cursor);
    }
}

void GearScenario::InitLocalTrees() {
    localDefaults_ = NewTree();
    local_ = NewTree();
    DefineFlag("%cmp_flag%", true, 0, true);
    DefineFlag("%jump%", true, 0, true);
    if (IGCDBNode* defaults = tables_.Tree() ? tables_.Tree()->FindNode("/variable/local") : nullptr) {
        GearCDBCursor* cursor = defaults->BeginData();
        while (IGCDBData* value = defaults->NextData(cursor))
            if (value->GetType() == GEAR_CDB_TYPE_LONG)
                DefineFlag(value->GetName(), true, static_cast<IGCDBDataLong*>(value)->GetValue(), true);
        defaults->EndData(cursor);
    }
}

HRESULT GearScenario::ResetLocals() {
    if (!local_.Get() || !localDefaults_.Get()) return E_FAIL;
    return local_->CopyFrom(localDefaults_.Get());
}

bool GearScenario::DefineFlag(const char* name, bool local, int32_t value, bool overwrite) {
    const std::string path = FlagPath(name);
    IGCDBNode* tree = local ? local_.Get() : global_.Get();
    if (tree && (!HasLong(tree, path) || overwrite))
        if (IGCDBDataLong* item = tree->CreateLong(path.c_str())) item->SetValue(value);
    if (local && localDefaults_.Get())
        if (IGCDBDataLong* item = localDefaults_->CreateLong(path.c_str())) item->SetValue(value);
    return true;
}

bool GearScenario::IsFlagDefined(const char* name) {
    const std::string path = FlagPath(name);
    return HasLong(local_.Get(), path) || HasLong(global_.Get(), path);
}

IGCDBNode* GearScenario::FlagTree(const char* name) {
    const std::string path = FlagPath(name);
    IGCDBNode* first = local_.Get();
    IGCDBNode* second = global_.Get();
    if (name && name[0] == '$') std::swap(first, second);
    if (HasLong(first, path)) return first;
    if (HasLong(second, path)) return second;
    return nullptr;
}

int32_t GearScenario::GetFlag(const char* name) {
    if (IGCDBNode* tree = FlagTree(name)) return tree->FindLong(FlagPath(name).c_str())->GetValue();
    static const std::string format = GearSjis("定義されていない変数が参照されました(%s)");
    TraceFormat(format.c_str(), name ? name : "");
    return 0;
}

HRESULT GearScenario::SetFlag(const char* name, int32_t value) {
    if (IGCDBNode* tree = FlagTree(name)) return tree->FindLong(FlagPath(name).c_str())->SetValue(value);
    static const std::string format = GearSjis("定義されていない変数が参照されました(%s)");
    ReportError(format.c_str(), name ? name : "");
    return E_FAIL;
}

int32_t GearScenario::GetValue(const char* text) {
    if (IsFlagDefined(text)) return GetFlag(text);
    return static_cast<int32_t>(std::atol(text ? text : ""));
}

int32_t GearScenario::EvalOperand(const char* text) {
    const char c = text ? text[0] : '\0';
    if (c == '+' || c == '-' || (c >= '0' && c <= '9')) return static_cast<int32_t>(std::atol(text));
    return GetFlag(text);
}
