/*
 * Scenario-side helpers for the game's director, each taking the scenario player. They set the
 * chapter title on entering a label, copy the page and the local "game" subtree into save
 * information, and run the game's "$" sequence commands. They also ask for the hero's name through
 * the app's name-entry screens and save an autosave before a choice menu. All of them read and
 * write the player's local, global and system configuration trees by slash-separated paths.
 */
#include "game/shell/director_parts.h"

#include <memory>
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/config/i_cdb_node.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/stage/sc_node_read.h"
#include "game/shell/app_class.h"
#include "game/shell/popup_notices.h"
#include "platform/sjis_text.h"

namespace {

// Creates the string at the path if needed; a null node writes nothing.
void SetText(IGCDBNode* node, const char* path, const std::string& text) {
    if (node) node->CreateString(path)->SetValue(text.c_str());
}

// Returns the index-th string of the page's "sequence/param" array. It is empty when the page or
// array is missing, the data is not a string array, or the index is past the end: with two
// parameters, index 2 gives "".
std::string Parameter(IGCDBNode* page, int index) {
    IGCDBData* data = page ? page->FindData("sequence/param") : nullptr;
    if (!data || data->GetType() != GEAR_CDB_TYPE_STRINGARRAY) return {};
    auto* list = static_cast<IGCDBDataStringArray*>(data);
    return index < list->GetCount() ? list->GetValue(index) : "";
}

std::unique_ptr<AvgNameEntry> NameEntryScreens() {
    AppClass* app = GetAppClass();
    // Null when there is no app or it supplies no name-entry factory; the caller then skips the
    // question loop.
    return app && app->Screens().nameEntry ? app->Screens().nameEntry() : nullptr;
}

}  // namespace

void AvgEnterChapter(IGScPlayer* player, const char* label) {
    // Needs the player's table node with a "chapter" child, and a label; otherwise nothing
    // changes.
    IGCDBNode* chapters = player && player->GetTableNode() ? player->GetTableNode()->FindNode("chapter") : nullptr;
    if (!chapters || !label) return;
    GearCDBCursor* cursor = chapters->BeginChildren();
    // Every row is visited and each match overwrites the title, so the last matching row wins.
    while (IGCDBNode* row = chapters->NextChild(cursor))
        if (plat::SjisCompareNoCase(row->GetName(), label) == 0) {
            GearScNoteRan("chapter.title");
            SetText(player->GetLocalNode(), "game/chapter/title", ScStringOf(row, "title"));
        }
    chapters->EndChildren(cursor);
}

void AvgFillSaveState(IGScPlayer* player, IGCDBNode* info) {
    if (!player || !info) return;
    // Only what exists is copied: with no current page the info gets no "page" node.
    if (IGCDBNode* page = player->GetCurrentPage()) info->CreateNode("page")->CopyFrom(page);
    if (IGCDBNode* local = player->GetLocalNode())
        if (IGCDBNode* game = local->FindNode("game")) info->CreateNode("game")->CopyFrom(game);
}

GEAR_SC_SEQ_RESULT AvgGameCommand(IGScPlayer* player, IGCDBNode* page, bool checkOnly) {
    const std::string command = ScStringOf(page, "sequence/command");
    const bool known = command == "$warning" || command == "$name_entry" || command == "$set_title" ||
                       command == "$staffroll";
    // Checking answers DONE for the four known commands and ERROR for any other; executing always
    // answers DONE.
    if (checkOnly) return known ? GEAR_SC_SEQ_DONE : GEAR_SC_SEQ_ERROR;
    if (known) GearScNoteRan("command");
    // Of the known commands only these two act; "$warning" and "$staffroll" are only noted as run.
    if (command == "$name_entry") AvgRunNameEntry(player);
    if (command == "$set_title" && player) SetText(player->GetLocalNode(), "game/chapter/title", Parameter(page, 0));
    return GEAR_SC_SEQ_DONE;
}

void AvgRunNameEntry(IGScPlayer* player) {
    if (!player) return;
    GearScNoteRan("name.entry");
    IGCDBNode* local = player->GetLocalNode();
    IGCDBNode* global = player->GetGlobalNode();
    IGCDBNode* system = player->GetSystemConfig();
    const std::string defaultFirst = ScStringOf(local, "namemod/default/first");
    const std::string defaultLast = ScStringOf(local, "namemod/default/last");
    std::string first = ScStringOf(global, "namemod/last_enter/first");
    std::string last = ScStringOf(global, "namemod/last_enter/last");
    std::unique_ptr<AvgNameEntry> screens = NameEntryScreens();
    static const std::string before = GearSjis("主人公の名前を決定してください。\n現在の名前は「");
    static const std::string space = GearSjis("　");
    static const std::string after = GearSjis("」です。");
    // Loops until the answer is neither 1 nor 2. 1 opens the input dialog and asks again showing
    // the new name; 2 restores the defaults and asks again. The question shows the last name, then
    // the full-width space, then the first name.
    while (screens) {
        const std::string question = before + last + space + first + after;
        const int answer = screens->Ask(question.c_str());
        if (answer == 1) {
            // A dialog value of 0 means it did not open, and the names stay as they were.
            if (const int32_t dialog = screens->OpenDialog(first, last); dialog != 0) {
                // While the dialog runs, the system config records that a dialog is open along
                // with its handle; both return to 0 afterwards.
                if (system) {
                    system->CreateLong("win_dialog/active")->SetValue(1);
                    system->CreateLong("win_dialog/hwnd")->SetValue(dialog);
                }
                screens->RunDialog(&first, &last);
                if (system) {
                    system->CreateLong("win_dialog/active")->SetValue(0);
                    system->CreateLong("win_dialog/hwnd")->SetValue(0);
                }
            }
        } else if (answer == 2) {
            first = defaultFirst;
            last = defaultLast;
        } else {
            break;
        }
    }
    // Without screens the loop never ran, so the last entered names are compared with the defaults
    // unchanged.
    if (!local) return;
    // Names equal to the defaults switch name substitution off and leave the remembered global
    // names untouched.
    if (first == defaultFirst && last == defaultLast) {
        local->CreateLong("namemod/enable")->SetValue(0);
        return;
    }
    local->CreateLong("namemod/enable")->SetValue(1);
    SetText(local, "namemod/current/first", first);
    SetText(local, "namemod/current/last", last);
    SetText(global, "namemod/last_enter/first", first);
    SetText(global, "namemod/last_enter/last", last);
    // What a driver of the window reads to know the game took the names: read back from
    // where the game keeps them.
    g_gearDebugTrace.Print("name entry: the game holds the hero's name %s %s",
                           ScStringOf(local, "namemod/current/last").c_str(),
                           ScStringOf(local, "namemod/current/first").c_str());
}

void AvgAutosaveBeforeMenu(IGScPlayer* player) {
    if (!player) return;
    const int32_t line = ScLongOf(player->GetCurrentPage(), "/exec_ptr/lineno");
    // Skips the save when the current line is the one recorded at the last autosave load, so a
    // menu reached straight after that load is not saved again.
    if (line == ScLongOf(player->GetLocalNode(), "/autosave/lastload_lineno")) return;
    // Also skips while the system config marks "avg/memory/ismemory".
    if (ScLongOf(player->GetSystemConfig(), "avg/memory/ismemory") != 0) return;
    // The notice is posted only when the save succeeds.
    if (SUCCEEDED(player->SaveHistory("autosave")))
        AvgPopupMng::PostNotice(GearSjis("オートセーブしました。"), 3000, 300);
}
