// The scenario player's interface: the only way by which the director, the game and
// its screens reach the player. Borrowed pointers: the accessors hand out what the
// player holds without adding a reference. Results are S_OK (0) or E_FAIL unless a
// line says otherwise.
#pragma once
#include <cstdint>

#include "engine/base/object.h"
#include "engine/job/callback.h"
#include "engine/scenario/i_sc_director.h"
#include "engine/scenario/sc_save_data.h"
#include "engine/stream/i_stream.h"

struct IGCDBNode;
struct IGBg;

inline constexpr GUID CLSID_GearScenario = MakeGUID("{DEB01408-85E6-4290-BE46-C9B6D59EF04E}");

// The scenario's input codes.
enum GEAR_INPUT_SC_CODE : int32_t {
    GEAR_INPUT_SC_NEXT = 0x10000010,
    GEAR_INPUT_SC_FAST = 0x10000011,
    GEAR_INPUT_SC_SKIP = 0x10000012,
    GEAR_INPUT_SC_SYSTEM_MENU = 0x10000013,
    GEAR_INPUT_SC_HISTORY_WHEEL = 0x10000014,
    GEAR_INPUT_SC_SCROLL_UP = 0x10000015,
    GEAR_INPUT_SC_SCROLL_DOWN = 0x10000016,
    GEAR_INPUT_SC_WINDOW_HIDE = 0x10000017,
    GEAR_INPUT_SC_SKIP_TO_MENU = 0x10000018,
    GEAR_INPUT_SC_AUTOPLAY = 0x10000019,
    GEAR_INPUT_SC_MUTE = 0x1000001a,
    GEAR_INPUT_SC_SYSTEM_FIX = 0x1000001b,
    GEAR_INPUT_SC_CAPTURE = 0x1000001c,
    GEAR_INPUT_SC_QUICK_SAVE = 0x1000001d,
    GEAR_INPUT_SC_QUICK_LOAD = 0x1000001e,
    GEAR_INPUT_SC_CANCEL = 0x10000020,
};

// Sections of the player's debug dump (bits).
enum GEAR_SC_DUMP : uint32_t {
    GEAR_SC_DUMP_CALLSTACK = 0x1,
    GEAR_SC_DUMP_CURRENT_PAGE = 0x2,
    GEAR_SC_DUMP_PREVIOUS_PAGE = 0x4,
    GEAR_SC_DUMP_LOCAL = 0x10,
    GEAR_SC_DUMP_GLOBAL = 0x20,
    GEAR_SC_DUMP_TABLE = 0x40,
    GEAR_SC_DUMP_SYSTEM = 0x80,
    GEAR_SC_DUMP_HISTORY = 0x100,
};

struct IGScPlayer;
// A request's work: (name, parameter, player) → what the run does next.
using IGScRequestCallback = IGCallbackProc_r3<GEAR_SC_SEQ_RESULT, const char*, const char*, IGScPlayer*>;
using GearScRequestCallback = GearClassCallBackProc_mr3<GEAR_SC_SEQ_RESULT, const char*, const char*, IGScPlayer*>;

struct IGScPlayer : IUnknown {
    // Keeps the system tree (by reference), mounts its folders, loads the data tables,
    // builds the variable trees and, when asked, the project's scenario files.
    virtual HRESULT Initialize(IGCDBNode* system, bool loadProject) = 0;
    // Loads one scenario file and enters its labels.
    virtual HRESULT AppendFile(IGStream* stream, const char* name) = 0;
    // Removes the first file of that name (case does not matter) with its labels.
    virtual HRESULT RemoveFile(const char* name) = 0;
    // Lets go of the trees, files and labels; 0 and nothing done when not initialized.
    virtual HRESULT Terminate() = 0;

    virtual IGCDBNode* GetSystemConfig() = 0;
    virtual IGCDBNode* GetTableNode() = 0;
    virtual IGCDBNode* GetLocalDefaults() = 0;
    virtual IGCDBNode* GetLocalNode() = 0;
    virtual IGCDBNode* GetGlobalNode() = 0;
    // "config/v2.0" of the global tree, made when missing; null without a global tree.
    virtual IGCDBNode* GetUserConfig() = 0;
    virtual IGCDBNode* GetCurrentPage() = 0;
    virtual IGCDBNode* GetPreviousPage() = 0;
    // The director of the running run, or null.
    virtual IGScDirector* GetDirector() = 0;
    // Runs the story from the current frame with this director until the call stack is
    // empty or a step ends the run; 0.
    virtual HRESULT Run(IGScDirector* director) = 0;
    // A new game state: pages, local variables, backlog and call stack reset; with a
    // label, the run will start there (E_FAIL, and no frame, when it cannot be entered).
    virtual HRESULT Restart(const char* label) = 0;

