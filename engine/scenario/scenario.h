// GearScenario, the scenario player: the one object that owns what a running story
// needs. It keeps seven configuration trees (system, settings backup and defaults,
// tables, global, local defaults, local), the loaded scenario files and their labels,
// the call stack, the backlog, the request table and a small job that turns the
// player's input into an advance state every frame. Everything outside reaches it
// through IGScPlayer; the application program owns it. Main thread only.
//
// Names that come from game data (scenario and table files, project lists, mounted
// folders) reach files only through the stream manager's data-path entry.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/base/ref_ptr.h"
#include "engine/config/cdb_node.h"
#include "engine/job/job.h"
#include "engine/scenario/sc_history.h"
#include "engine/scenario/sc_player.h"
#include "engine/scenario/sc_run_state.h"
#include "engine/scenario/sc_saves.h"
#include "engine/scenario/sc_script.h"
#include "engine/scenario/sc_tables.h"
#include "engine/scenario/sc_tree.h"
#include "engine/scenario/sc_variables.h"

struct ScCheckOutput;
struct ScSavedStack;

class GearScenario : public GearUnknownImpl<IGScPlayer> {
public:
    // The per-frame observer: advance state, the user's volumes, the mouse and captures.
    class ObserveJob final : public GearJob {
    public:
        explicit ObserveJob(GearScenario* player) : player_(player) {}
        void Step() override;
        // It follows input and the settings.
        GearFrameDue FrameDue() override { return GearFrameDue::None(); }
        void Forget() { player_ = nullptr; }

    private:
        GearScenario* player_;  // not counted: the player holds the job
    };

    GearScenario();
    ~GearScenario() override;
    GearScenario(const GearScenario&) = delete;
    GearScenario& operator=(const GearScenario&) = delete;

