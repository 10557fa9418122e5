// The run loop: rows of the running frame, one after the other. Labels become the
// frame's label, commands go to the interpreter, text rows become pages that the
// director shows. Nested runs (macros, scene replays) keep the outer call stack aside.
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/app/app.h"
#include "engine/base/format_string.h"
#include "engine/config/cdb_node.h"
#include "engine/scenario/sc_limits.h"
#include "engine/scenario/scenario.h"
#include "platform/c_locale.h"
#include "platform/clock.h"

namespace {

// Restores a value when the scope ends, also when the quit exception passes.
template <typename T>
class Restore {
public:
    Restore(T& target, T value) : target_(target), saved_(std::exchange(target, std::move(value))) {}
    ~Restore() { target_ = std::move(saved_); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& target_;
    T saved_;
};

class LevelScope {
public:
    explicit LevelScope(int32_t& level) : level_(level) { ++level_; }
    ~LevelScope() { --level_; }
    LevelScope(const LevelScope&) = delete;
    LevelScope& operator=(const LevelScope&) = delete;

private:
    int32_t& level_;
};

// Thrown where runs nest too deeply; every nested run unwinds and the outermost
// nested call returns, so the run that started the nesting goes on.
struct RunsTooDeep {};

void SetSystemLong(IGCDBNode* sys, const char* path, int32_t value) {
    if (sys)
        if (IGCDBDataLong* item = sys->CreateLong(path)) item->SetValue(value);
}

}  // namespace

int GearScenario::ReadSeqCell() {
    ScCallFrame* frame = Top();
    const std::string line = Cell(SC_COL_LINE);
    if (line != GearSjis("↓")) {
        frame->lineNo = static_cast<int32_t>(plat::ParseIntegerC(line.c_str()));
        frame->lineScopes = run_.scopeStack;
    }
    const std::string raw = RawCell(frame->row, SC_COL_SEQ);
    const char mark = raw.empty() ? '\0' : raw[0];
    if (mark == '#') return kRowComment;
    if (mark == '@' || mark == '&' || mark == '*') return kRowLabel;
    if (mark != '$') return kRowText;
    ScCommandLine command;
    ParseCommandLine(Cell(SC_COL_SEQ).c_str(), &command);
    IGCDBNode* page = run_.pages.current.Get();
    page->RemoveNode("sequence");
    page->CreateString("sequence/command")->SetValue(command.command.c_str());
    IGCDBDataStringArray* params = page->CreateStringArray("sequence/param");
    for (size_t i = 0; i < command.params.size(); ++i) params->SetValue(command.params[i].c_str(), static_cast<int32_t>(i));
    return kRowCommand;
}

void GearScenario::PassLabelRow() {
    ScCallFrame* frame = Top();
    const std::string seq = RawCell(frame->row, SC_COL_SEQ);
    const std::string name = seq[0] == '*' ? frame->label.bigName + "." + seq.substr(1) : seq.substr(1);
    const ScLabel* label = FindLabel(name);
    // The name may stand for another row: one the load refused as taken twice, whose
    // rows stay in the file. Going there would repeat pages or show another file's.
    if (!label || !frame->file || label->fileNumber != frame->file->number || label->row != frame->row) return;
    const ScLabel entered = *label;
    SetFrameLabel(entered);
    if (IGScDirector* director = run_.director.Get()) director->OnEnterLabel(entered.fullName.c_str());
}

bool GearScenario::MarkLabelRead() {
    const ScCallFrame* frame = Top();
    if (!frame || !vars_.Global()) return false;
    IGCDBDataLong* mark = vars_.Global()->CreateLong(("labels/" + frame->label.fullName).c_str());
    if (!mark) return false;
    const int32_t v = mark->GetValue();
    if (v == 0 || v < frame->lineNo) {
        mark->SetValue(frame->lineNo);
        return false;
    }
    return true;
}

GEAR_SC_SEQ_RESULT GearScenario::FrameBetweenRows() {
    AppFrameStep();
    const GEAR_SC_SEQ_RESULT result = ProcessRequest();
    if (run_.level <= 1 || result == GEAR_SC_SEQ_END) return result;
    // A nested run (a macro effect's) leaves requests waiting for the
    // top-level run, so its macro runs to its end. Yet a macro that never ends must stay
    // endable: the system menu, where Escape leads, opens in place (it changes nothing of
    // the story, and its ways out are the quit and a request that ends every run), and a
    // request that ends every run, whatever it answers, ends this one too: the run below
    // then takes it.
    const char* pending = GetPendingRequest();
    if (pending && std::string_view(pending) == "system" && TakePendingRequest() == GEAR_SC_SEQ_END)
        return GEAR_SC_SEQ_END;
    pending = GetPendingRequest();
    return pending && (std::string_view(pending) == "quit" || std::string_view(pending) == "return")
               ? GEAR_SC_SEQ_END
               : GEAR_SC_SEQ_DONE;
}

std::optional<std::string> GearScenario::ExitCodeText() const {
    IGCDBDataString* code = system_.Peek() ? system_.Peek()->FindString("exit/code") : nullptr;
    if (!code) return std::nullopt;
    return std::string(code->GetValue() ? code->GetValue() : "");
}

void GearScenario::PutBackExitCode(int32_t outerLevel, const std::optional<std::string>& code) {
    // A top-level run's "$exit" ends the game with its code; a nested run's ends that run
    // alone, and the game's run must not leave later with the code of a macro.
    if (outerLevel < 1 || run_.exitLevel <= outerLevel) return;
    run_.exitLevel = 0;
    IGCDBNode* sys = system_.Get();
    if (!sys) return;
    if (code) sys->CreateString("exit/code")->SetValue(code->c_str());
    else sys->RemoveData("exit/code");
}

void GearScenario::ResetRunStates() {
    IGCDBNode* sys = system_.Get();
    SetSystemLong(sys, "avg/auto_play/state", 0);
    SetSystemLong(sys, "avg/skip_to_menu/state", 0);
    SetSystemLong(sys, "avg/viewpoint/frametype", 0);
}

void GearScenario::ExitWithCode() {
    IGCDBDataString* code = system_.Get() ? system_->FindString("exit/code") : nullptr;
    const std::string text = code ? code->GetValue() : "";
    Exit(text.c_str(), false);
}

bool GearScenario::RunRow() {
    const int kind = ReadSeqCell();
    if (kind == kRowComment) return StepRow() != GEAR_SC_SEQ_END;
    if (kind == kRowLabel) {
        PassLabelRow();
        return StepRow() != GEAR_SC_SEQ_END;
    }
    if (kind == kRowCommand) {
        const std::shared_ptr<ScScenarioFile> file = Top()->file;
        const int32_t row = Top()->row;
        const ScScenarioFile* frameFile = file.get();
        if (ExecCommand(false) == GEAR_SC_SEQ_END) {
            ExitWithCode();
            return false;
        }
        if (IsStopped()) return false;
        AgeContinualEffects();
        return Top()->file.get() != frameFile || Top()->row != row || StepRow() != GEAR_SC_SEQ_END;
    }
    const bool read = MarkLabelRead();
    if (!IsContinuationRow(Top()->row)) NewPageRecord();
    BuildNextPage();
    if (run_.firstPagePending) {
        run_.pages.previous = ref_ptr<IGCDBNode>(new GearCDBNode());
        run_.firstPagePending = false;
    }
    if (read) run_.pages.current->CreateLong("page_setting/page_skip/readflag")->SetValue(1);
    run_.rowsWithoutFrame = 0;
    const GEAR_SC_SEQ_RESULT r = run_.director.Get() ? run_.director->ShowPage() : GEAR_SC_SEQ_DONE;
    if (r == GEAR_SC_SEQ_END) {
        ExitWithCode();
        return false;
    }
    AgeContinualEffects();
    return StepRow() != GEAR_SC_SEQ_END;
}

void GearScenario::RunSequence() {
    if (!run_.pages.current) run_.pages.Reset();
    if (run_.level == 1) {
        ResetRunStates();
        run_.firstPagePending = true;
    }
    while (!IsStopped()) {
        // A frame placed on no file has no rows to run.
        if (!Top()->file) {
            run_.callStack.pop_back();
            continue;
        }
        // A stretch of rows without a page (a story looping on itself) still lets the
        // window, quitting and the preview have their frames, and their requests end it.
        if (++run_.rowsWithoutFrame >= kScRowsPerFrame) {
            run_.rowsWithoutFrame = 0;
            if (FrameBetweenRows() == GEAR_SC_SEQ_END) {
                ExitWithCode();
                break;
            }
            if (IsStopped()) break;
        }
        try {
            if (!RunRow()) break;
        } catch (const std::bad_alloc&) {
            // A row asking for more than the machine has (a huge text, a huge picture) is
            // passed over; the story goes on with the next one.
            static const std::string message = GearSjis("メモリが足りないため、この行を実行できませんでした");
            Trace(message.c_str());
            if (IsStopped() || StepRow() == GEAR_SC_SEQ_END) break;
        }
    }
    if (run_.level == 1) {
        SetSystemLong(system_.Get(), "avg/auto_play/state", 0);
        SetSystemLong(system_.Get(), "avg/skip_to_menu/state", 0);
    }
}

HRESULT GearScenario::Run(IGScDirector* director) {
    if (IsFlagDefined("%memory%")) SetFlag("%memory%", 0);
    SaveGlobal();
    AppFrameStep();
    run_.director.Release();
    if (director) run_.director = ref_ptr<IGScDirector>(director);
    try {
        if (run_.director.Get()) run_.director->Begin(this);
        AppFrameStep();
        {
            LevelScope level(run_.level);
            try {
                RunSequence();
            } catch (const GearAppQuitException&) {
                // Still inside the run, so the game being left is saved as the abort save.
                SaveGlobal();
                SaveAbort();
                throw;
            }
        }
        AppFrameStep();
    } catch (const GearAppQuitException&) {
        if (run_.director.Get()) run_.director->End();
        run_.director.Release();
        SaveGlobal();
        throw;
    }
    if (run_.director.Get()) run_.director->End();
    run_.director.Release();
    SaveGlobal();
    return S_OK;
}

HRESULT GearScenario::Restart(const char* label) {
    run_.pages.Reset();
    vars_.NewLocalTree();
    ResetLocals();
    ClearHistory();
    run_.callStack.clear();
    saves_.NewGame();
    if (IsFlagDefined("%memory%")) SetFlag("%memory%", 0);
    if (!label) return S_OK;
    const bool toErrorBox = traceToErrorBox_;
    traceToErrorBox_ = false;
    const HRESULT checked = EnterLabel(label, true);
    traceToErrorBox_ = toErrorBox;
    if (FAILED(checked)) return E_FAIL;
    run_.callStack.clear();
    return Go(label);
}

// The shared body of a macro and a scene replay.
HRESULT GearScenario::CallMacro(IGScDirector* director, const char* label, const char* const* args) {
    const int32_t outerLevel = run_.level;
    RefuseDeepNesting("macro", label);
    const bool needBegin = !run_.director.Get();
    const ref_ptr<IGScDirector> outerDirector = run_.director;
    if (director) run_.director = ref_ptr<IGScDirector>(director);
    std::vector<ScCallFrame> outerStack;
    outerStack.swap(run_.callStack);
    const std::optional<std::string> outerCode = ExitCodeText();
    {
        LevelScope level(run_.level);
        if (SUCCEEDED(EnterLabelEx(label, false))) {
            auto clearArgs = [this] {
                for (int k = 1; k <= 9; ++k)
                    if (vars_.Local()) vars_.Local()->CreateString(GearFormatString("define/arg%d", k).c_str())->SetValue("");
            };
            clearArgs();
            for (int k = 1; args && k <= 9; ++k)
                if (args[k - 1] && vars_.Local())
                    vars_.Local()->CreateString(GearFormatString("define/arg%d", k).c_str())->SetValue(args[k - 1]);
            Restore<bool> records(run_.pageRecordsEnabled, false);
            IGScDirector* running = run_.director.Get();
            try {
                if (needBegin && running) {
                    running->Begin(this);
                    AppFrameStep();
                }
                RunSequence();
                if (needBegin && running) {
                    AppFrameStep();
                    running->End();
                }
            } catch (const GearAppQuitException&) {
                if (needBegin && running) running->End();
                run_.callStack.swap(outerStack);
                run_.director = outerDirector;
                throw;
            } catch (const RunsTooDeep&) {
                if (needBegin && running) running->End();
                clearArgs();
                run_.callStack.swap(outerStack);
                run_.director = outerDirector;
                PutBackExitCode(outerLevel, outerCode);
                if (outerLevel > 1) throw;
                return S_OK;
            }
            clearArgs();
        }
    }
    run_.callStack.swap(outerStack);
    run_.director = outerDirector;
    PutBackExitCode(outerLevel, outerCode);
    return S_OK;
}

HRESULT GearScenario::RunMemory(IGScDirector* director, const char* label, bool flag) {
    const int32_t outerLevel = run_.level;
    RefuseDeepNesting("memory", label);
    const bool needBegin = !run_.director.Get();
    const ref_ptr<IGScDirector> outerDirector = run_.director;
    if (director) run_.director = ref_ptr<IGScDirector>(director);
    std::vector<ScCallFrame> outerStack;
    outerStack.swap(run_.callStack);
    const std::optional<std::string> outerCode = ExitCodeText();
    auto restore = [&] {
        run_.callStack.swap(outerStack);
        run_.director = outerDirector;
        PutBackExitCode(outerLevel, outerCode);
    };
    if (SUCCEEDED(EnterLabelEx(label, false))) {
        Restore<bool> records(run_.pageRecordsEnabled, false);
        if (IsFlagDefined("%memory%")) SetFlag("%memory%", flag ? 1 : 2);
        IGScDirector* running = run_.director.Get();
        try {
            if (needBegin && running) {
                running->Begin(this);
                AppFrameStep();
            }
            {
                LevelScope level(run_.level);
                RunSequence();
            }
            if (needBegin && running) {
                AppFrameStep();
                running->End();
            }
        } catch (const GearAppQuitException&) {
            if (needBegin && running) running->End();
            restore();
            throw;
        } catch (const RunsTooDeep&) {
            if (needBegin && running) running->End();
            if (IsFlagDefined("%memory%")) SetFlag("%memory%", 0);
            restore();
            if (outerLevel > 1) throw;
            return S_OK;
        }
        if (IsFlagDefined("%memory%")) SetFlag("%memory%", 0);
    }
    restore();
    return S_OK;
}

void GearScenario::RefuseDeepNesting(const char* command, const char* label) {
    if (run_.level < kScRunNestingMax) return;
    // A macro that calls itself would nest until the stack runs out.
    static const std::string format = GearSjis("%s:呼び出しが深すぎます(%s)");
    TraceFormat(format.c_str(), command, label ? label : "");
    throw RunsTooDeep();
}

void GearScenario::ShowPendingScene() {
    if (!run_.firstPagePending) return;
    if (IGScDirector* director = run_.director.Get(); director && run_.pages.current) {
        IGCDBNode* page = run_.pages.current.Get();
        ref_ptr<IGCDBNode> scene(new GearCDBNode());
        scene->CopyFrom(page);
        scene->RemoveNode("effect/line");
        scene->RemoveNode("page_setting");
        if (run_.pages.restored) {
            // A loaded page stood on the screen with its window when it was saved; the
            // director needs its speaker, its text and its wait command to show the window
            // again as the page left it, and its own choice to hide the window.
            scene->RemoveData("text/voice");
            if (IGCDBDataLong* hide = page->FindLong("page_setting/window/hide"))
                scene->CreateLong("page_setting/window/hide")->SetValue(hide->GetValue());
            if (IGCDBDataString* flag = page->FindString("page_setting/page_skip/pageflag"))
                scene->CreateString("page_setting/page_skip/pageflag")->SetValue(flag->GetValue());
            scene->CreateLong(kScPageWindowRestored)->SetValue(1);
        } else {
            scene->RemoveNode("text");
            scene->CreateLong("page_setting/window/hide")->SetValue(1);
        }
        const ref_ptr<IGCDBNode> kept = run_.pages.current;
        run_.pages.current = scene;
        director->ShowPage();
        run_.pages.current = kept;
    }
    AgeContinualEffects();
    run_.firstPagePending = false;
}

HRESULT GearScenario::AddContinualEffect(const char* id, IGCDBNode* effect) {
    IGCDBNode* page = run_.pages.current.Get();
    if (!page || !id) return E_FAIL;
    const std::string path = std::string("effect/continual/") + id;
    page->RemoveNode(path.c_str());
    IGCDBNode* node = page->CreateNode(path.c_str());
    if (node && effect) node->CopyFrom(effect);
    return S_OK;
}

HRESULT GearScenario::RemoveContinualEffect(const char* id) {
    if (IGCDBNode* page = run_.pages.current.Get(); page && id)
        page->RemoveNode((std::string("effect/continual/") + id).c_str());
    return S_OK;
}

HRESULT GearScenario::MarkContinualEffect(const char* id) {
    IGCDBNode* page = run_.pages.current.Get();
    if (IGCDBNode* node = page && id ? page->FindNode((std::string("effect/continual/") + id).c_str()) : nullptr)
        node->CreateLong("sys/continual")->SetValue(1);
    return S_OK;
}

void GearScenario::AgeContinualEffects() {
    IGCDBNode* effects = run_.pages.current.Get() ? run_.pages.current->FindNode("effect/continual") : nullptr;
    if (!effects) return;
    GearCDBCursor* cursor = effects->BeginChildren();
    while (IGCDBNode* effect = effects->NextChild(cursor)) {
        IGCDBDataLong* lifetime = effect->CreateLong("sys/lifetime");
        lifetime->SetValue(lifetime->GetValue() + 1);
    }
    effects->EndChildren(cursor);
}

void GearScenario::PruneContinualEffects() {
    IGCDBNode* effects = run_.pages.current.Get() ? run_.pages.current->FindNode("effect/continual") : nullptr;
    if (!effects) return;
    const auto depth = static_cast<int32_t>(run_.callStack.size());
    const int32_t level = run_.level;
    const std::string big = Top() ? Top()->label.bigName : "";
    auto longOf = [](IGCDBNode* node, const char* path) {
        IGCDBDataLong* value = node->FindLong(path);
        return value ? value->GetValue() : 0;
    };
    std::vector<std::string> gone;
    GearCDBCursor* cursor = effects->BeginChildren();
    while (IGCDBNode* effect = effects->NextChild(cursor)) {
        const int32_t s = longOf(effect, "sys/stack_level");
        const int32_t c = longOf(effect, "sys/exec_count");
        IGCDBDataString* l = effect->FindString("sys/label");
        const bool outOfScope = c == level && (s > depth || (s == depth && big != (l ? l->GetValue() : "")));
        if (!outOfScope) continue;
        if (longOf(effect, "sys/continual") != 0) {
            effect->CreateLong("sys/continual")->SetValue(0);
            effect->CreateLong("sys/stack_level")->SetValue(depth);
            effect->CreateLong("sys/exec_count")->SetValue(level);
            effect->CreateString("sys/label")->SetValue(big.c_str());
        } else {
            gone.emplace_back(effect->GetName());
        }
    }
    effects->EndChildren(cursor);
    for (const std::string& name : gone) effects->RemoveNode(name.c_str());
}
