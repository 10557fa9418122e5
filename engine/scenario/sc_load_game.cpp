// Loading a saved game into the running player: the page, the local variables, the
// call stack placed back on its labels and lines, the open condition blocks, the
// backlog and the play time.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/base/format_string.h"
#include "engine/scenario/sc_limits.h"
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/scenario.h"

struct ScSavedStack {
    std::vector<ScCallFrame> frames;  // bottom first, each on the row it resumes
    std::vector<int32_t> offsets;     // of each frame's row from its line's first row
    // The condition blocks open where the game resumes, when the save kept them or the rows
    // of a line resumed inside tell them.
    std::optional<std::vector<int32_t>> scopes;
};

namespace {

// The word of a row that runs a command without parameters, as the run loop reads it
// (trailing blanks allowed); empty for any other row.
std::string BareCommand(const std::string& seq) {
    const size_t end = seq.find(' ');
    if (end != std::string::npos && seq.find_first_not_of(" \t", end) != std::string::npos) return {};
    return seq.substr(0, end);
}
bool OpensBlock(const std::string& word) { return word == "$true_begin" || word == "$false_begin"; }
bool ClosesBlock(const std::string& word) { return word == "$true_end" || word == "$false_end"; }
// A saved number that is missing reads as 0; one stored as another kind of value is damage,
// not 0.
std::optional<int32_t> SavedNumber(IGCDBNode* node, const char* key) {
    IGCDBData* data = node->FindData(key);
    if (!data) return 0;
    if (data->GetType() != GEAR_CDB_TYPE_LONG) return std::nullopt;
    return static_cast<IGCDBDataLong*>(data)->GetValue();
}

}  // namespace

// The blocks a frame's line opens before the row it resumes on are open there: no label
// lies between, and a block that was passed over ends before the row. Each holds the flag
// its opening word pushes. A "$true" or "$false" part passed over may have held an opening
// or closing row that never ran, so a line with both tells nothing.
std::optional<std::vector<int32_t>> GearScenario::BlocksOpenInLine(const ScCallFrame& frame, int32_t lineStart,
                                                                   IGCDBNode* local) {
    std::vector<int32_t> open;
    bool parts = false, blocks = false;
    for (int32_t row = lineStart; row < frame.row; ++row) {
        const std::string seq = ReplaceDefines(RawCell(frame, row, SC_COL_SEQ).c_str(), local);
        const std::string part = seq.substr(0, seq.find(' '));
        parts = parts || part == "$true" || part == "$false";
        const std::string word = BareCommand(seq);
        blocks = blocks || OpensBlock(word);
        if (OpensBlock(word)) open.push_back(word == "$true_begin" ? 1 : 0);
        else if (ClosesBlock(word) && !open.empty()) open.pop_back();
    }
    if (parts && blocks) return std::nullopt;
    return open;
}

bool GearScenario::PlaceSavedStack(IGCDBNode* data, IGCDBNode* local, ScSavedStack* out) {
    // Deeper than a gosub may go: no game wrote it, and placing it would take long.
    if (data->FindNode(GearFormatString("sequence/%d", static_cast<int>(kScCallDepthMax)).c_str())) return false;
    for (int k = 0;; ++k) {
        IGCDBNode* saved = data->FindNode(GearFormatString("sequence/%d", k).c_str());
        if (!saved) return true;
        const ScLabel* label = FindLabel(ScSettingText(saved, "label"));
        if (!label) return false;
        ScCallFrame frame;
        frame.label = *label;
        const auto file = files_.find(label->fileNumber);
        if (file == files_.end() || !file->second->table) return false;
        frame.file = file->second;
        std::optional<int32_t> line = SavedNumber(saved, "lineno");
        if (!line) return false;
        frame.lineNo = *line;
        frame.row = LineStartRow(frame, frame.lineNo, local);
        if (frame.row < 0) return false;

        // A game kept as it left by "$exit" may go on from a continuation row of the line.
        // An offset that leaves the label (past the file, past an empty line cell, onto
        // another label's rows) is damage, not a place to go on from.
        const std::optional<int32_t> offset = SavedNumber(saved, "lineoffset");
        const int32_t rows = frame.file->table->GetRowCount();
        if (!offset) return false;
        const int32_t by = *offset;
        if (by < 0 || by >= rows - frame.row) return false;
        for (int row = frame.row + 1; row <= frame.row + by; ++row) {
            const std::string seq = RawCell(frame, row, SC_COL_SEQ);
            if (ReplaceDefines(RawCell(frame, row, SC_COL_LINE).c_str(), local).empty()) return false;
            if (!seq.empty() && (seq[0] == '@' || seq[0] == '&' || seq[0] == '*')) return false;
        }
        const int32_t lineStart = frame.row;
        frame.row += by;
        const std::optional<std::vector<int32_t>> inLine =
            by > 0 ? BlocksOpenInLine(frame, lineStart, local) : std::vector<int32_t>();
        if (IGCDBData* scopes = saved->FindData("scopes")) {
            if (scopes->GetType() != GEAR_CDB_TYPE_LONGARRAY) return false;
            auto* open = static_cast<IGCDBDataLongArray*>(scopes);
            const int32_t count = open->GetCount();
            // Blocks that "$exit" or "$go" left open stay open through restarts, so the rows
            // of the scenario do not bound them; a save holds no more than the top of them.
            if (count > kScScopeDepthMax) return false;
            if (inLine && count < static_cast<int32_t>(inLine->size())) return false;
            out->scopes.emplace();
            for (int32_t i = 0; i < count; ++i) {
                const int32_t flag = open->GetValue(i);
                if (flag != 0 && flag != 1) return false;
                out->scopes->push_back(flag);
            }
        } else if (!inLine) {
            // Kept before saves held their open blocks, in a line whose rows cannot tell
            // which are open: its closing rows would find blocks the game may not have.
            return false;
        } else if (!inLine->empty()) {
            // The same, where the rows tell: the blocks they opened are opened again.
            out->scopes = *inLine;
        }
        out->frames.push_back(frame);
        out->offsets.push_back(by);
    }
}

