/*
 * Works out where the program's files go: a user-data folder picked by mode (Documents' "My
 * Games", Saved Games, or a custom folder), an application-data folder, a screenshot folder under
 * user data, and a log folder. Each Get*Path method first makes its folder. When that fails, it
 * falls back to the bare file name, which resolves against the current folder. SetNames gives the
 * names that the shell folders end in and resets the mode. SetMode tests a new mode by asking for
 * a path, and keeps the old mode when the answer is empty.
 */
#include "engine/logs/special_folder.h"

#include "platform/file_system.h"
#include "platform/sjis_text.h"

// The last character is found with Shift-JIS rules, so a double-byte character whose second byte
// equals a backslash is not taken for a separator. An empty string is left empty.
void AddPathSeparator(std::string& path) {
    size_t last = plat::SjisLastCharStart(path);
    if (last == std::string::npos) return;
    if (last == path.size() - 1 && (path[last] == '/' || path[last] == '\\')) return;
    path += '\\';
}

// Only paths that start with a slash or backslash are made. Any other path, the empty one
// included, returns false without touching the disk, and the callers then use the bare name.
bool GearCreateFolder(const std::string& path) {
    if (path.empty() || (path[0] != '/' && path[0] != '\\')) return false;
    return plat::MakeFolders(path);
}

GearSpecialFolder::GearSpecialFolder() = default;

void GearSpecialFolder::SetNames(const char* manufacture, const char* product) {
    manufacture_ = manufacture ? manufacture : "";
    product_ = product ? product : "";
    mode_ = kModeCurrent;
    customFolder_.clear();
}

// Below version 60, Saved Games becomes Documents. The trial GetPath("") also makes the folder. An
// empty answer means no folder resulted, so the old mode and custom folder come back.
void GearSpecialFolder::SetMode(int mode, const char* customFolder) {
    const int oldMode = mode_;
    const std::string oldCustom = customFolder_;
    mode_ = mode;
    if (mode_ == kModeSavedGames && windowsVersion_ < 60) mode_ = kModeDocuments;
    if (customFolder) customFolder_ = customFolder;
    if (GetPath("").empty()) {
        mode_ = oldMode;
        customFolder_ = oldCustom;
    }
}

void GearSpecialFolder::SetLogFolder(const char* folder) {
    logFolder_.clear();
    if (folder && plat::IsFolder(folder)) {
        logFolder_ = folder;
        AddPathSeparator(logFolder_);
    }
}

// For example, shell "C:\Docs", middle "My Games\\", maker M and product P give "C:\Docs\My
// Games\M\P\".
std::string GearSpecialFolder::UnderShellFolder(const std::string& shellFolder, const char* middle) const {
    if (shellFolder.empty()) return {};
    std::string folder = shellFolder;
    AddPathSeparator(folder);
    folder += middle;
    folder += manufacture_ + "\\" + product_ + "\\";
    return folder;
}

std::string GearSpecialFolder::UserDataFolder() const { return FolderOfMode(mode_, customFolder_); }

std::string GearSpecialFolder::FolderOfMode(int mode, const std::string& customFolder) const {
    if (mode == kModeSavedGames && windowsVersion_ < 60) mode = kModeDocuments;
    switch (mode) {
        case kModeDocuments:
            return UnderShellFolder(plat::GetUserFolder(plat::UserFolder::Documents), "My Games\\");
        case kModeSavedGames:
            return UnderShellFolder(plat::GetUserFolder(plat::UserFolder::SavedGames), "");
        case kModeCustom:
            return customFolder;
        default:
            return {};
    }
}

std::string GearSpecialFolder::AppDataFolder() const {
    return UnderShellFolder(plat::GetUserFolder(plat::UserFolder::AppData), "");
}

std::string GearSpecialFolder::InFolder(std::string folder, const char* file) {
    std::string name = file ? file : "";
    if (!GearCreateFolder(folder)) return name;
    AddPathSeparator(folder);
    return folder + name;
}

// stoodUserData_ remembers user-data folders that existed after a path was handed out. If such a
// folder has since gone, the path is built from it as is, without making the folder again.
std::string GearSpecialFolder::InUserData(const std::string& folder, const char* file) {
    const std::string userData = UserDataFolder();
    if (userData.empty()) return InFolder(folder, file);
    const std::string key = plat::ToFileSystemPath(userData);
    if (stoodUserData_.count(key) != 0 && !plat::IsFolder(userData)) {
        std::string path = folder;
        AddPathSeparator(path);
        return path + (file ? file : "");
    }
    std::string path = InFolder(folder, file);
    if (plat::IsFolder(userData)) stoodUserData_.insert(key);
    return path;
}

std::string GearSpecialFolder::GetPath(const char* file) { return InUserData(UserDataFolder(), file); }

std::string GearSpecialFolder::GetAppDataPath(const char* file) { return InFolder(AppDataFolder(), file); }

std::string GearSpecialFolder::GetScreenshotPath(const char* file) {
    std::string folder = UserDataFolder();
    if (!folder.empty()) {
        AddPathSeparator(folder);
        folder += "screenshot\\";
    }
    return InUserData(folder, file);
}

// An unset log folder, or one that can no longer be made, gives the bare name.
std::string GearSpecialFolder::GetLogPath(const char* file) {
    std::string name = file ? file : "";
    // The log folder was an existing folder when it was set, relative ones included.
    if (logFolder_.empty() || !plat::MakeFolders(logFolder_)) return name;
    return logFolder_ + name;
}