    // IGScPlayer
    HRESULT Initialize(IGCDBNode* system, bool loadProject) override;
    HRESULT AppendFile(IGStream* stream, const char* name) override;
    HRESULT RemoveFile(const char* name) override;
    HRESULT Terminate() override;
    IGCDBNode* GetSystemConfig() override { return system_.Peek(); }
    IGCDBNode* GetTableNode() override { return tables_.Tree(); }
    IGCDBNode* GetLocalDefaults() override { return vars_.LocalDefaults(); }
    IGCDBNode* GetLocalNode() override { return vars_.Local(); }
    IGCDBNode* GetGlobalNode() override { return vars_.Global(); }
    IGCDBNode* GetUserConfig() override;
    IGCDBNode* GetCurrentPage() override { return run_.pages.current.Peek(); }
    IGCDBNode* GetPreviousPage() override { return run_.pages.previous.Peek(); }
    IGScDirector* GetDirector() override { return run_.director.Peek(); }
    HRESULT Run(IGScDirector* director) override;
    HRESULT Restart(const char* label) override;
    HRESULT LoadGame(IGStream* in) override;
    HRESULT CanLoadGame(IGStream* in) override;
    HRESULT SaveGame(const char* path, const char* title) override {
        return saves_.SaveGame(path, title, run_.director.Get());
    }
    HRESULT SaveGameToStream(IGStream* out, const char* title) override {
        return saves_.SaveGameToStream(out, title, run_.director.Get());
    }
    HRESULT SaveHistory(const char* kind) override {
        return saves_.SaveHistory(kind, run_.director.Get(), vars_.Local());
    }
    HRESULT SetSaveFilter(const char* title) override { return saves_.SetSaveFilter(title); }
    bool FindNextSave(ScSaveFindData* out) override { return saves_.FindNextSave(out); }
    HRESULT EndFindSave() override { return saves_.EndFindSave(); }
    HRESULT ReadSaveInfo(IGStream* in, ScSaveHeader* header, IGBg** thumbnail, IGCDBNode** info) override {
        return saves_.ReadSaveInfo(in, header, thumbnail, info);
    }
    HRESULT ReadSaveInfoFile(const char* path, ScSaveHeader* header, IGBg** thumbnail, IGCDBNode** info) override {
        return saves_.ReadSaveInfoFile(path, header, thumbnail, info);
    }
    HRESULT ReadSaveData(IGStream* in, ScSaveHeader* header, IGCDBNode** data) override {
        return saves_.ReadSaveData(in, header, data);
    }
    HRESULT ReadSaveDataFile(const char* path, ScSaveHeader* header, IGCDBNode** data) override {
        return saves_.ReadSaveDataFile(path, header, data);
    }
    HRESULT SaveAbort() override { return run_.level > 0 ? SaveHistory("abort") : E_FAIL; }
    bool HasLoadStream() override { return saves_.HasLoadStream(); }
    HRESULT SetLoadStream(IGStream* stream) override { return saves_.SetLoadStream(stream); }
    HRESULT GetLoadStream(IGStream** out) override { return saves_.GetLoadStream(out); }
    HRESULT ClearLoadStream() override { return saves_.ClearLoadStream(); }
    bool IsStopped() override { return run_.callStack.empty(); }
    HRESULT Go(const char* label) override { return EnterLabel(label, false); }
    HRESULT Gosub(const char* label, const char* returnLabel) override { return Gosub(label, returnLabel, false); }
    HRESULT Return() override { return Return(false); }
    HRESULT Exit(const char* code) override { return Exit(code, false); }
    HRESULT GoEx(const char* label) override { return EnterLabelEx(label, false); }
    HRESULT CallMacro(IGScDirector* director, const char* label, const char* const* args) override;
    HRESULT RunMemory(IGScDirector* director, const char* label, bool flag) override;
    HRESULT SaveGlobal() override { return saves_.SaveGlobal(vars_.Global()); }
    HRESULT LoadGlobal() override { return saves_.LoadGlobal(vars_.Global()); }
    HRESULT ResetLocals() override { return vars_.ResetLocals(); }
    bool DefineFlag(const char* name, bool local, int32_t value, bool overwrite) override {
        return vars_.DefineFlag(name, local, value, overwrite);
    }
    bool IsFlagDefined(const char* name) override { return vars_.IsFlagDefined(name); }
    int32_t GetFlag(const char* name) override { return vars_.GetFlag(name); }
    HRESULT SetFlag(const char* name, int32_t value) override { return vars_.SetFlag(name, value); }
    HRESULT UpdateThumbnail() override { return saves_.UpdateThumbnail(); }
    HRESULT SaveScreenCapture() override { return saves_.SaveScreenCapture(GetUserConfig()); }
    HRESULT SetHistoryLimit(int32_t pages, int32_t saveCopies) override;
    HRESULT ClearHistory() override;
    HRESULT AddHistory(IGCDBNode* page, bool textComplete) override {
        return history_.Add(page, textComplete);
    }
    int32_t GetHistoryCount() override { return history_.Count(); }
    IGCDBNode* GetHistoryPage(int32_t index) override { return history_.Page(index); }
    HRESULT ShowHistory() override;
    HRESULT AddContinualEffect(const char* id, IGCDBNode* effect) override;
    HRESULT RemoveContinualEffect(const char* id) override;
    HRESULT MarkContinualEffect(const char* id) override;
    int32_t GetAdvanceState() override { return advanceState_; }
    HRESULT NewPageRecord() override;
    HRESULT BuildPage(IGCDBNode* source, IGCDBNode* target) override;
    HRESULT MakeDefaultConfig() override;
    HRESULT BackupConfig() override;
    HRESULT ResetConfig() override;
    HRESULT ApplyConfig(bool restore) override;
    HRESULT PostRequest(const char* name, const char* parameter) override;
    HRESULT SetRequestEnable(bool enable) override;
    HRESULT SetRequestLock(const char* name, bool lock) override;
    bool IsRequestLocked(const char* name) override;
    bool IsRequestEnabled() override { return requestsEnabled_; }
    const char* GetPendingRequest() override;
    HRESULT ClearPendingRequest() override;
    GEAR_SC_SEQ_RESULT ProcessRequest() override;
    bool IsRequestInProcess() override { return !inProcessName_.empty(); }
    HRESULT RegisterRequest(const char* name, IGScRequestCallback* callback) override;
    HRESULT WriteDebugInfo(const char* path, uint32_t sections) override;
    HRESULT DumpDebugInfo(IGStream* out, uint32_t sections) override;
    HRESULT Reserved() override { return S_OK; }
    void Trace(const char* text) override;
    int32_t GetValue(const char* text) override { return vars_.GetValue(text); }
    HRESULT CheckScript(IGScDirector* director) override;
    HRESULT RunLivePreview(IGScDirector* director) override;
    HRESULT PackTables(const char* path) override { return tables_.Pack(path); }

    // The live preview's inbox: a message with both sentinels replaces what waits there
    // and ends a scenario running in the preview; anything else is ignored (false).
    bool OnPreviewMessage(std::string_view bytes);
    const std::string& PreviewInbox() const { return previewInbox_; }