    // Saved games. LoadGame restores the game a save file holds (E_FAIL, nothing
    // changed, for a damaged or foreign file or one whose call frames no longer fit the
    // loaded scenario). SaveGame replaces the file at path whole or not at all; both
    // savers answer E_FAIL, writing nothing, before the first page.
    virtual HRESULT LoadGame(IGStream* in) = 0;
    virtual HRESULT SaveGame(const char* path, const char* title) = 0;
    // E_FAIL when nothing or not everything reached the stream.
    virtual HRESULT SaveGameToStream(IGStream* out, const char* title) = 0;
    // An automatic save of a kind ("autosave", "abort", other) named by the local time,
    // then the oldest files of that kind past their limit removed. E_FAIL when no file
    // was saved.
    virtual HRESULT SaveHistory(const char* kind) = 0;
    // The search of the save folder: files whose header is sound and, with a filter,
    // whose title is exactly the filter.
    virtual HRESULT SetSaveFilter(const char* title) = 0;
    virtual bool FindNextSave(ScSaveFindData* out) = 0;
    virtual HRESULT EndFindSave() = 0;
    // The header and, where the pointer is not null, the thumbnail and the information
    // tree (null when the file has none); new references for the caller.
    virtual HRESULT ReadSaveInfo(IGStream* in, ScSaveHeader* header, IGBg** thumbnail, IGCDBNode** info) = 0;
    virtual HRESULT ReadSaveInfoFile(const char* path, ScSaveHeader* header, IGBg** thumbnail, IGCDBNode** info) = 0;
    virtual HRESULT ReadSaveData(IGStream* in, ScSaveHeader* header, IGCDBNode** data) = 0;
    virtual HRESULT ReadSaveDataFile(const char* path, ScSaveHeader* header, IGCDBNode** data) = 0;
    // The "abort" save of a running game; E_FAIL when none was written (also outside a run).
    virtual HRESULT SaveAbort() = 0;

    // The game chosen on the load screen, loaded after the run ends.
    virtual bool HasLoadStream() = 0;
    virtual HRESULT SetLoadStream(IGStream* stream) = 0;
    // E_FAIL (out untouched) when none; otherwise the stream with a reference added.
    virtual HRESULT GetLoadStream(IGStream** out) = 0;
    virtual HRESULT ClearLoadStream() = 0;

    // The call stack. True when it is empty: the run has ended.
    virtual bool IsStopped() = 0;
    // Goes to a label by the rules of its kind; a bare name is first looked up among the
    // small labels of the running big label.
    virtual HRESULT Go(const char* label) = 0;
    // Calls a subroutine label; the caller resumes at the return label.
    virtual HRESULT Gosub(const char* label, const char* returnLabel) = 0;
    virtual HRESULT Return() = 0;
    // Empties the call stack and stores the code (null: "") as the system's "exit/code".
    virtual HRESULT Exit(const char* code) = 0;
    // Goes to a label whatever its kind.
    virtual HRESULT GoEx(const char* label) = 0;
    // Runs a label as a macro, nested, with up to nine arguments (args: nine texts or
    // null entries, or null for none) readable as "<!arg1>" to "<!arg9>"; the outer run
    // keeps its position. A null director keeps the one attached.
    virtual HRESULT CallMacro(IGScDirector* director, const char* label, const char* const* args) = 0;
    // Runs a label as a scene replay, nested; "%memory%" is 1 (flag) or 2 while it runs.
    virtual HRESULT RunMemory(IGScDirector* director, const char* label, bool flag) = 0;

    // The global tree (global variables, read marks, user settings) in one sealed file,
    // "global_savedata/filename" of the system tree. SaveGlobal: 0 when saved or when no
    // file is named, E_FAIL when the file could not be written (the old one stays).
    // LoadGlobal: E_FAIL, the tree untouched, without a file, for a damaged one or one
    // written for another "app/name".
    virtual HRESULT SaveGlobal() = 0;
    virtual HRESULT LoadGlobal() = 0;

    // Variables: "flags/<name>" Longs; a name beginning with '$' is looked up in the
    // global tree first, any other in the local tree first.
    virtual HRESULT ResetLocals() = 0;
    virtual bool DefineFlag(const char* name, bool local, int32_t value, bool overwrite) = 0;
    virtual bool IsFlagDefined(const char* name) = 0;
    // 0 with a trace for an undefined name.
    virtual int32_t GetFlag(const char* name) = 0;
    // E_FAIL with an error report for an undefined name; nothing is created.
    virtual HRESULT SetFlag(const char* name, int32_t value) = 0;

