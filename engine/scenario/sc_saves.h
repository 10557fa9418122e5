// Saved games: the save point of the last text line with its thumbnail and the play
// time, ".sav" files written whole and read back with every length checked, the search
// of the save folder, automatic saves rotated by their limits, the global save data,
// screen captures, and the game chosen on the load screen until the run ends. The
// settings come from the player's system tree ("app", "savedata", "global_savedata"),
// which the player owns and keeps beside this object; the player holds one. Main
// thread only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/image/i_bg.h"
#include "engine/scenario/i_sc_director.h"
#include "engine/scenario/sc_history.h"
#include "engine/scenario/sc_save_data.h"
#include "engine/scenario/sc_save_point.h"
#include "engine/scenario/sc_script.h"
#include "engine/stream/i_stream.h"
#include "platform/file_system.h"

class ScSaves {
public:
    explicit ScSaves(const ref_ptr<IGCDBNode>& system) : system_(system) {}
    ScSaves(const ScSaves&) = delete;
    ScSaves& operator=(const ScSaves&) = delete;

    // The save folder: the user-data folder of the running application ("" without one).
    void FindFolder();
    const std::string& SaveFolder() const { return saveFolder_; }

    // The save point.
    ScSavePoint& Point() { return savePoint_; }
    const ScSavePoint& Point() const { return savePoint_; }
    // What a save made from now on resumes: the page, the local tree with the play time
    // written into it, the call stack as label and line, the condition blocks open where
    // the top frame resumes (bottom first), the newest backlog pages.
    void NewPageRecord(IGCDBNode* page, IGCDBNode* local, const std::vector<ScCallFrame>& callStack,
                       const std::vector<int32_t>& scopes, const ScHistory& history);
    // A save point that resumes its frame (0 the bottom one) offset rows after its line's
    // first row, on a continuation row, where condition blocks may be open: it keeps the
    // condition-scope stack (bottom first) beside the offset. Nothing for an offset of 0 or less.
    void SetLineOffset(size_t frame, int32_t offset, const std::vector<int32_t>& scopes);
    // A new game: no save point (the copy count back to its default), play time from now.
    void NewGame();
    // Takes the screen into the save point's thumbnail (unless "savedata/thumbnail" is 0).
    void CaptureThumbnail();
    HRESULT UpdateThumbnail();
    // The whole seconds played: carried over from a loaded game plus this session's.
    int64_t PlaySeconds() const;
    void SetCarriedSeconds(int64_t seconds) { playCarriedSeconds_ = seconds; }

    // Screen captures with the settings' JPEG quality; the Exif fields from "app".
    std::string CaptureOptions(IGCDBNode* settings);
    HRESULT SaveScreenCapture(IGCDBNode* settings);

    // Save files, read in file order from the stream's position: header, information,
    // thumbnail, data. Each checks what it reads against the bytes the stream has left.
    HRESULT ReadSaveHeader(IGStream* in, ScSaveHeader* out);
    static ref_ptr<IGCDBNode> ReadInfoBlock(IGStream* in, const ScSaveHeader& header, bool skip);
    // Skipping answers false when the block runs past the stream's end.
    static ref_ptr<IGBg> ReadThumbnailBlock(IGStream* in, const ScSaveHeader& header, bool skip,
                                            bool* skipped = nullptr);
    static ref_ptr<IGCDBNode> ReadDataBlock(IGStream* in, const ScSaveHeader& header);
    HRESULT ReadSaveInfo(IGStream* in, ScSaveHeader* header, IGBg** thumbnail, IGCDBNode** info);
    HRESULT ReadSaveInfoFile(const char* path, ScSaveHeader* header, IGBg** thumbnail, IGCDBNode** info);
    HRESULT ReadSaveData(IGStream* in, ScSaveHeader* header, IGCDBNode** data);
    HRESULT ReadSaveDataFile(const char* path, ScSaveHeader* header, IGCDBNode** data);

