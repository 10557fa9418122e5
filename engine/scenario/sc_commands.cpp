// The built-in "$" commands: flow (go, gosub, return, exit), conditions and condition
// blocks, variables, requests, standing-picture clothes, macros; the menu blocks live
// in their own file. Words the table does not hold go to the director.
#include <climits>
#include <string_view>
#include <unordered_map>

#include "engine/base/format_string.h"
#include "engine/base/random.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/scenario/scenario.h"
#include "platform/c_locale.h"

namespace {

// Lowers only the ASCII letters A to Z and copies every other byte unchanged, so the result has
// the same length as the input.
std::string Lower(std::string word) {
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return word;
}

// Sums, differences and products wrap around as 32-bit values do.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// Most handlers return this to tell ExecCommand the command finished without error.
constexpr int32_t kDone = GEAR_SC_SEQ_DONE;

}  // namespace

// One "$" command in the making: the page it is on and its parameters.
struct ScCommandArgs {
    // Player the command runs on; handlers reach its private members through it.
    GearScenario& sc;
    // Current page node; ExecCommand refuses to build the arguments when it is null, so handlers
    // use it without a test.
    IGCDBNode* page;
    // Parameters as stored under sequence/param. Their count is already checked against the
    // table's min and max, so handlers index below min without bounds checks.
    const std::vector<std::string>& p;
    const std::string& word;  // lower case
    // ExecCommand also sets this to false when there is no call frame; only the menu and jump
    // handlers read it.
    bool lineTop;             // the command starts its row's line

    // Reads optional parameters past min. For example, $exit with no parameters gets the empty
    // string here, and Exit turns that into a null label.
    std::string Param(size_t i, const char* fallback = "") const { return i < p.size() ? p[i] : fallback; }
};

// The built-in commands, one static table; they reach the player's insides as its friend.
struct ScCommands {
    using Action = int32_t (*)(ScCommandArgs&);
    // One table row: the word as looked up in lower case, the inclusive parameter-count range, and
    // the handlers for the running pass and the check-only pass.
    struct Command {
        std::string_view word;
        int min;
        int max;
        // Chosen when ExecCommand's checkOnly is false.
        Action run;    // null: nothing
        Action check;  // check-only; null: nothing
    };

    // May be null; every caller tests it before use.
    static IGCDBNode* Local(ScCommandArgs& a) { return a.sc.vars_.Local(); }
    // Reads the last comparison result. CreateLong makes the flag node when it is absent, so
    // reading it can add it to the local tree. With no local tree, the result reads as 0, that is,
    // false.
    static int32_t CmpFlag(ScCommandArgs& a) {
        IGCDBNode* local = Local(a);
        return local ? local->CreateLong("flags/%cmp_flag%")->GetValue() : 0;
    }
    // 'l' picks the local tree and 'g' the global tree; any other character picks the table tree.
    // The result may be null.
    static IGCDBNode* Tree(ScCommandArgs& a, char which) {
        return which == 'l' ? a.sc.vars_.Local() : which == 'g' ? a.sc.vars_.Global() : a.sc.tables_.Tree();
    }

