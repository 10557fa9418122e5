// Labels and the call stack: going to a label by the rules of its kind, calling and
// returning from subroutine labels, ending the run, and placing a frame at a line.
#include "engine/base/format_string.h"
#include "engine/scenario/sc_limits.h"
#include "engine/scenario/scenario.h"
#include "platform/c_locale.h"
#include "platform/sjis_text.h"

namespace {

// The mark a continuation row holds in its line column. It is built once through GearSjis and
// returned by reference, so each comparison reuses it.
const std::string& Arrow() {
    static const std::string arrow = GearSjis("↓");
    return arrow;
}

}  // namespace

// Labels are keyed by full name, "big.sub" for a sub label. The pointer points into labels_ and is
// null when no label has that name.
const ScLabel* GearScenario::FindLabel(const std::string& fullName) const {
    auto it = labels_.find(fullName);
    return it == labels_.end() ? nullptr : &it->second;
}

// The running frame's cell, or "" when there is no frame. Defines are left as written; CellAt
// replaces them.
std::string GearScenario::RawCell(int row, int column) const {
    return run_.callStack.empty() ? std::string() : RawCell(run_.callStack.back(), row, column);
}

// "" when there is no file or table, the file has no such column (Column gives a negative number),
// or the row is outside the table.
std::string GearScenario::RawCell(const ScCallFrame& frame, int row, int column) {
    if (!frame.file || !frame.file->table) return {};
    const int col = frame.file->Column(column);
    if (col < 0 || row < 0 || row >= frame.file->table->GetRowCount()) return {};
    return frame.file->table->GetString(col, row);
}

std::string GearScenario::CellAt(int row, int column) { return ReplaceDefines(RawCell(row, column).c_str()); }

bool GearScenario::HasColumn(int column) const {
    return !run_.callStack.empty() && run_.callStack.back().file && run_.callStack.back().file->Column(column) >= 0;
}

bool GearScenario::IsContinuationRow(int row) { return CellAt(row, SC_COL_LINE) == Arrow(); }

// Whether the row after the running one closes the running label, so stepping past it returns. It
// closes at the table's end, on an empty line cell, or on a sequence mark the label's kind stops
// at. A big or sub label stops only at '&'; a gosub label also stops at '@'. So a next row marked
// "@x" ends a gosub label but not a big one, and '*' never ends either.
bool GearScenario::SectionEndsAfter() {
    const ScCallFrame* frame = Top();
    if (!frame) return true;
    const int row = frame->row + 1;
    if (!frame->file || !frame->file->table || row >= frame->file->table->GetRowCount()) return true;
    if (CellAt(row, SC_COL_LINE).empty()) return true;
    const std::string seq = RawCell(row, SC_COL_SEQ);
    const char mark = seq.empty() ? '\0' : seq[0];
    const int32_t kind = frame->label.kind;
    if ((kind == SC_LABEL_BIG || kind == SC_LABEL_SUB) && mark == '&') return true;
    if ((kind == SC_LABEL_GOSUB || kind == SC_LABEL_GOSUB_SUB) && (mark == '&' || mark == '@')) return true;
    return false;
}

// The decision comes before the row moves, because SectionEndsAfter looks one row past the current
// one. When the section ends, the frame is popped, and END is returned once IsStopped reports the
// run stopped.
GEAR_SC_SEQ_RESULT GearScenario::StepRow() {
    if (!Top()) return GEAR_SC_SEQ_END;
    const bool ends = SectionEndsAfter();
    ++Top()->row;
    if (ends) Return(false);
    return IsStopped() ? GEAR_SC_SEQ_END : GEAR_SC_SEQ_DONE;
}

// Puts the top frame at the label's first row, with a null file when its number is not loaded. It
// records the blocks open now, marks the label read and prunes continual effects. It does nothing
// without a frame.
void GearScenario::SetFrameLabel(const ScLabel& label) {
    ScCallFrame* frame = Top();
    if (!frame) return;
    frame->label = label;
    auto file = files_.find(label.fileNumber);
    frame->file = file == files_.end() ? nullptr : file->second;
    frame->row = label.row;
    frame->lineNo = label.lineNo;
    frame->lineScopes = run_.scopeStack;
    MarkLabelRead();
    PruneContinualEffects();
}

HRESULT GearScenario::EnterLabel(const char* name, bool checkOnly) { return EnterLabelImpl(name, checkOnly, true); }

HRESULT GearScenario::EnterLabelEx(const char* name, bool checkOnly) { return EnterLabelImpl(name, checkOnly, false); }