    // Scenario files.
    void ClearFiles();
    // The cell with its blanks trimmed and every "<!name>" replaced by the define's text
    // (local tree first, then the tables), or "[置き換えエラー]" when it is undefined.
    std::string ReplaceDefines(const char* cell);
    // The same with the defines of another local tree (a game being loaded).
    std::string ReplaceDefines(const char* cell, IGCDBNode* local);
    const std::map<std::string, ScLabel>& Labels() const { return labels_; }
    const std::map<int32_t, std::shared_ptr<ScScenarioFile>>& Files() const { return files_; }
    // The project's files that could not be read at the last load, and those the load
    // never reached because a file before them failed.
    const std::vector<std::string>& UnloadedFiles() const { return unloadedFiles_; }
    const std::vector<std::string>& UnreachedFiles() const { return unreachedFiles_; }

    // Labels and the call stack. With checkOnly the target is validated and messages are
    // traced, but nothing moves.
    HRESULT EnterLabel(const char* name, bool checkOnly);
    HRESULT EnterLabelEx(const char* name, bool checkOnly);
    HRESULT Gosub(const char* target, const char* returnLabel, bool checkOnly);
    HRESULT Return(bool checkOnly);
    HRESULT Exit(const char* code, bool checkOnly);
    // Places the running frame on the first row of the label's section with that line number.
    HRESULT EnterLabelAtLine(const char* label, int32_t lineNo);
    // The first row of the running label's section with that line number, or -1.
    int LineStartRow(int32_t lineNo);
    // The same for a frame not (yet) running, its cells read with that local tree's defines.
    int LineStartRow(const ScCallFrame& frame, int32_t lineNo, IGCDBNode* local);
    // The save point becomes the row after the running one, with the variables as they are
    // now: a game kept as it leaves by "$exit" goes on after that row, never through it again.
    void NewPageRecordAfterRow();
    // Places the running frame on a row of a loaded file (name without regard to case),
    // inside the label that row belongs to.
    HRESULT SetExecPosition(const char* fileName, int32_t row);

    // Moves the running frame to its next row; at the end of its label's section the
    // frame returns. GEAR_SC_SEQ_END when the stack is then empty.
    GEAR_SC_SEQ_RESULT StepRow();
    // The next page: the current one moves to the previous, then the row fills it.
    void BuildNextPage();
    // Runs the current page's "sequence/command"; checkOnly validates it for the checker.
    int32_t ExecCommand(bool checkOnly);
    // The built-in commands' table (sc_commands.cpp) works on the player's state.
    friend struct ScCommands;

    // Data tables and project.
    HRESULT LoadTables() { return tables_.Load(); }
    HRESULT LoadProjectFiles(bool macroFiles);
    // A project scenario file by its listed name: "scenario/<name>.csv", else ".bcs".
    static ref_ptr<IGStream> OpenProjectFile(const std::string& name, bool* unreadable = nullptr) {
        return ScTables::OpenProjectFile(name, unreadable);
    }

    // A number when the text begins with '+', '-' or a digit, else the variable's value.
    int32_t EvalOperand(const char* text) { return vars_.EvalOperand(text); }

    // Cell parsers; errors are traced and answered as SC_E_FORMAT.
    HRESULT ParseCommandLine(const char* text, ScCommandLine* out);
    HRESULT ParseEffectTags(const char* text, std::vector<ScEffectTag>* out);

    // Diagnostics.
    void SetTraceStream(IGStream* stream, bool toErrorBox);
    void ReportError(const char* format, ...) GEAR_PRINTF(2, 3);
    void TraceFormat(const char* format, ...) GEAR_PRINTF(2, 3);
    static void DumpNodeToDebugger(IGCDBNode* tree);

    bool IsInitialized() const { return initialized_; }
    const std::string& SaveFolder() const { return saves_.SaveFolder(); }
    ObserveJob* GetObserveJob() { return observer_.Peek(); }
    // The save point's share of the backlog: how many of the newest pages a save keeps.
    int32_t HistorySaveCopies() const { return saves_.Point().historyCopies; }
    const ScSavePoint& SavePoint() const { return saves_.Point(); }
    IGCDBNode* GetConfigDefaults() { return configDefaults_.Peek(); }
    IGCDBNode* GetConfigBackup() { return configBackup_.Peek(); }