    // Check pass for label parameters: EnterLabel is called with its check argument set. The index
    // is 0 for $go and 2 for the item commands, whose third parameter names the label.
    template <size_t index>
    static int32_t CheckLabel(ScCommandArgs& a) {
        a.sc.EnterLabel(a.p[index].c_str(), true);
        return kDone;
    }
    static int32_t Go(ScCommandArgs& a) {
        a.sc.EnterLabel(a.p[0].c_str(), false);
        return kDone;
    }
    static int32_t Gosub(ScCommandArgs& a) {
        a.sc.Gosub(a.p[0].c_str(), a.p[1].c_str(), false);
        return kDone;
    }
    static int32_t CheckGosub(ScCommandArgs& a) {
        a.sc.Gosub(a.p[0].c_str(), a.p[1].c_str(), true);
        return kDone;
    }
    static int32_t Return(ScCommandArgs& a) {
        a.sc.Return(false);
        return kDone;
    }
    // Returns from the frame only when the %memory% flag is non-zero; otherwise the next row runs
    // as usual.
    static int32_t EventReturn(ScCommandArgs& a) {
        if (a.sc.GetFlag("%memory%") != 0) a.sc.Return(false);
        return kDone;
    }
    // The page record is made before exitLevel records the current level and Exit runs. An empty
    // or missing first parameter is passed to Exit as null.
    static int32_t Exit(ScCommandArgs& a) {
        a.sc.NewPageRecordAfterRow();
        a.sc.run_.exitLevel = a.sc.run_.level;
        a.sc.Exit(a.Param(0).empty() ? nullptr : a.p[0].c_str(), false);
        return kDone;
    }
    // When the last comparison was false, SkipPart passes the following continuation rows up to
    // the next "$false" row; otherwise nothing is skipped.
    static int32_t True(ScCommandArgs& a) { return CmpFlag(a) == 0 ? a.sc.SkipPart("$false") : kDone; }
    static int32_t False(ScCommandArgs& a) { return CmpFlag(a) != 0 ? a.sc.SkipPart("$true") : kDone; }
    // When the flag does not match the block kind, SkipBlock passes to the matching end. Otherwise
    // the flag is pushed as 1 or 0 for ScopeEnd to restore. For example, a $true_begin run with
    // flag 1 pushes 1; a $cmp inside the block may set the flag to 0; the $true_end still puts 1
    // back.
    template <bool trueBlock>
    static int32_t BlockBegin(ScCommandArgs& a) {
        if ((CmpFlag(a) == 0) == trueBlock) return a.sc.SkipBlock(trueBlock);
        a.sc.run_.scopeStack.push_back(trueBlock ? 1 : 0);
        return kDone;
    }
    // Both end words share this handler. It pops whatever the latest begin pushed, with no test of
    // the end's kind.
    static int32_t ScopeEnd(ScCommandArgs& a) {
        // An empty stack means an end ran without a begin that ran; a trace line names the word.
        if (a.sc.run_.scopeStack.empty()) {
            static const std::string format = GearSjis("%s:スコープ対応が異常です");
            a.sc.TraceFormat(format.c_str(), a.word.c_str());
            return GEAR_SC_SEQ_ERROR;
        }
        const int32_t flag = a.sc.run_.scopeStack.back();
        a.sc.run_.scopeStack.pop_back();
        if (IGCDBNode* local = Local(a)) local->CreateLong("flags/%cmp_flag%")->SetValue(flag);
        return kDone;
    }
    static int32_t Fset(ScCommandArgs& a) {
        // The value goes through EvalOperand, so it may be a literal or whatever else EvalOperand
        // accepts.
        a.sc.SetFlag(a.p[0].c_str(), a.sc.EvalOperand(a.p[1].c_str()));
        return kDone;
    }
    static int32_t Frand(ScCommandArgs& a) {
        // The bound is parsed as a plain integer, not through EvalOperand. A bound of 0 stores 0
        // instead of dividing by zero.
        const auto n = static_cast<int32_t>(plat::ParseIntegerC(a.p[1].c_str()));
        a.sc.SetFlag(a.p[0].c_str(), n == 0 ? 0 : static_cast<int32_t>(GearRand() % static_cast<int64_t>(n)));
        return kDone;
    }
    template <char op>
    static int32_t Arithmetic(ScCommandArgs& a) {
        const int64_t x = a.sc.GetFlag(a.p[0].c_str());
        const int64_t y = a.sc.GetValue(a.p[1].c_str());
        // Division or remainder by zero, and INT32_MIN divided by -1, write a trace line with both
        // operands and still return kDone.
        if ((op == '/' || op == '%') && (y == 0 || (x == INT32_MIN && y == -1))) {
            // The variable keeps its value rather than the program stopping.
            static const std::string format = GearSjis("%s:計算できない割り算です(%d/%d)");
            a.sc.TraceFormat(format.c_str(), a.word.c_str(), static_cast<int>(x), static_cast<int>(y));
            return kDone;
        }
        int64_t r = 0;
        switch (op) {
        case '+': r = x + y; break;
        case '-': r = x - y; break;
        case '*': r = x * y; break;
        case '/': r = x / y; break;
        default: r = x % y; break;
        }
        // For example, $fmul of 65536 by 65536 gives 4294967296, which Wrap turns into 0, and
        // $fadd of 2147483647 and 1 stores -2147483648.
        a.sc.SetFlag(a.p[0].c_str(), Wrap(r));
        return kDone;
    }
    // Sets the flag only when the tree exists and the path already holds a long value; otherwise
    // the flag keeps its value and no trace is written.
    template <char which>
    static int32_t CdbGet(ScCommandArgs& a) {
        IGCDBNode* tree = Tree(a, which);
        if (IGCDBDataLong* value = tree ? tree->FindLong(a.p[1].c_str()) : nullptr)
            a.sc.SetFlag(a.p[0].c_str(), value->GetValue());
        return kDone;
    }
    // Uses FindLong rather than CreateLong, so only values that already exist are written; a
    // missing path or tree does nothing.
    template <char which>
    static int32_t CdbSet(ScCommandArgs& a) {
        IGCDBNode* tree = Tree(a, which);
        if (IGCDBDataLong* value = tree ? tree->FindLong(a.p[0].c_str()) : nullptr)
            value->SetValue(a.sc.EvalOperand(a.p[1].c_str()));
        return kDone;
    }
    template <bool enable>
    static int32_t RequestEnable(ScCommandArgs& a) {
        a.sc.SetRequestEnable(enable);
        return kDone;
    }
    // The second parameter is optional and is passed as the empty string when absent.
    static int32_t Request(ScCommandArgs& a) {
        a.sc.PostRequest(a.p[0].c_str(), a.Param(1).c_str());
        return kDone;
    }
    // A save the request makes holds this row, not the page before it.
    static int32_t RequestProc(ScCommandArgs& a) {
        a.sc.NewPageRecord();
        // The result of ProcessRequest becomes the command's result, so unlike most handlers this
        // one can return something other than kDone.
        return static_cast<int32_t>(a.sc.ProcessRequest());
    }
    // Writes cloth_info/<first parameter> on the current page. For example, "$stand hero" stores
    // "default" under cloth_info/hero.
    static int32_t Stand(ScCommandArgs& a) {
        a.page->CreateString(("cloth_info/" + a.p[0]).c_str())->SetValue(a.Param(1, "default").c_str());
        return kDone;
    }
    static int32_t StandReset(ScCommandArgs& a) {
        // Removes the whole cloth_info subtree, dropping every clothes entry $stand wrote on this
        // page.
        a.page->RemoveNode("cloth_info");
        return kDone;
    }
    static int32_t MenuBegin(ScCommandArgs& a) { return a.sc.MenuBlock(a.p, a.lineTop); }
    // The check pass scans the block; ScanBlock's first argument is true for menus and false for
    // jump blocks.
    static int32_t CheckMenuBegin(ScCommandArgs& a) { return a.sc.ScanBlock(true, a.lineTop); }
    static int32_t JumpBegin(ScCommandArgs& a) { return a.sc.JumpBlock(a.lineTop); }
    static int32_t CheckJumpBegin(ScCommandArgs& a) { return a.sc.ScanBlock(false, a.lineTop); }
    // Fills define/arg1 to define/arg9 from parameters 2 to 10, writing the empty string for each
    // absent one, so values from an earlier macro never remain. For example, "$macro L S x y" sets
    // arg1 "x" and arg2 "y" and clears arg3 to arg9. Without a local tree no arguments are set,
    // but the gosub still happens.
    static int32_t Macro(ScCommandArgs& a) {
        GearScNoteRan("macro");
        if (IGCDBNode* local = Local(a))
            for (int k = 1; k <= 9; ++k)
                local->CreateString(GearFormatString("define/arg%d", k).c_str())
                    ->SetValue(a.Param(static_cast<size_t>(k + 1)).c_str());
        a.sc.Gosub(a.p[0].c_str(), a.p[1].c_str(), false);
        return kDone;
    }

