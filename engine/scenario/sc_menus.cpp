// The choice menu and the jump menu: blocks of rows on one line number that become a
// menu node for the director, and the checker's scan of them.
#include "engine/app/app.h"
#include "engine/base/format_string.h"
#include "engine/config/cdb_node.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/scenario/scenario.h"
#include "platform/c_locale.h"
#include "platform/sjis_text.h"

namespace {

// The id of the jump menu's extra item for the branch that %jump% already picks; it takes display
// position 0, and choosing it makes $jump_end read %jump% again.
constexpr int32_t kOriginalBranch = 99999;

// Parses a menu id with the C-locale integer reader and narrows the result to 32 bits.
int32_t MenuInt(const std::string& text) { return static_cast<int32_t>(plat::ParseIntegerC(text.c_str())); }

// The label that item id jumps to, or empty when the item has no jump string, e.g. an id that no
// item row created, or one that only a $menu_disable row touched; callers treat empty as no
// target.
std::string JumpOf(IGCDBNode* menu, int32_t id) {
    IGCDBDataString* jump = menu->FindString(GearFormatString("menu_item/%d/jump", id).c_str());
    return jump ? jump->GetValue() : "";
}

// Shows menu through the director: 1 with the chosen item's id, else what the command
// answers (the director's own answer, or an error traced when it chose without an id).
int32_t AskDirector(IGScDirector* director, IGScPlayer* player, IGCDBNode* menu, int32_t* chosen) {
    // Without a director the command answers done and nothing is chosen; only an answer of 1 means
    // an item was picked.
    const int32_t r = director ? director->ShowMenu(menu) : GEAR_SC_SEQ_DONE;
    if (r != 1) return r;
    IGCDBDataLong* result = menu->FindLong("result/id");
    if (!result) {
        static const std::string message = GearSjis("$menu_end:メニューからの戻り値が異常です(1)");
        player->Trace(message.c_str());
        return GEAR_SC_SEQ_ERROR;
    }
    *chosen = result->GetValue();
    return 1;
}

}  // namespace

// Moves the run one row into a menu or jump block and parses that row into row. SectionEndsAfter
// is checked first so the step never leaves the label; in that case the run also exits. A row on
// another line number is traced and left as the current row. Either failure returns false, and
// callers answer with an error.
bool GearScenario::StepBlockRow(const char* block, ScCommandLine* row) {
    if (SectionEndsAfter()) {
        static const std::string format = GearSjis("$%s_begin:$%s_endの前にラベルが終わりました");
        TraceFormat(format.c_str(), block, block);
        Exit(nullptr, false);
        return false;
    }
    StepRow();
    if (!IsContinuationRow(Top()->row)) {
        static const std::string format = GearSjis("$%s_begin:同一の行番号である必要があります");
        TraceFormat(format.c_str(), block);
        return false;
    }
    ParseCommandLine(Cell(SC_COL_SEQ).c_str(), row);
    return true;
}