    // The whole save file of the save point in memory, its information tree filled by the
    // director (when one is given); E_FAIL and nothing when there is nothing to save.
    HRESULT BuildSaveFile(const char* title, std::vector<uint8_t>* out, IGScDirector* director);
    HRESULT SaveGameToStream(IGStream* out, const char* title, IGScDirector* director);
    HRESULT SaveGame(const char* path, const char* title, IGScDirector* director);
    // An automatic save of a kind, named by the local time, then the oldest of that kind
    // past the limit removed; an "autosave" is noted in the local tree.
    HRESULT SaveHistory(const char* kind, IGScDirector* director, IGCDBNode* local);

    // The search of the save folder.
    HRESULT SetSaveFilter(const char* title);
    bool FindNextSave(ScSaveFindData* out);
    HRESULT EndFindSave();

    // The global tree in its sealed file. A save that fails is reported once, until one
    // succeeds again; a file that stands but cannot be taken over (damaged, larger than
    // the bound, another product's) is moved aside ("gsave.dat.damaged",
    // "gsave.dat.other") and reported before the next save replaces it. A save that finds
    // the file damaged or over the bound since (another program wrote it) moves it aside
    // the same way before it writes.
    // Another copy of the game may have written the file since this one read or wrote it:
    // a save first takes in what that copy added (read marks, pictures seen, endings, and
    // the scenario's global variables this copy left as they were), under a lock on the
    // folder. The settings, the interpreter's own "%...%" variables and the rest stay this
    // copy's.
    HRESULT SaveGlobal(IGCDBNode* global);
    HRESULT LoadGlobal(IGCDBNode* global);
    // The file as it stands becomes this copy's starting point without being taken over
    // (a game that starts with fresh global data).
    void PassOverGlobal();
    // The global tree as this copy starts from it, once its defaults are in: what it
    // changes after this is its own.
    void KeepGlobalBase(IGCDBNode* global);

    // The largest global file read or written. What a game keeps there: its settings and
    // the last hero name (a few KB), the count of endings, and one Long for each label
    // read, picture seen and global variable, which takes the tree 29 bytes plus its name,
    // sealed at most 9/8 of that. A story of 100,000 labels with 64-byte names writes
    // about 11 MB; no story comes near the bound, the same as a saved game's data tree.
    // A larger file is damage, refused unread.
    static constexpr uint32_t kGlobalFileMax = 64u << 20;
    // For tests: another bound than kGlobalFileMax.
    void SetGlobalFileMax(uint32_t bytes) { globalFileMax_ = bytes; }

    // The game chosen on the load screen, loaded after the run ends.
    bool HasLoadStream() const { return loadStream_.Peek() != nullptr; }
    HRESULT SetLoadStream(IGStream* stream);
    HRESULT GetLoadStream(IGStream** out);
    HRESULT ClearLoadStream();

private:
    const ref_ptr<IGCDBNode>& system_;  // the player's

    ScSavePoint savePoint_;
    uint32_t playStartMs_ = 0;
    int64_t playCarriedSeconds_ = 0;

    std::string saveFolder_;
    std::string saveFilter_;
    // The search of the save folder: the names listed when it began, and the next one.
    bool findOpen_ = false;
    std::vector<std::string> findNames_;
    size_t findNext_ = 0;

    // The global file as this copy last read or wrote it: at which path, which file in
    // which state (none when no file stood) with a hash of its bytes, the tree they hold
    // (none when damaged) and this copy's global tree then. Not the bytes: the file is read
    // again only when it changed.
    struct GlobalOnDisk {
        std::string path;
        std::optional<plat::FileVersion> version;
        std::optional<size_t> hash;
        ref_ptr<IGCDBNode> tree;
        ref_ptr<IGCDBNode> base;
    };
    GlobalOnDisk globalOnDisk_;
    uint32_t globalFileMax_ = kGlobalFileMax;
    // Takes in what another copy wrote to the file since.
    void JoinGlobalOnDisk(const std::string& path, IGCDBNode* global);
    // Takes the file at the path as this copy's last look at it; its version, none when none stood.
    std::optional<plat::FileVersion> RememberGlobal(const std::string& path);

    ref_ptr<IGStream> loadStream_;
    bool globalSaveFailing_ = false;
    bool autosaveFailing_ = false;
};