    // Words are lower case because ExecCommand looks up the lowered word. The counts are
    // inclusive, so $macro's 11 is the two gosub parameters plus nine arguments.
    static constexpr Command kTable[] = {
        {"$go", 1, 1, Go, CheckLabel<0>},
        {"$gosub", 2, 2, Gosub, CheckGosub},
        {"$return", 0, 0, Return, nullptr},
        {"$event_return", 0, 0, EventReturn, nullptr},
        {"$exit", 0, 1, Exit, nullptr},
        {"$true", 0, 0, True, nullptr},
        {"$false", 0, 0, False, nullptr},
        {"$true_begin", 0, 0, BlockBegin<true>, nullptr},
        {"$false_begin", 0, 0, BlockBegin<false>, nullptr},
        {"$true_end", 0, 0, ScopeEnd, nullptr},
        {"$false_end", 0, 0, ScopeEnd, nullptr},
        {"$fset", 2, 2, Fset, nullptr},
        {"$frand", 2, 2, Frand, nullptr},
        {"$fadd", 2, 2, Arithmetic<'+'>, nullptr},
        {"$fsub", 2, 2, Arithmetic<'-'>, nullptr},
        {"$fmul", 2, 2, Arithmetic<'*'>, nullptr},
        {"$fdiv", 2, 2, Arithmetic<'/'>, nullptr},
        {"$fmod", 2, 2, Arithmetic<'%'>, nullptr},
        {"$fcdb_get_local", 2, 2, CdbGet<'l'>, nullptr},
        {"$fcdb_get_global", 2, 2, CdbGet<'g'>, nullptr},
        {"$fcdb_get_table", 2, 2, CdbGet<'t'>, nullptr},
        {"$fcdb_set_local", 2, 2, CdbSet<'l'>, nullptr},
        {"$fcdb_set_global", 2, 2, CdbSet<'g'>, nullptr},
        {"$fcdb_set_table", 2, 2, CdbSet<'t'>, nullptr},
        {"$request_enable", 0, 0, RequestEnable<true>, nullptr},
        {"$request_disable", 0, 0, RequestEnable<false>, nullptr},
        {"$request", 1, 2, Request, nullptr},
        {"$request_proc", 0, 0, RequestProc, nullptr},
        {"$stand", 1, 2, Stand, nullptr},
        {"$stand_reset", 0, 0, StandReset, nullptr},
        {"$menu_begin", 0, 2, MenuBegin, CheckMenuBegin},
        {"$menu_item", 3, 4, nullptr, CheckLabel<2>},
        {"$menu_end", 0, 0, nullptr, nullptr},
        {"$jump_begin", 0, 0, JumpBegin, CheckJumpBegin},
        {"$jump_item", 3, 3, nullptr, CheckLabel<2>},
        {"$jump_end", 0, 0, nullptr, nullptr},
        {"$macro", 2, 11, Macro, CheckGosub},
    };