bool GearScenario::ReadSavedGame(IGStream* in, ref_ptr<IGCDBNode>* data, ScSavedStack* stack) {
    if (FAILED(ReadSaveData(in, nullptr, reinterpret_cast<IGCDBNode**>(data->Receive()))) || !data->Get())
        return false;
    if (!(*data)->FindNode("page")) return false;
    if (!PlaceSavedStack(data->Get(), (*data)->FindNode("local"), stack)) return false;
    // More pages than the backlog keeps: no game wrote them.
    return !(*data)->FindNode(GearFormatString("history/%d", kScBacklogPages).c_str());
}

HRESULT GearScenario::CanLoadGame(IGStream* in) {
    ref_ptr<IGCDBNode> data;
    ScSavedStack stack;
    return ReadSavedGame(in, &data, &stack) ? S_OK : E_FAIL;
}

// Everything is decoded and checked before the running game is touched.
HRESULT GearScenario::LoadGame(IGStream* in) {
    ref_ptr<IGCDBNode> data;
    ScSavedStack stack;
    if (!ReadSavedGame(in, &data, &stack)) return E_FAIL;
    IGCDBNode* page = data->FindNode("page");
    IGCDBNode* local = data->FindNode("local");

    Restart(nullptr);
    run_.pages.Reset();
    run_.pages.current->CopyFrom(page);
    run_.pages.restored = true;
    if (local) vars_.Local()->CopyFrom(local);
    IGCDBDataLong* savedLine = run_.pages.current->FindLong("/exec_ptr/lineno");
    vars_.Local()->CreateLong("/autosave/lastload_lineno")->SetValue(savedLine ? savedLine->GetValue() : 0);

    run_.callStack.clear();
    for (const ScCallFrame& frame : stack.frames) {
        run_.callStack.emplace_back();
        SetFrameLabel(frame.label);
        Top()->row = frame.row;
        Top()->lineNo = frame.lineNo;
    }
    // Only the save's: a save without them (none open, or made before saves kept them)
    // resumes with none open, whatever the loading game had open.
    run_.scopeStack = stack.scopes.value_or(std::vector<int32_t>());
    for (ScCallFrame& frame : run_.callStack) frame.lineScopes = run_.scopeStack;

    ClearHistory();
    for (int n = 0;; ++n) {
        IGCDBNode* entry = data->FindNode(GearFormatString("history/%d", n).c_str());
        if (!entry) break;
        AddHistory(entry, true);
    }
    IGCDBDataLong* played = vars_.Local()->FindLong("game/playtime");
    saves_.SetCarriedSeconds(played ? played->GetValue() : 0);

    // A continuation row takes no save point of its own: until the next line, a save
    // stores the point that "$exit" kept, as it was loaded.
    if (std::any_of(stack.offsets.begin(), stack.offsets.end(), [](int32_t o) { return o > 0; })) {
        saves_.NewPageRecord(run_.pages.current.Get(), vars_.Local(), run_.callStack, run_.scopeStack, history_);
        for (size_t k = 0; k < stack.offsets.size(); ++k)
            saves_.SetLineOffset(k, stack.offsets[k], run_.scopeStack);
    }
    return S_OK;
}