    // Takes the save point's thumbnail from the screen now.
    virtual HRESULT UpdateThumbnail() = 0;
    // Writes the screen as a JPEG file "cap<date>_<time><n>.jpg" in the screenshot folder.
    virtual HRESULT SaveScreenCapture() = 0;

    // The backlog, newest first.
    virtual HRESULT SetHistoryLimit(int32_t pages, int32_t saveCopies) = 0;
    virtual HRESULT ClearHistory() = 0;
    // A copy of the page; merged into the newest entry when that one's text went on.
    virtual HRESULT AddHistory(IGCDBNode* page, bool textComplete) = 0;
    virtual int32_t GetHistoryCount() = 0;
    virtual IGCDBNode* GetHistoryPage(int32_t index) = 0;
    virtual HRESULT ShowHistory() = 0;

    // Continual effects: effect trees under "effect/continual/<id>" of the current page
    // that live across pages until their scope is left.
    virtual HRESULT AddContinualEffect(const char* id, IGCDBNode* effect) = 0;
    virtual HRESULT RemoveContinualEffect(const char* id) = 0;
    // Lets the effect survive the next change of scope once.
    virtual HRESULT MarkContinualEffect(const char* id) = 0;

    // Written every frame by the player's observer job: 0 nothing, 1 advance, 2 hurry,
    // 3 skip, 5 skip to the next menu.
    virtual int32_t GetAdvanceState() = 0;
    // The save point: what a save made from now on resumes (page, local variables, call
    // stack, newest backlog pages, play time); its thumbnail is taken at the next request.
    virtual HRESULT NewPageRecord() = 0;
    // Fills the target page from the current row (the target first becomes a copy of a
    // different source); 0.
    virtual HRESULT BuildPage(IGCDBNode* source, IGCDBNode* target) = 0;

    // User settings ("config/v2.0"): the defaults, a backup kept while the settings
    // dialog is open, a reset to the defaults, and their application to the engine's
    // services (restore: the dialog was cancelled, so the backup comes back and nothing
    // is saved; otherwise the global data is saved).
    virtual HRESULT MakeDefaultConfig() = 0;
    virtual HRESULT BackupConfig() = 0;
    virtual HRESULT ResetConfig() = 0;
    virtual HRESULT ApplyConfig(bool restore) = 0;

    // Requests: one waits at a time, a later one replaces it; they run inside the
    // director's waits through ProcessRequest.
    virtual HRESULT PostRequest(const char* name, const char* parameter) = 0;
    virtual HRESULT SetRequestEnable(bool enable) = 0;
    virtual HRESULT SetRequestLock(const char* name, bool lock) = 0;
    virtual bool IsRequestLocked(const char* name) = 0;
    virtual bool IsRequestEnabled() = 0;
    // The waiting name, or null (also while a request runs).
    virtual const char* GetPendingRequest() = 0;
    virtual HRESULT ClearPendingRequest() = 0;
    virtual GEAR_SC_SEQ_RESULT ProcessRequest() = 0;
    virtual bool IsRequestInProcess() = 0;
    // A null callback removes the name.
    virtual HRESULT RegisterRequest(const char* name, IGScRequestCallback* callback) = 0;

    // A readable dump of the chosen sections (GEAR_SC_DUMP bits), to a new file or a stream.
    virtual HRESULT WriteDebugInfo(const char* path, uint32_t sections) = 0;
    virtual HRESULT DumpDebugInfo(IGStream* out, uint32_t sections) = 0;
    virtual HRESULT Reserved() = 0;
    // An interpreter message, prefixed with the scenario position.
    virtual void Trace(const char* text) = 0;
    // The value of a defined variable, else the text's integer value (0 for no number).
    virtual int32_t GetValue(const char* text) = 0;

    // Developer tools. CheckScript walks every row of every loaded file in check mode
    // and writes the report "debug.txt" into the settings folder (E_FAIL, said once in
    // the error box, when it cannot be written); the player's run state and saved data
    // come out unchanged. It returns after a key or button at the end.
    virtual HRESULT CheckScript(IGScDirector* director) = 0;
    // Waits for scenario rows from the preview inbox and runs them with the director
    // until the preview is ended (E_FAIL at once outside a running application); then
    // the project's own files are loaded again and the game state is new.
    virtual HRESULT RunLivePreview(IGScDirector* director) = 0;
    // Writes one archive of the table tree ("tabledata") and each project file in its
    // packed form, replacing the file at path whole; E_FAIL, reported, and nothing
    // written when a listed file cannot be read or the archive cannot be written.
    virtual HRESULT PackTables(const char* path) = 0;

    // What LoadGame would answer for this save, with nothing of the game changed (the
    // stream is read): a load that leaves the running game first asks this before.
    virtual HRESULT CanLoadGame(IGStream* in) = 0;
};
