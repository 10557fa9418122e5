// Scenario variables: "flags/<name>" Longs in the local tree (one play-through, saved
// with it) and the global tree (every play-through, saved in the global save data); the
// local defaults are what a new game starts from. A name beginning with '$' is looked
// up in the global tree first, any other in the local tree first. The local tree also
// holds the macro arguments and the game layer's keys, the global tree the user
// settings and the read marks. The player holds one; main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"

class ScVariables {
public:
    // Where a read of an undefined variable is said (the player's trace, which adds the
    // scenario position).
    using TraceSink = std::function<void(const char* text)>;
    explicit ScVariables(TraceSink trace) : trace_(std::move(trace)) {}

    IGCDBNode* Global() const { return global_.Peek(); }
    IGCDBNode* LocalDefaults() const { return localDefaults_.Peek(); }
    IGCDBNode* Local() const { return local_.Peek(); }

    // A new global tree holding only "%memory%".
    void InitGlobalTree();
    // New local trees with "%cmp_flag%", "%jump%" and the tables' local defaults.
    void InitLocalTrees(IGCDBNode* tables);
    // Defines the tables' defaults of one kind ("/variable/local" or "/variable/global"):
    // local ones replace what is there, global ones only fill what is missing.
    void DefineTableDefaults(IGCDBNode* tables, bool local);
    // An empty local tree, for a new game to copy the defaults into.
    void NewLocalTree();
    void Release();

    // The local tree := a copy of the local defaults.
    HRESULT ResetLocals();
    bool DefineFlag(const char* name, bool local, int32_t value, bool overwrite);
    bool IsFlagDefined(const char* name) const;
    // 0 with a trace for an undefined name.
    int32_t GetFlag(const char* name);
    // E_FAIL with an error report for an undefined name; nothing is created.
    HRESULT SetFlag(const char* name, int32_t value);
    // The value of a defined variable, else the text's integer value (0 for no number).
    int32_t GetValue(const char* text);
    // A number when the text begins with '+', '-' or a digit, else the variable's value.
    int32_t EvalOperand(const char* text);

private:
    // The tree that holds "flags/<name>" as a Long, searched in the name's order; null when none.
    IGCDBNode* FlagTree(const char* name) const;

    TraceSink trace_;
    ref_ptr<IGCDBNode> global_;
    ref_ptr<IGCDBNode> localDefaults_;
    ref_ptr<IGCDBNode> local_;
};
