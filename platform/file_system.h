// File-system services for engine paths. Engine paths are Shift-JIS with "/" or "\"
// between components; each function here converts them (UTF-8, "/") before it asks
// the system, so callers never see the file system's own form. No function throws.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The file system's form of an engine path: "\" and "/" outside double-byte
// characters become "/", and the text becomes UTF-8.
std::string ToFileSystemPath(std::string_view sjisPath);

// The engine's form (Shift-JIS) of a file-system path; '?' for what CP932 lacks.
std::string FromFileSystemPath(std::string_view fsPath);

bool PathExists(std::string_view sjisPath);
// Something stands at the path, a link counted as itself even when what it names is gone.
bool NameTaken(std::string_view sjisPath);
bool IsFolder(std::string_view sjisPath);
bool IsFile(std::string_view sjisPath);
// Something stands at the path that its owner may not write (the read-only mark of
// files made elsewhere); false when nothing stands there.
bool IsReadOnly(std::string_view sjisPath);

// What stands at the path (links followed), asked of the system once.
enum class PathKind { Missing, Folder, Other };
PathKind GetPathKind(std::string_view sjisPath);

// Which file a path or an open file is: equal identities are the same file, whatever
// paths or links lead to it.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The same, also leaving the identity of what stands there (unchanged when Missing).
PathKind GetPathKind(std::string_view sjisPath, FileIdentity* identity);

// What tells whether a file changed between two looks: which file it is, its size and its
// last-write and status-change times in nanoseconds. A version is settled when those times
// lie at least kFileTimeStepNs behind the system's clock as it is taken: a later write then
// shows in them. An unsettled one may hide a write within the file system's time step.
inline constexpr int64_t kFileTimeStepNs = 2'000'000'000;  // the coarsest file system's
struct FileVersion {
    FileIdentity identity;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool settled = false;
    bool SameFileAs(const FileVersion& other) const {
        return identity == other.identity && size == other.size && modifiedNs == other.modifiedNs &&
               changedNs == other.changedNs;
    }
};
// For tests: file times from now on as a file system keeps them that records them in steps
// of stepNs (at most kFileTimeStepNs) counted from originNs, as the coarsest do; 0 for the
// times as the system gives them.
void SetFileTimeStepForTests(int64_t stepNs, int64_t originNs = 0);

// How a folder looks to a program that wants to keep files in it (links followed):
// Denied when the system refuses to look, ReadOnly when this user may not add files.
enum class FolderAccess { Writable, Missing, Denied, NotFolder, ReadOnly };
FolderAccess ExamineFolder(std::string_view sjisPath);
// Creates a new file of that name in the folder (exclusive create, a link at the name
// not followed) and removes it, then a folder of that name and removes it: which half
// failed, if one did.
enum class FolderWriteTest { Written, FileFailed, FolderFailed };
FolderWriteTest TryWriteInFolder(std::string_view sjisFolder, std::string_view name);

// Shows an existing folder in the desktop's file manager: its opener is started with
// the path as its one argument, never through a shell. False for anything that is not
// a folder, or when the opener cannot be started.
bool OpenFolderInFileManager(std::string_view sjisPath, const char* opener = "xdg-open");


// Makes every missing folder of the path (mkdir -p), each one the user's alone (0700);
// folders that stand are left as they are. True when the path is a folder afterwards,
// also when it already was one; false for an empty path.
bool MakeFolders(std::string_view sjisPath);

// The names (engine form, no path) of the entries of a folder, without "." and "..", in
// no particular order; empty when the folder cannot be read, and the names read so far
// when reading stops part way. Names that do not come back the same from Shift-JIS are
// left out, since no engine path could name them.
std::vector<std::string> ListFolder(std::string_view sjisPath);

// Copies a file to a path where nothing stands yet (false, and nothing touched, when
// something does). The copy takes the original's permissions plus owner write, so a
// read-only original still gives a file that can be written. True when the whole
// content was copied; a copy that fails part way may leave a partial file behind,
// which is made owner-writable all the same.
bool CopyToNewFile(std::string_view sjisFrom, std::string_view sjisTo);

// Moves a file to a new name in the same file system, where nothing stands yet: false, and
// nothing moved, when something does (a link that leads nowhere too) or the move fails.
// Its bytes are never copied.
bool MoveToNewName(std::string_view sjisFrom, std::string_view sjisTo);

// Removes a file (never a folder). True when it was removed.
bool RemoveFile(std::string_view sjisPath);

// The file's last-write time in 100-nanosecond steps since 1601-01-01 UTC (the unit
// save lists report); false when the file cannot be examined.
bool GetWriteTime(std::string_view sjisPath, uint64_t* out);

// The per-user folders that stand in for the shell's special folders.
enum class UserFolder {
    AppData,     // $XDG_CONFIG_HOME, else ~/.config
    Documents,   // XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents
    SavedGames,  // $XDG_DATA_HOME, else ~/.local/share
};

// The folder as an engine path without a trailing separator (it may not exist yet);
// "" when no home folder is known. Relative XDG settings are ignored, as XDG requires.
// A folder whose name Shift-JIS cannot hold comes back in its lossy form ('?' for what
// is missing), and the functions here map paths below that form to the real folder.
std::string GetUserFolder(UserFolder which);

// The folder the program runs in, in the same form as GetUserFolder; "" when it cannot be told.
std::string GetCurrentFolder();

// The login name of the user running the program (engine form); "" when unknown.
std::string GetUserName();

}  // namespace plat
