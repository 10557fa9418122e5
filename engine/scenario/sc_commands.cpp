// The built-in "$" commands: flow (go, gosub, return, exit), conditions and condition
// blocks, variables, requests, standing-picture clothes, macros; the menu blocks live
// in their own file. Words the table does not hold go to the director.
#include <climits>
#include <functional>
#include <unordered_map>

#include "engine/base/format_string.h"
#include "engine/base/random.h"
#include "engine/scenario/scenario.h"
#include "platform/c_locale.h"

namespace {

std::string Lower(std::string word) {
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return word;
}

// Sums, differences and products wrap around as 32-bit values do.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

}  // namespace

int32_t GearScenario::ExecCommand(bool checkOnly) {
    IGCDBNode* page = pages_.current.Get();
    if (!page) return GEAR_SC_SEQ_ERROR;
    const ScCallFrame* frame = Top();
    const bool lineTop = frame && !IsContinuationRow(frame->row);
    IGCDBDataString* stored = page->FindString("sequence/command");
    const std::string asWritten = stored ? stored->GetValue() : "";
    const std::string word = Lower(asWritten);
    std::vector<std::string> p;
    if (IGCDBData* data = page->FindData("sequence/param"); data && data->GetType() == GEAR_CDB_TYPE_STRINGARRAY) {
        auto* list = static_cast<IGCDBDataStringArray*>(data);
        for (int32_t i = 0; i < list->GetCount(); ++i) p.emplace_back(list->GetValue(i));
    }
    const auto count = static_cast<int>(p.size());
    auto param = [&p](size_t i, const char* fallback = "") { return i < p.size() ? p[i] : std::string(fallback); };

    struct Command {
        int min;
        int max;
        std::function<int32_t()> run;    // the effect; 1 unless it says otherwise
        std::function<int32_t()> check;  // check-only; null: nothing
    };
    auto done = [](auto&& f) {
        return std::function<int32_t()>([f] {
            f();
            return static_cast<int32_t>(GEAR_SC_SEQ_DONE);
        });
    };
    IGCDBNode* local = local_.Get();
    auto arithmetic = [&](char op) {
        return done([&, op] {
            const int64_t a = GetFlag(p[0].c_str());
            const int64_t b = GetValue(p[1].c_str());
            if ((op == '/' || op == '%') && (b == 0 || (a == INT32_MIN && b == -1))) {
                // The variable keeps its value rather than the program stopping.
                static const std::string format = GearSjis("%s:計算できない割り算です(%d/%d)");
                TraceFormat(format.c_str(), word.c_str(), static_cast<int>(a), static_cast<int>(b));
                return;
            }
            int64_t r = 0;
            switch (op) {
            case '+': r = a + b; break;
            case '-': r = a - b; break;
            case '*': r = a * b; break;
            case '/': r = a / b; break;
            default: r = a % b; break;
            }
            SetFlag(p[0].c_str(), Wrap(r));
        });
    };
    auto treeOf = [this](char which) {
        return which == 'l' ? local_.Get() : which == 'g' ? global_.Get() : table_.Get();
    };
    auto cdbGet = [&](char which) {
        return done([&, which] {
            IGCDBNode* tree = treeOf(which);
            if (IGCDBDataLong* value = tree ? tree->FindLong(p[1].c_str()) : nullptr) SetFlag(p[0].c_str(), value->GetValue());
        });
    };
    auto cdbSet = [&](char which) {
        return done([&, which] {
            IGCDBNode* tree = treeOf(which);
            if (IGCDBDataLong* value = tree ? tree->FindLong(p[0].c_str()) : nullptr) value->SetValue(EvalOperand(p[1].c_str()));
        });
    };
    auto checkLabel = [&](size_t index) {
        return std::function<int32_t()>([&, index] {
            EnterLabel(p[index].c_str(), true);
            return static_cast<int32_t>(GEAR_SC_SEQ_DONE);
        });
    };
    auto scopeEnd = [&] {
        if (scopeStack_.empty()) {
            static const std::string format = GearSjis("%s:スコープ対応が異常です");
            TraceFormat(format.c_str(), word.c_str());
            return static_cast<int32_t>(GEAR_SC_SEQ_ERROR);
        }
        const int32_t flag = scopeStack_.back();
        scopeStack_.pop_back();
        if (local) local->CreateLong("flags/%cmp_flag%")->SetValue(flag);
        return static_cast<int32_t>(GEAR_SC_SEQ_DONE);
    };
    auto cmpFlag = [&] { return local ? local->CreateLong("flags/%cmp_flag%")->GetValue() : 0; };
    const std::function<int32_t()> nothing;

    const std::unordered_map<std::string, Command> table = {
        {"$go", {1, 1, done([&] { EnterLabel(p[0].c_str(), false); }), checkLabel(0)}},
        {"$gosub", {2, 2, done([&] { Gosub(p[0].c_str(), p[1].c_str(), false); }),
                    done([&] { Gosub(p[0].c_str(), p[1].c_str(), true); })}},
        {"$return", {0, 0, done([&] { Return(false); }), nothing}},
        {"$event_return", {0, 0, done([&] {
                               if (GetFlag("%memory%") != 0) Return(false);
                           }),
                           nothing}},
        {"$exit", {0, 1, done([&] { Exit(param(0).empty() ? nullptr : p[0].c_str(), false); }), nothing}},
        {"$true", {0, 0, [&] { return cmpFlag() == 0 ? SkipPart("$false") : GEAR_SC_SEQ_DONE; }, nothing}},
        {"$false", {0, 0, [&] { return cmpFlag() != 0 ? SkipPart("$true") : GEAR_SC_SEQ_DONE; }, nothing}},
        {"$true_begin", {0, 0, [&] {
                             if (cmpFlag() == 0) return SkipBlock(true);
                             scopeStack_.push_back(1);
                             return static_cast<int32_t>(GEAR_SC_SEQ_DONE);
                         },
                         nothing}},
        {"$false_begin", {0, 0, [&] {
                              if (cmpFlag() != 0) return SkipBlock(false);
                              scopeStack_.push_back(0);
                              return static_cast<int32_t>(GEAR_SC_SEQ_DONE);
                          },
                          nothing}},
        {"$true_end", {0, 0, scopeEnd, nothing}},
        {"$false_end", {0, 0, scopeEnd, nothing}},
        {"$fset", {2, 2, done([&] { SetFlag(p[0].c_str(), EvalOperand(p[1].c_str())); }), nothing}},
        {"$frand", {2, 2, done([&] {
                        const auto n = static_cast<int32_t>(plat::ParseIntegerC(p[1].c_str()));
                        SetFlag(p[0].c_str(), n == 0 ? 0 : static_cast<int32_t>(GearRand() % static_cast<int64_t>(n)));
                    }),
                    nothing}},
        {"$fadd", {2, 2, arithmetic('+'), nothing}},
        {"$fsub", {2, 2, arithmetic('-'), nothing}},
        {"$fmul", {2, 2, arithmetic('*'), nothing}},
        {"$fdiv", {2, 2, arithmetic('/'), nothing}},
        {"$fmod", {2, 2, arithmetic('%'), nothing}},
        {"$fcdb_get_local", {2, 2, cdbGet('l'), nothing}},
        {"$fcdb_get_global", {2, 2, cdbGet('g'), nothing}},
        {"$fcdb_get_table", {2, 2, cdbGet('t'), nothing}},
        {"$fcdb_set_local", {2, 2, cdbSet('l'), nothing}},
        {"$fcdb_set_global", {2, 2, cdbSet('g'), nothing}},
        {"$fcdb_set_table", {2, 2, cdbSet('t'), nothing}},
        {"$request_enable", {0, 0, done([&] { SetRequestEnable(true); }), nothing}},
        {"$request_disable", {0, 0, done([&] { SetRequestEnable(false); }), nothing}},
        {"$request", {1, 2, done([&] { PostRequest(p[0].c_str(), param(1).c_str()); }), nothing}},
        // A save the request makes holds this row, not the page before it.
        {"$request_proc", {0, 0, [&] {
                               NewPageRecord();
                               return static_cast<int32_t>(ProcessRequest());
                           },
                           nothing}},
        {"$stand", {1, 2, done([&] {
                        page->CreateString(("cloth_info/" + p[0]).c_str())->SetValue(param(1, "default").c_str());
                    }),
                    nothing}},
        {"$stand_reset", {0, 0, done([&] { page->RemoveNode("cloth_info"); }), nothing}},
        {"$menu_begin", {0, 2, [&] { return MenuBlock(p, lineTop); }, [&] { return ScanBlock(true, lineTop); }}},
        {"$menu_item", {3, 4, nothing, checkLabel(2)}},
        {"$menu_end", {0, 0, nothing, nothing}},
        {"$jump_begin", {0, 0, [&] { return JumpBlock(lineTop); }, [&] { return ScanBlock(false, lineTop); }}},
        {"$jump_item", {3, 3, nothing, checkLabel(2)}},
        {"$jump_end", {0, 0, nothing, nothing}},
        {"$macro", {2, 11, done([&] {
                        for (int k = 1; k <= 9; ++k)
                            if (local)
                                local->CreateString(GearFormatString("define/arg%d", k).c_str())
                                    ->SetValue(param(static_cast<size_t>(k + 1)).c_str());
                        Gosub(p[0].c_str(), p[1].c_str(), false);
                    }),
                    done([&] { Gosub(p[0].c_str(), p[1].c_str(), true); })}},
    };

    if (!word.empty()) {
        if (auto it = table.find(word); it != table.end()) {
            const Command& command = it->second;
            if (count > command.max) {
                static const std::string format = GearSjis("%s:パラメータの数が多すぎます(%d/%d)");
                TraceFormat(format.c_str(), word.c_str(), count, command.max);
                return GEAR_SC_SEQ_ERROR;
            }
            if (count < command.min) {
                static const std::string format = GearSjis("%s:パラメータの数が不足しています");
                TraceFormat(format.c_str(), word.c_str());
                return GEAR_SC_SEQ_ERROR;
            }
            const std::function<int32_t()>& action = checkOnly ? command.check : command.run;
            return action ? action() : GEAR_SC_SEQ_DONE;
        }
    }
    if (asWritten == "$cmp" || asWritten == "$and_cmp" || asWritten == "$or_cmp") return Compare(p, asWritten, checkOnly);
    IGScDirector* director = director_.Get();
    if (!checkOnly) return director ? director->SequenceCommand(page, false) : GEAR_SC_SEQ_DONE;
    if (!director || director->SequenceCommand(page, true) == 0) {
        static const std::string format = GearSjis("未定義のシーケンスコマンドかも知れません:%s");
        TraceFormat(format.c_str(), asWritten.c_str());
    }
    return GEAR_SC_SEQ_DONE;
}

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
    if (checkOnly || !local_.Get()) return GEAR_SC_SEQ_DONE;
    IGCDBDataLong* flag = local_->CreateLong("flags/%cmp_flag%");
    const bool old = flag->GetValue() != 0;
    if (word == "$and_cmp") outcome = old && outcome;
    else if (word == "$or_cmp") outcome = old || outcome;
    flag->SetValue(outcome ? 1 : 0);
    return GEAR_SC_SEQ_DONE;
}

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
        if (!IsContinuationRow(Top()->row)) return scopeError();
        const std::string seq = Cell(SC_COL_SEQ);
        if (seq == "$true_begin" || seq == "$false_begin") {
            ++depth;
        } else if (seq == "$true_end" || seq == "$false_end") {
            --depth;
            if (seq == closing && depth == 0) {
                StepRow();
                return GEAR_SC_SEQ_DONE;
            }
            if (depth < 0) return scopeError();
        }
    }
}
