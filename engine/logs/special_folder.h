// Where the program keeps per-user files: the configuration file (application-data
// folder), save data and screenshots (a user-data folder chosen by a mode) and the
// diagnostic logs (the log folder). Folders are made on demand; whatever cannot be
// found or made degrades to the bare file name, i.e. the current folder. A user-data
// folder that stood once and has gone since (a drive taken out) is not made again: its
// paths still name it, so saves there fail rather than land unseen on the disk below.
// No message is ever shown. The application owns the one instance.
//
// On Linux the shell folders are the XDG ones: application data under
// $XDG_CONFIG_HOME, documents in the XDG documents folder, Saved Games under
// $XDG_DATA_HOME. Paths are Shift-JIS engine paths; names reach the file system as UTF-8.
#pragma once
#include <set>
#include <string>

#include "engine/base/object.h"

class GearSpecialFolder : public GearObject {
public:
    // User-data folder modes.
    enum Mode {
        kModeCurrent = 0,     // none: file names stay relative to the current folder
        kModeDocuments = 1,   // documents\My Games\<maker>\<product>\ .
        kModeSavedGames = 2,  // Saved Games\<maker>\<product>\ .
        kModeCustom = 3,      // the custom folder
    };

    GearSpecialFolder();

    // Sets both names; back to mode 0 without a custom folder.
    void SetNames(const char* manufacture, const char* product);
    // Takes the mode (and the custom folder when not null) only when its folder can be
    // made; otherwise the previous mode and custom folder stay.
    void SetMode(int mode, const char* customFolder);
    // Remembers an existing folder (with a separator) as the log folder; anything else
    // empties it.
    void SetLogFolder(const char* folder);

    // The folder (made when missing, unless it stood before) followed by file, or file alone.
    std::string GetPath(const char* file);
    std::string GetAppDataPath(const char* file);
    std::string GetScreenshotPath(const char* file);
    std::string GetLogPath(const char* file);

    bool IsWindows6OrLater() const { return windowsVersion_ > 59; }

    // The folder a mode stands for (custom: that folder), whether it can be made or not.
    std::string FolderOfMode(int mode, const std::string& customFolder) const;
    int GetMode() const { return mode_; }
    const std::string& GetCustomFolder() const { return customFolder_; }
    const std::string& GetLogFolder() const { return logFolder_; }

private:
    std::string UserDataFolder() const;
    std::string AppDataFolder() const;
    // Folder and maker\product\ under a shell folder; "" when the shell folder is unknown.
    std::string UnderShellFolder(const std::string& shellFolder, const char* middle) const;
    static std::string InFolder(std::string folder, const char* file);
    // InFolder for the user-data folder or a folder below it.
    std::string InUserData(const std::string& folder, const char* file);

    std::string manufacture_;
    std::string product_;
    int mode_ = kModeCurrent;
    std::string customFolder_;
    std::string logFolder_;
    // User-data folders (file-system form) that stood or were made while the program ran.
    std::set<std::string> stoodUserData_;
    // Major × 10 + minor of the system the folders come from. Every folder of the
    // newest layout exists on Linux, so it reads as 6.1.
    int windowsVersion_ = 61;
};

// Appends "\" unless the path is empty or already ends in a "/" or "\" character.
// Whole characters count: a path ending in 表 (second byte 0x5C) still gets one.
void AddPathSeparator(std::string& path);

// Makes the folder with every missing level. Only absolute paths are made: a relative
// one would land wherever the current folder happens to be.
bool GearCreateFolder(const std::string& path);