// Inside a run, a name is tried first under the running big label ("big.name"), then as a full
// name; on an empty stack it is tried only as a full name. The kind rules are checked in this
// order: a sub label must be in the running big label; from inside a gosub label a big label
// cannot be reached; a gosub label cannot be gone to.
HRESULT GearScenario::EnterLabelImpl(const char* name, bool checkOnly, bool kindRules) {
    const std::string wanted = name ? name : "";
    const bool fresh = run_.callStack.empty();
    const ScLabel* target = nullptr;
    if (fresh) {
        target = FindLabel(wanted);
    } else {
        target = FindLabel(Top()->label.bigName + "." + wanted);
        if (!target) target = FindLabel(wanted);
    }
    if (!target) {
        static const std::string format = GearSjis("go:指定ラベルが見つからない:(%s);");
        TraceFormat(format.c_str(), wanted.c_str());
        return E_FAIL;
    }
    if (kindRules && !fresh) {
        const ScLabel& running = Top()->label;
        const char* refusal = nullptr;
        if (!target->subName.empty()) {
            if (target->bigName != running.bigName) refusal = "go:飛び先が、他の大ラベルまたはサブラベルに属している(%s)";
        } else if (running.kind == SC_LABEL_GOSUB || running.kind == SC_LABEL_GOSUB_SUB) {
            refusal = "go:サブラベル内から、大ラベルへのgoはできません(%s)";
        } else if (target->kind == SC_LABEL_GOSUB) {
            refusal = "go:飛び先が、サブラベルです(%s)";
        }
        if (refusal) {
            TraceFormat(GearSjis(refusal).c_str(), wanted.c_str());
            return E_FAIL;
        }
    }
    // Checking moves nothing, not even onto an empty stack.
    if (checkOnly) return S_OK;
    const ScLabel entered = *target;
    // Only a fresh run gets a new frame; otherwise go moves the top frame in place.
    if (fresh) run_.callStack.emplace_back();
    SetFrameLabel(entered);
    return S_OK;
}

// The caller's frame is first sent to the return label with go's rules, then a new frame is pushed
// at the target. Popping the callee therefore resumes the caller at the return label.
HRESULT GearScenario::Gosub(const char* target, const char* returnLabel, bool checkOnly) {
    const std::string ret = returnLabel ? returnLabel : "";
    // Without its return label the caller would resume on the gosub row and call again for
    // ever: it resumes on the row after it instead.
    bool resumeAfterRow = false;
    if (FAILED(EnterLabel(ret.c_str(), checkOnly))) {
        static const std::string format = GearSjis("gosub:戻り先ラベル設定失敗(%s)");
        TraceFormat(format.c_str(), ret.c_str());
        resumeAfterRow = !checkOnly;
    }
    const std::string wanted = target ? target : "";
    const ScLabel* label = FindLabel(wanted);
    if (!label) {
        static const std::string format = GearSjis("gosub:飛び先ラベルが見つからない(%s)");
        TraceFormat(format.c_str(), wanted.c_str());
        return E_FAIL;
    }
    if (label->kind != SC_LABEL_GOSUB && label->kind != SC_LABEL_GOSUB_SUB) {
        static const std::string format = GearSjis("gosub:飛び先ラベルがサブラベルではありません(%s)");
        TraceFormat(format.c_str(), wanted.c_str());
        return E_FAIL;
    }
    if (checkOnly) return S_OK;
    // The depth check comes after the checkOnly return, so checking never ends a run.
    if (run_.callStack.size() >= kScCallDepthMax) {
        // A story that calls without returning would grow without end: the run ends here.
        static const std::string format = GearSjis("gosub:呼び出しが深すぎます(%s)");
        TraceFormat(format.c_str(), wanted.c_str());
        run_.callStack.clear();
        PruneContinualEffects();
        return E_FAIL;
    }
    const ScLabel entered = *label;
    // This advances the caller's frame before the push. If the gosub row was the last of its
    // section, StepRow pops the caller, and the callee later returns to the frame below it.
    if (resumeAfterRow) StepRow();
    run_.callStack.emplace_back();
    SetFrameLabel(entered);
    return S_OK;
}

// Pops only the top frame; a stack left empty means the run has ended.
HRESULT GearScenario::Return(bool checkOnly) {
    if (checkOnly) return S_OK;
    if (run_.callStack.empty()) {
        static const std::string message = GearSjis("return:戻り先がありません");
        Trace(message.c_str());
        return E_FAIL;
    }
    run_.callStack.pop_back();
    PruneContinualEffects();
    return S_OK;
}

// Ends the run and writes the code to "exit/code" in the system tree when there is one, using ""
// for a null code.
HRESULT GearScenario::Exit(const char* code, bool checkOnly) {
    if (checkOnly) return S_OK;
    run_.callStack.clear();
    if (IGCDBNode* sys = system_.Get())
        if (IGCDBDataString* value = sys->CreateString("exit/code")) value->SetValue(code ? code : "");
    PruneContinualEffects();
    return S_OK;
}