// A $menu_begin that is not at the line top is only traced; the block still runs. The mode is
// compared without case: mem_only shows the menu only while %memory% is nonzero, mem_no only while
// it is zero, and any other mode always shows it.
int32_t GearScenario::MenuBlock(const std::vector<std::string>& params, bool lineTop) {
    const std::string title = params.size() > 0 ? params[0] : "";
    const std::string mode = params.size() > 1 ? params[1] : "";
    if (!lineTop) {
        static const std::string format = GearSjis("%s:このコマンドはライントップである必要があります");
        TraceFormat(format.c_str(), "$menu_begin");
    }
    const bool memOnly = plat::SjisCompareNoCase(mode, "mem_only") == 0;
    const bool memNo = plat::SjisCompareNoCase(mode, "mem_no") == 0;
    bool show = true;
    if (memOnly) show = GetFlag("%memory%") != 0;
    else if (memNo) show = GetFlag("%memory%") == 0;

    AppFrameStep();
    NewPageRecord();
    ref_ptr<IGCDBNode> menu(new GearCDBNode());
    menu->CreateString("menu_info/title")->SetValue(title.c_str());
    menu->CreateString("menu_info/param")->SetValue(mode.c_str());
    // Indexed by item id and holding each item's position in row order: item rows with ids 5 then
    // 2 give order[5]=0 and order[2]=1.
    IGCDBDataLongArray* order = menu->CreateLongArray("menu_info/order");
    int32_t j = 0;
    for (;;) {
        ScCommandLine row;
        if (!StepBlockRow("menu", &row)) return GEAR_SC_SEQ_ERROR;
        const std::string word = row.command;
        const std::vector<std::string>& p = row.params;
        if (word == "$menu_item") {
            // An item row takes an id, a text, a label and an optional condition; any other count
            // is traced and the row is skipped.
            if (p.size() < 3 || p.size() > 4) {
                static const std::string message = GearSjis("$menu_item:パラメータが異常です");
                Trace(message.c_str());
                continue;
            }
            // With %memory% at 2, only items whose label is recorded as read in the global
            // variables are offered.
            const bool replay2 = GetFlag("%memory%") == 2;
            const int32_t id = MenuInt(p[0]);
            // The label is looked up first inside the current label's big name, then exactly as
            // written.
            const ScLabel* label = FindLabel(Top()->label.bigName + "." + p[2]);
            if (!label) label = FindLabel(p[2]);
            const bool read =
                label && vars_.Global() && vars_.Global()->FindLong(("labels/" + label->fullName).c_str()) != nullptr;
            if (replay2 && !read) continue;
            if (p.size() == 4) GearScNoteRan("menu.condition");
            if (read) GearScNoteRan("menu.jump_flag");
            // When the node cannot be made, the item is dropped and does not count toward j.
            IGCDBNode* item = menu->CreateNode(GearFormatString("menu_item/%d", id).c_str());
            if (!item) continue;
            item->CreateString("text")->SetValue(p[1].c_str());
            item->CreateString("jump")->SetValue(p[2].c_str());
            item->CreateLong("jumpflag")->SetValue(read ? 1 : 0);
            item->CreateLong("show")->SetValue(p.size() == 4 ? (EvalOperand(p[3].c_str()) != 0 ? 1 : 0) : 1);
            order->SetValue(id, j++);
        } else if (word == "$menu_disable" && p.size() == 1) {
            // A $menu_disable row with another parameter count, like any unknown row, is passed
            // over without a trace.
            menu->CreateLong(GearFormatString("menu_item/%d/show", MenuInt(p[0])).c_str())->SetValue(2);
        } else if (word == "$menu_end") {
            // j counts the items that were built, whatever their show value; a shown menu with
            // none of them exits the run.
            if (show && j == 0) {
                Exit(nullptr, false);
                return GEAR_SC_SEQ_DONE;
            }
            if (show) {
                ShowPendingScene();
                int32_t chosen = 0;
                if (const int32_t r = AskDirector(run_.director.Get(), this, menu.Get(), &chosen); r != 1) return r;
                // A mem_only menu stores the chosen id for a later mem_no menu and goes on after
                // the block without jumping.
                if (memOnly && GetFlag("%memory%") != 0) {
                    if (vars_.Local()) vars_.Local()->CreateLong("system/menu/memory/pre_select")->SetValue(chosen);
                    return GEAR_SC_SEQ_DONE;
                }
                const std::string target = JumpOf(menu.Get(), chosen);
                if (target.empty()) {
                    static const std::string message = GearSjis("$menu_end:メニューからの戻り値が異常です(0)");
                    Trace(message.c_str());
                    return GEAR_SC_SEQ_ERROR;
                }
                EnterLabel(target.c_str(), false);
                return GEAR_SC_SEQ_DONE;
            }
            // A hidden mem_no menu follows the id stored in pre_select (0 without local
            // variables); any other hidden menu just goes on after the block.
            if (memNo && GetFlag("%memory%") != 0) {
                const int32_t id = vars_.Local() ? vars_.Local()->CreateLong("system/menu/memory/pre_select")->GetValue() : 0;
                const std::string target = JumpOf(menu.Get(), id);
                if (target.empty()) {
                    static const std::string format = GearSjis("$menu_end(MEM_NO):選択IDに対応するラベルが異常です(ID=%d)");
                    TraceFormat(format.c_str(), id);
                    return GEAR_SC_SEQ_ERROR;
                }
                EnterLabel(target.c_str(), false);
            }
            return GEAR_SC_SEQ_DONE;
        }
    }
}