    static const Command* Find(const std::string& word) {
        // Built once, on the first call. The string_view keys point into the table's literals,
        // which live for the whole program. If two rows had the same word, emplace would keep the
        // first.
        static const std::unordered_map<std::string_view, const Command*> index = [] {
            std::unordered_map<std::string_view, const Command*> map;
            for (const Command& command : kTable) map.emplace(command.word, &command);
            return map;
        }();
        const auto it = index.find(word);
        return it == index.end() ? nullptr : it->second;
    }
};

// Reads the command word and its parameters from the current page, checks the counts, and runs the
// table handler for the pass. $cmp words go to Compare, and any other word goes to the director.
int32_t GearScenario::ExecCommand(bool checkOnly) {
    IGCDBNode* page = run_.pages.current.Get();
    if (!page) return GEAR_SC_SEQ_ERROR;
    const ScCallFrame* frame = Top();
    const bool lineTop = frame && !IsContinuationRow(frame->row);
    IGCDBDataString* stored = page->FindString("sequence/command");
    const std::string asWritten = stored ? stored->GetValue() : "";
    const std::string word = Lower(asWritten);
    std::vector<std::string> p;
    // Parameters are read only when they are stored as a string array; any other type gives an
    // empty list.
    if (IGCDBData* data = page->FindData("sequence/param"); data && data->GetType() == GEAR_CDB_TYPE_STRINGARRAY) {
        auto* list = static_cast<IGCDBDataStringArray*>(data);
        for (int32_t i = 0; i < list->GetCount(); ++i) p.emplace_back(list->GetValue(i));
    }
    const auto count = static_cast<int>(p.size());

    // An empty word skips the lookup and falls through to the comparison and director paths.
    if (const ScCommands::Command* command = word.empty() ? nullptr : ScCommands::Find(word)) {
        // The maximum is checked before the minimum, and either failure returns an error without
        // running a handler.
        if (count > command->max) {
            static const std::string format = GearSjis("%s:パラメータの数が多すぎます(%d/%d)");
            TraceFormat(format.c_str(), word.c_str(), count, command->max);
            return GEAR_SC_SEQ_ERROR;
        }
        if (count < command->min) {
            static const std::string format = GearSjis("%s:パラメータの数が不足しています");
            TraceFormat(format.c_str(), word.c_str());
            return GEAR_SC_SEQ_ERROR;
        }
        ScCommandArgs args{*this, page, p, word, lineTop};
        const ScCommands::Action action = checkOnly ? command->check : command->run;
        return action ? action(args) : kDone;
    }
    // These words are matched as written, with case, unlike the table's lowered words.
    if (asWritten == "$cmp" || asWritten == "$and_cmp" || asWritten == "$or_cmp") return Compare(p, asWritten, checkOnly);
    IGScDirector* director = run_.director.Get();
    // In the running pass the director's result is returned as is; with no director the command
    // counts as done.
    if (!checkOnly) return director ? director->SequenceCommand(page, false) : GEAR_SC_SEQ_DONE;
    // In the check pass a director result of 0, or no director at all, writes a trace line naming
    // the word, but the pass still continues.
    if (!director || director->SequenceCommand(page, true) == 0) {
        static const std::string format = GearSjis("未定義のシーケンスコマンドかも知れません:%s");
        TraceFormat(format.c_str(), asWritten.c_str());
    }
    return GEAR_SC_SEQ_DONE;
}