// A frame is pushed only onto an empty stack. A line that cannot be found still returns E_FAIL
// after the frame already stands at the label's first row.
HRESULT GearScenario::EnterLabelAtLine(const char* name, int32_t lineNo) {
    const ScLabel* label = FindLabel(name ? name : "");
    if (!label) return E_FAIL;
    const ScLabel entered = *label;
    const bool pushed = run_.callStack.empty();
    if (pushed) run_.callStack.emplace_back();
    SetFrameLabel(entered);
    ScCallFrame* frame = Top();
    const int row = LineStartRow(lineNo);
    if (row < 0) return E_FAIL;
    frame->row = row;
    frame->lineNo = lineNo;
    return S_OK;
}

int GearScenario::LineStartRow(int32_t lineNo) {
    const ScCallFrame* frame = Top();
    return frame ? LineStartRow(*frame, lineNo, vars_.Local()) : -1;
}

// Scans from the label's row to the end of the file, not just to the label's end. Arrow and empty
// line cells are skipped, and the first row whose parsed line number equals lineNo is returned.
int GearScenario::LineStartRow(const ScCallFrame& frame, int32_t lineNo, IGCDBNode* local) {
    const int rows = frame.file && frame.file->table ? frame.file->table->GetRowCount() : 0;
    for (int row = frame.label.row; row < rows; ++row) {
        const std::string line = ReplaceDefines(RawCell(frame, row, SC_COL_LINE).c_str(), local);
        if (line == Arrow() || line.empty() || plat::ParseIntegerC(line.c_str()) != lineNo) continue;
        return row;
    }
    return -1;
}

// Writes a page record as though the run had already stepped past this row, then puts the copied
// stack back as it was. Ending the section only pops a frame: there is no Return, so no effects
// are pruned.
void GearScenario::NewPageRecordAfterRow() {
    if (!run_.pageRecordsEnabled || run_.callStack.empty()) return;
    const std::vector<ScCallFrame> running = run_.callStack;
    // The step of the run loop, without what a real return does to the stage.
    const bool ends = SectionEndsAfter();
    ++Top()->row;
    int32_t offset = 0;
    if (ends) {
        run_.callStack.pop_back();
    } else {
        ScCallFrame* frame = Top();
        const std::string line = CellAt(frame->row, SC_COL_LINE);
        if (line != Arrow()) frame->lineNo = static_cast<int32_t>(plat::ParseIntegerC(line.c_str()));
        else offset = frame->row - LineStartRow(frame->lineNo);
    }
    // The save goes on from the row after this one, with the blocks open now.
    if (ScCallFrame* frame = Top()) frame->lineScopes = run_.scopeStack;
    NewPageRecord();
    ScSavePoint& point = saves_.Point();
    if (point.page.Get()) point.page->RemoveNode("sequence");
    if (!run_.callStack.empty()) saves_.SetLineOffset(run_.callStack.size() - 1, offset, run_.scopeStack);
    run_.callStack = running;
}

// The file is matched by name with a case-insensitive Shift-JIS comparison. The search walks up
// from the row to row 1. The first non-arrow line cell gives the line number, a '*' met before the
// big mark gives the sub label, and the first '@' or '&' gives the big label.
HRESULT GearScenario::SetExecPosition(const char* fileName, int32_t row) {
    std::shared_ptr<ScScenarioFile> file;
    for (const auto& [number, f] : files_)
        if (plat::SjisCompareNoCase(f->name, fileName ? fileName : "") == 0) {
            file = f;
            break;
        }
    if (!file || !file->table) return E_FAIL;
    auto cell = [&file](int r, int column) {
        const int col = file->Column(column);
        return col < 0 || r >= file->table->GetRowCount() ? std::string() : file->table->GetString(col, r);
    };
    int32_t lineNo = 0;
    std::string big, small;
    bool haveBig = false, haveSmall = false;
    for (int r = row; r >= 1 && !haveBig; --r) {
        const std::string line = cell(r, SC_COL_LINE);
        if (lineNo == 0 && line != Arrow()) lineNo = static_cast<int32_t>(plat::ParseIntegerC(line.c_str()));
        const std::string seq = cell(r, SC_COL_SEQ);
        if (seq.empty()) continue;
        if (seq[0] == '*' && !haveSmall) {
            small = seq.substr(1);
            haveSmall = true;
        } else if (seq[0] == '@' || seq[0] == '&') {
            big = seq.substr(1);
            haveBig = true;
        }
    }
    std::string label;
    if (haveBig) {
        label = haveSmall ? big + "." + small : big;
    } else {
        // With no big mark above the row, the label is the file's label on the latest row before
        // it, and a later label on an equal row wins. Failing that, it is the first of the file's
        // labels met in labels_.
        const ScLabel* best = nullptr;
        const ScLabel* first = nullptr;
        for (const auto& [name, l] : labels_) {
            if (l.fileNumber != file->number) continue;
            if (!first) first = &l;
            if (l.row < row && (!best || l.row >= best->row)) best = &l;
        }
        if (!best) best = first;
        if (!best) return E_FAIL;
        label = best->fullName;
    }
    return EnterLabelAtLine(label.c_str(), lineNo);
}