// Builds a jump menu, but shows it only in debug mode; otherwise %jump% picks the item at once.
// The extra item, captioned with the current %jump% value, comes first, and the item rows take
// positions from 1.
int32_t GearScenario::JumpBlock(bool lineTop) {
    if (!lineTop) {
        static const std::string format = GearSjis("%s:このコマンドはライントップである必要があります");
        TraceFormat(format.c_str(), "$jump_begin");
    }
    AppFrameStep();
    NewPageRecord();
    ref_ptr<IGCDBNode> menu(new GearCDBNode());
    IGCDBDataLongArray* order = menu->CreateLongArray("menu_info/order");
    const int32_t jump = GetFlag("%jump%");
    static const std::string caption = GearSjis("＃本来の分岐先へ(%%jump%%=%d)＃");
    menu->CreateString(GearFormatString("menu_item/%d/text", kOriginalBranch).c_str())
        ->SetValue(GearFormatString(caption.c_str(), jump).c_str());
    menu->CreateLong(GearFormatString("menu_item/%d/show", kOriginalBranch).c_str())->SetValue(1);
    order->SetValue(kOriginalBranch, 0);
    int32_t i = 1;
    for (;;) {
        ScCommandLine row;
        if (!StepBlockRow("jump", &row)) return GEAR_SC_SEQ_ERROR;
        const std::vector<std::string>& p = row.params;
        if (row.command == "$jump_item") {
            if (p.size() != 3) {
                static const std::string message = GearSjis("$jump_item:パラメータが異常です");
                Trace(message.c_str());
                continue;
            }
            const int32_t id = MenuInt(p[0]);
            IGCDBNode* item = menu->CreateNode(GearFormatString("menu_item/%d", id).c_str());
            if (!item) continue;
            // The id is appended to the text, so text A with id 3 shows as A(3).
            item->CreateString("text")->SetValue(GearFormatString("%s(%d)", p[1].c_str(), id).c_str());
            item->CreateString("jump")->SetValue(p[2].c_str());
            item->CreateLong("show")->SetValue(1);
            order->SetValue(id, i++);
        } else if (row.command == "$jump_end") {
            // %debug% counts only when defined and nonzero; a choice of the extra item falls back
            // to %jump%.
            int32_t id = jump;
            if (IsFlagDefined("%debug%") && GetFlag("%debug%") != 0) {
                int32_t chosen = 0;
                if (const int32_t r = AskDirector(run_.director.Get(), this, menu.Get(), &chosen); r != 1) return r;
                id = chosen == kOriginalBranch ? GetFlag("%jump%") : chosen;
            }
            const std::string target = JumpOf(menu.Get(), id);
            // When no item has the chosen id, the run steps one row on from $jump_end instead of
            // jumping.
            if (target.empty()) StepRow();
            else EnterLabel(target.c_str(), false);
            return GEAR_SC_SEQ_DONE;
        }
    }
}

// A checker pass over a menu or jump block: it reads the rows after the begin row by index and
// reports problems as traces. It returns done in every case.
int32_t GearScenario::ScanBlock(bool menu, bool lineTop) {
    const char* const begin = menu ? "$menu_begin" : "$jump_begin";
    const std::string item = menu ? "$menu_item" : "$jump_item";
    const std::string end = menu ? "$menu_end" : "$jump_end";
    if (!lineTop) {
        static const std::string format = GearSjis("%s:このコマンドはライントップである必要があります");
        TraceFormat(format.c_str(), begin);
    }
    const ScCallFrame* frame = Top();
    const int rows = frame && frame->file && frame->file->table ? frame->file->table->GetRowCount() : 0;
    // Without a frame the loop starts at rows (0), so no row is read and the missing end row is
    // reported.
    for (int r = frame ? frame->row + 1 : rows; r < rows; ++r) {
        // Unlike StepBlockRow, a row on another line number is traced and the scan goes on.
        if (!IsContinuationRow(r)) {
            static const std::string format = GearSjis("%s:同一の行番号である必要があります");
            TraceFormat(format.c_str(), begin);
        }
        ScCommandLine row;
        ParseCommandLine(CellAt(r, SC_COL_SEQ).c_str(), &row);
        if (row.command == item) {
            // A short item row reports its own count when the checker reaches it.
            if (row.params.size() >= 3 && FAILED(EnterLabel(row.params[2].c_str(), true))) {
                static const std::string format = GearSjis("%s:飛び先ラベルに問題あり");
                TraceFormat(format.c_str(), item.c_str());
            }
        } else if (row.command == end) {
            return GEAR_SC_SEQ_DONE;
        } else {
            // A row that is no command (a label, a comment) is named as written: an empty
            // word would not say which row it is.
            static const std::string format = GearSjis("%s...%s 使用できないコマンドが存在します(%s)");
            const std::string word = row.command.empty() ? RawCell(r, SC_COL_SEQ) : row.command;
            TraceFormat(format.c_str(), begin, end.c_str(), word.c_str());
        }
    }
    // The file ended before the block was closed.
    static const std::string format = GearSjis("%s:%sがありません");
    TraceFormat(format.c_str(), begin, end.c_str());
    return GEAR_SC_SEQ_DONE;
}