    // Save files, read in file order from the stream's position: header, information,
    // thumbnail, data. Each checks what it reads against the bytes the stream has left.
    HRESULT ReadSaveHeader(IGStream* in, ScSaveHeader* out) { return saves_.ReadSaveHeader(in, out); }
    ref_ptr<IGCDBNode> ReadInfoBlock(IGStream* in, const ScSaveHeader& header, bool skip) {
        return ScSaves::ReadInfoBlock(in, header, skip);
    }
    // Skipping answers false when the block runs past the stream's end.
    ref_ptr<IGBg> ReadThumbnailBlock(IGStream* in, const ScSaveHeader& header, bool skip,
                                     bool* skipped = nullptr) {
        return ScSaves::ReadThumbnailBlock(in, header, skip, skipped);
    }
    ref_ptr<IGCDBNode> ReadDataBlock(IGStream* in, const ScSaveHeader& header) {
        return ScSaves::ReadDataBlock(in, header);
    }
    // The whole save file in memory; E_FAIL and nothing when there is nothing to save.
    HRESULT BuildSaveFile(const char* title, std::vector<uint8_t>* out) {
        return saves_.BuildSaveFile(title, out, run_.director.Get());
    }

    // Binds the scenario input codes to their keys and to the mouse buttons the settings name.
    void SetupInputCodes();
    // Takes the screen into the save point's thumbnail (a request is being taken).
    void CaptureThumbnail() { saves_.CaptureThumbnail(); }
    // The JPEG writer's options for a screen capture: quality from the settings, and
    // the Exif fields from the system tree's "app".
    std::string CaptureOptions() { return saves_.CaptureOptions(GetUserConfig()); }
    // The whole seconds played: carried over from a loaded game plus this session's.
    int64_t PlaySeconds() const { return saves_.PlaySeconds(); }

protected:
    // The run's state, driven by the run loop.
    ScRunState run_;
    // The saved games (tests set their bounds).
    ScSaves& Saves() { return saves_; }

private:
    // Row kinds of the run loop.
    enum RowKind { kRowComment = 0, kRowLabel = 1, kRowCommand = 2, kRowText = 3 };

    ScCallFrame* Top() { return run_.Top(); }
    const ScLabel* FindLabel(const std::string& fullName) const;
    // A cell of the running frame's file at a row, as stored (untrimmed); "" when absent.
    std::string RawCell(int row, int column) const;
    static std::string RawCell(const ScCallFrame& frame, int row, int column);
    // A cell of the running frame's row with its defines replaced.
    std::string Cell(int column) { return CellAt(Top() ? Top()->row : 0, column); }
    std::string CellAt(int row, int column);
    bool HasColumn(int column) const;
    bool IsContinuationRow(int row);  // its "%line%" is "↓"
    // True when the row after the running one ends the running label's section.
    bool SectionEndsAfter();
    // Steps to the next row of a menu or jump block ("menu"/"jump") and parses its
    // command; false (traced, the run ended where the label ends) when the block breaks.
    bool StepBlockRow(const char* block, ScCommandLine* row);

    void RunSequence();
    // The frame that a stretch of rows without a page gives the application, and what
    // the run does with a request it finds waiting; GEAR_SC_SEQ_END ends the run.
    GEAR_SC_SEQ_RESULT FrameBetweenRows();
    // What ProcessRequest does once it may take the pending request: the request becomes
    // the one in process and its callback answers.
    GEAR_SC_SEQ_RESULT TakePendingRequest();
    // "exit/code" as a nested run finds it (none when absent), and the same put back when
    // that run's own "$exit" changed it.
    std::optional<std::string> ExitCodeText() const;
    void PutBackExitCode(int32_t outerLevel, const std::optional<std::string>& code);
    // One row of the running frame; false when the run ends with it.
    bool RunRow();
    void ExitWithCode();
    int ReadSeqCell();
    void PassLabelRow();
    void SetFrameLabel(const ScLabel& label);
    bool MarkLabelRead();
    void AgeContinualEffects();
    void PruneContinualEffects();
    void ResetRunStates();
    void ShowPendingScene();
    // Reports and unwinds every nested run when runs already nest as deeply as allowed.
    void RefuseDeepNesting(const char* command, const char* label);
    HRESULT EnterLabelImpl(const char* name, bool checkOnly, bool kindRules);
    // A saved game's call stack placed on the scenario files as they are now, its cells read
    // with the saved local tree's defines; false, the running game untouched, when a frame's
    // label or line is gone or its row offset leaves the label.
    bool PlaceSavedStack(IGCDBNode* data, IGCDBNode* local, ScSavedStack* out);
    // A save's data tree and its call stack placed as above; false for anything LoadGame refuses.
    bool ReadSavedGame(IGStream* in, ref_ptr<IGCDBNode>* data, ScSavedStack* stack);
    // The blocks a frame's line leaves open from its first row up to the frame's row, as the
    // flags they hold (bottom first); none when the line's rows cannot tell.
    std::optional<std::vector<int32_t>> BlocksOpenInLine(const ScCallFrame& frame, int32_t lineStart,
                                                         IGCDBNode* local);

