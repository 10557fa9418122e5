// File-system services for engine paths. Engine paths are Shift-JIS with "/" or "\"
// between components; each function here converts them (UTF-8, "/") before it asks
// the system, so callers never see the file system's own form. No function throws.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// The file system's form of an engine path: "\" and "/" outside double-byte
// characters become "/", and the text becomes UTF-8.
std::string ToFileSystemPath(std::string_view sjisPath);

// The engine's form (Shift-JIS) of a file-system path; '?' for what CP932 lacks.
std::string FromFileSystemPath(std::string_view fsPath);

bool PathExists(std::string_view sjisPath);
bool IsFolder(std::string_view sjisPath);
bool IsFile(std::string_view sjisPath);

// Makes every missing folder of the path (mkdir -p). True when the path is a folder
// afterwards, also when it already was one; false for an empty path.
bool MakeFolders(std::string_view sjisPath);

// The per-user folders that stand in for the shell's special folders.
enum class UserFolder {
    AppData,     // $XDG_CONFIG_HOME, else ~/.config
    Documents,   // XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents
    SavedGames,  // $XDG_DATA_HOME, else ~/.local/share
};

// The folder as an engine path without a trailing separator (it may not exist yet);
// "" when no home folder is known. Relative XDG settings are ignored, as XDG requires.
std::string GetUserFolder(UserFolder which);

}  // namespace plat
