// Loading a saved game into the running player: the page, the local variables, the
// call stack placed back on its labels and lines, the backlog and the play time.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/base/format_string.h"
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/scenario.h"

// Everything is decoded and checked before the running game is touched.
HRESULT GearScenario::LoadGame(IGStream* in) {
    ref_ptr<IGCDBNode> data;
    if (FAILED(ReadSaveData(in, nullptr, reinterpret_cast<IGCDBNode**>(data.Receive()))) || !data.Get())
        return E_FAIL;
    IGCDBNode* page = data->FindNode("page");
    if (!page) return E_FAIL;

    Restart(nullptr);
    run_.pages.Reset();
    run_.pages.current->CopyFrom(page);
    if (IGCDBNode* local = data->FindNode("local")) vars_.Local()->CopyFrom(local);
    IGCDBDataLong* savedLine = run_.pages.current->FindLong("/exec_ptr/lineno");
    vars_.Local()->CreateLong("/autosave/lastload_lineno")->SetValue(savedLine ? savedLine->GetValue() : 0);

    run_.callStack.clear();
    std::vector<int32_t> offsets;  // of each frame, 0 for none
    for (int k = 0;; ++k) {
        IGCDBNode* frame = data->FindNode(GearFormatString("sequence/%d", k).c_str());
        if (!frame) break;
        IGCDBDataLong* line = frame->FindLong("lineno");
        run_.callStack.emplace_back();
        if (FAILED(EnterLabelAtLine(ScSettingText(frame, "label").c_str(), line ? line->GetValue() : 0)))
            return E_FAIL;
        // A game kept as it left by "$exit" may go on from a continuation row of the line.
        // An offset past the label's rows (past the file, or where an empty line cell ends
        // the label) is damage, not a place to go on from.
        IGCDBDataLong* offset = frame->FindLong("lineoffset");
        offsets.push_back(offset ? std::max(offset->GetValue(), 0) : 0);
        if (offsets.back() > 0) {
            ScCallFrame* top = Top();
            const int64_t rows = top->file && top->file->table ? top->file->table->GetRowCount() : 0;
            const int64_t row = int64_t{top->row} + offsets.back();
            if (row >= rows || CellAt(static_cast<int>(row), SC_COL_LINE).empty()) return E_FAIL;
            top->row = static_cast<int32_t>(row);
        }
    }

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
    if (std::any_of(offsets.begin(), offsets.end(), [](int32_t o) { return o > 0; })) {
        saves_.NewPageRecord(run_.pages.current.Get(), vars_.Local(), run_.callStack, history_);
        for (size_t k = 0; k < offsets.size(); ++k) saves_.SetLineOffset(k, offsets[k]);
    }
    return S_OK;
}