// Needs exactly three parameters: operand, operator, operand. Both operands go through
// EvalOperand, and "||" and "&&" treat any non-zero value as true.
int32_t GearScenario::Compare(const std::vector<std::string>& p, const std::string& word, bool checkOnly) {
    if (p.size() != 3) {
        static const std::string message = GearSjis("$cmp:パラメータが異常です");
        Trace(message.c_str());
        return GEAR_SC_SEQ_ERROR;
    }
    const int32_t a = EvalOperand(p[0].c_str());
    const int32_t b = EvalOperand(p[2].c_str());
    const std::string& op = p[1];
    bool outcome = false;
    if (op == "==") outcome = a == b;
    else if (op == "!=") outcome = a != b;
    else if (op == "<") outcome = a < b;
    else if (op == "<=") outcome = a <= b;
    else if (op == ">") outcome = a > b;
    else if (op == ">=") outcome = a >= b;
    else if (op == "||") outcome = a != 0 || b != 0;
    else if (op == "&&") outcome = a != 0 && b != 0;
    else {
        static const std::string message = GearSjis("$cmp:演算子が異常です");
        Trace(message.c_str());
        return GEAR_SC_SEQ_ERROR;
    }
    // The check pass validates the operands and operator but writes nothing. Without a local tree
    // there is nowhere to store the result.
    if (checkOnly || !vars_.Local()) return GEAR_SC_SEQ_DONE;
    IGCDBDataLong* flag = vars_.Local()->CreateLong("flags/%cmp_flag%");
    const bool old = flag->GetValue() != 0;
    // For example, with the old flag 1, "$and_cmp 3 < 2" stores 0, and then "$or_cmp 1 == 1"
    // stores 1.
    if (word == "$and_cmp") outcome = old && outcome;
    else if (word == "$or_cmp") outcome = old || outcome;
    flag->SetValue(outcome ? 1 : 0);
    return GEAR_SC_SEQ_DONE;
}

// Walks only while the next row is a continuation row. It stops before a row whose sequence cell
// equals stopWord exactly, at the end of the sequence, or where the continuation ends, and then
// steps one more row.
int32_t GearScenario::SkipPart(const char* stopWord) {
    if (!Top()) return GEAR_SC_SEQ_DONE;
    if (IsContinuationRow(Top()->row + 1)) {
        while (CellAt(Top()->row + 1, SC_COL_SEQ) != stopWord) {
            if (StepRow() == GEAR_SC_SEQ_END || !IsContinuationRow(Top()->row + 1)) break;
        }
    }
    if (Top()) StepRow();
    return GEAR_SC_SEQ_DONE;
}

// Counts nesting: either begin word raises the depth and either end word lowers it. A matching end
// that brings the depth to 0 closes the block and is stepped past. For example, a skipped
// $true_begin, then $false_begin, $false_end and $true_end go 1, 2, 1, 0.
int32_t GearScenario::SkipBlock(bool trueBlock) {
    const char* const closing = trueBlock ? "$true_end" : "$false_end";
    auto scopeError = [this, trueBlock] {
        static const std::string trueMessage = GearSjis("$true_begin:スコープ対応が異常です");
        static const std::string falseMessage = GearSjis("$false_begin:スコープ対応が異常です");
        Trace((trueBlock ? trueMessage : falseMessage).c_str());
        return static_cast<int32_t>(GEAR_SC_SEQ_ERROR);
    };
    int depth = 1;
    for (;;) {
        // A block never runs past its label: the frame would return from under it.
        if (SectionEndsAfter()) return scopeError();
        StepRow();
        // Leaving the continuation rows before the closing word is a scope error.
        if (!IsContinuationRow(Top()->row)) return scopeError();
        const std::string seq = Cell(SC_COL_SEQ);
        if (seq == "$true_begin" || seq == "$false_begin") {
            ++depth;
        } else if (seq == "$true_end" || seq == "$false_end") {
            --depth;
            // An end of the other kind at depth 0 does not close the block; the scan goes on, and
            // the next end makes the depth -1.
            if (seq == closing && depth == 0) {
                StepRow();
                return GEAR_SC_SEQ_DONE;
            }
            if (depth < 0) return scopeError();
        }
    }
}