    // Command interpreter pieces.
    int32_t Compare(const std::vector<std::string>& params, const std::string& word, bool checkOnly);
    int32_t SkipPart(const char* stopWord);
    int32_t SkipBlock(bool trueBlock);
    int32_t MenuBlock(const std::vector<std::string>& params, bool lineTop);
    int32_t JumpBlock(bool lineTop);
    int32_t ScanBlock(bool menu, bool lineTop);

    // The live preview's runs.
    void PreviewRows(IGScDirector* director, const std::string& rows);
    void PreviewFromRow(IGScDirector* director, const std::string& file, int row);
    void RebuildPageAbove();
    // The hero's name settings of the system tree into the local variables.
    void CopyNameSettings();

    // The scenario checker's passes.
    class CheckScope;
    void CheckEachRow(const std::function<void(const ScScenarioFile& file, int row)>& visit);
    void CheckRows(ScCheckOutput& out, IGScDirector* director);
    void CheckTableFiles(ScCheckOutput& out);
    void CheckUnusedEntries(ScCheckOutput& out);

    void Observe(ObserveJob* job);
    // What the observer takes from the user settings each frame, read again only when a tree
    // changed since (GearCDBNode::ChangeCount) or the global tree is another.
    struct ObservedSettings {
        uint64_t count = 0;  // 0: not read yet
        IGCDBNode* global = nullptr;  // only compared
        int32_t deviceVolume = 0;
        int32_t musicVolume = 0;
        int32_t effectsVolume = 0;
        bool mouseMove = false;
        int32_t hideDelay = -1;  // -1: the setting names none
    };
    const ObservedSettings& ReadObservedSettings();
    // The long value at path of the system tree, made when missing, found by its path again
    // only when a tree changed since (a value that goes changes the count before it goes).
    IGCDBDataLong* SystemLong(IGCDBNode* system, const char* path);
    struct ObservedValue {
        const char* path = nullptr;  // only compared
        IGCDBNode* system = nullptr;  // only compared
        uint64_t count = 0;
        IGCDBDataLong* value = nullptr;
    };
    void ApplyVolumes(const ObservedSettings& settings);
    void FollowFocusWithMouse(ObserveJob* job, bool mouseMove);
    void MountFolders();
    void InitGlobalTree();
    void InitLocalTrees();
    std::string TracePrefix() const;
    static ref_ptr<IGCDBNode> NewTree() { return ScNewTree(); }

    struct Request {
        ref_ptr<IGScRequestCallback> callback;
        bool locked = false;
    };

    bool initialized_ = false;
    ref_ptr<IGCDBNode> system_;
    ref_ptr<IGCDBNode> configBackup_;
    ref_ptr<IGCDBNode> configDefaults_;
    ScTables tables_;
    ScVariables vars_;

    std::map<int32_t, std::shared_ptr<ScScenarioFile>> files_;
    std::vector<std::string> unloadedFiles_;
    std::vector<std::string> unreachedFiles_;
    // What loading the files reported, row by row, for the checker's report: the boxes
    // are gone by the time the writer reads it.
    struct LoadProblem {
        std::string file;
        int row;
        std::string line;  // the row's "%line%" cell
        std::string text;
    };
    std::vector<LoadProblem> loadProblems_;
    int32_t nextFileNumber_ = 0;
    std::map<std::string, ScLabel> labels_;

    ScHistory history_;

    ScSaves saves_;  // after system_, whose settings it reads

    std::map<std::string, Request> requests_;
    bool requestsEnabled_ = true;
    std::string pendingName_;
    std::string pendingParameter_;
    std::string inProcessName_;
    std::string inProcessParameter_;

    ref_ptr<ObserveJob> observer_;
    GearJob* focusSeen_ = nullptr;  // the focus of the last frame, only compared
    ObservedSettings observed_;
    std::array<ObservedValue, 4> observedValues_{};
    int32_t advanceState_ = 0;
    // The observer raised the advance state to 3 for a waiting request; without it the
    // state was inputAdvance_. A request dropped before it ran takes its advance with it.
    bool advanceForRequest_ = false;
    int32_t inputAdvance_ = 0;

    ref_ptr<IGStream> traceStream_;
    bool traceToErrorBox_ = true;

    std::string previewInbox_;
};

// Registers the player's factory with the registry under CLSID_GearScenario; the
// program calls it once at start.
void RegisterScenarioFactory();
