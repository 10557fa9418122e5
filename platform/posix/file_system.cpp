/*
 * Maps the engine's Shift-JIS, backslash-separated paths to UTF-8 file-system paths, and wraps the
 * POSIX calls the engine needs on them. Folders handed out by GetUserFolder and GetCurrentFolder
 * pass through EngineRoot. When a folder's name does not survive conversion to Shift-JIS,
 * EngineRoot records the pair in a mutex-guarded table. ToFileSystemPath checks that table first,
 * so paths built under a lossy name still reach the real folder; other paths are converted
 * character by character.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/child_process.h"
#include "platform/sjis_text.h"
#include "platform/text_encoding.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// User folders whose file-system names Shift-JIS cannot hold ("café"): the engine names
// each by its lossy Shift-JIS form, and paths below it reach the real folder here.
struct UserRoot {
    std::string sjis;
    std::string fs;
};
std::mutex g_rootsMutex;
// One entry per distinct Shift-JIS name; a later folder with the same lossy name replaces the
// earlier file-system path.
std::vector<UserRoot> g_roots;

std::string PlainFileSystemPath(std::string_view sjisPath) {
    std::string path(sjisPath);
    // Steps one whole Shift-JIS character at a time, so a trail byte equal to a backslash inside a
    // two-byte character is not turned into a slash.
    for (size_t pos = 0, len; pos < path.size(); pos += len) {
        len = SjisCharLength(path, pos);
        if (len == 1 && path[pos] == '\\') path[pos] = '/';
    }
    return Cp932ToUtf8(path);
}

// The engine's name for a file-system folder, remembered when it loses characters.
std::string EngineRoot(const std::string& fsPath) {
    std::string sjis = Utf8ToCp932(fsPath);
    if (PlainFileSystemPath(sjis) == fsPath) return sjis;
    std::lock_guard lock(g_rootsMutex);
    auto same = [&](const UserRoot& r) { return r.sjis == sjis; };
    if (auto it = std::find_if(g_roots.begin(), g_roots.end(), same); it != g_roots.end())
        it->fs = fsPath;
    else
        g_roots.push_back({sjis, fsPath});
    return sjis;
}

}  // namespace

std::string ToFileSystemPath(std::string_view sjisPath) {
    {
        std::lock_guard lock(g_rootsMutex);
        for (const UserRoot& root : g_roots) {
            // Matches only at a component boundary: with root "ab", both "ab" and "ab/x" match but
            // "abc" does not.
            if (sjisPath.substr(0, root.sjis.size()) != root.sjis) continue;
            const std::string_view rest = sjisPath.substr(root.sjis.size());
            if (!rest.empty() && rest[0] != '/' && rest[0] != '\\') continue;
            return root.fs + PlainFileSystemPath(rest);
        }
    }
    return PlainFileSystemPath(sjisPath);
}

std::string FromFileSystemPath(std::string_view fsPath) { return Utf8ToCp932(fsPath); }

bool PathExists(std::string_view sjisPath) {
    std::error_code ec;
    return !sjisPath.empty() && fs::exists(ToFileSystemPath(sjisPath), ec);
}

bool NameTaken(std::string_view sjisPath) {
    std::error_code ec;
    // Unlike PathExists, a dangling symbolic link counts as taken, because symlink_status does not
    // follow it.
    return !sjisPath.empty() && fs::symlink_status(ToFileSystemPath(sjisPath), ec).type() != fs::file_type::not_found;
}

bool IsFolder(std::string_view sjisPath) {
    std::error_code ec;
    return !sjisPath.empty() && fs::is_directory(ToFileSystemPath(sjisPath), ec);
}

PathKind GetPathKind(std::string_view sjisPath) { return GetPathKind(sjisPath, nullptr); }

PathKind GetPathKind(std::string_view sjisPath, FileIdentity* identity) {
    struct stat st {};
    if (sjisPath.empty() || ::stat(ToFileSystemPath(sjisPath).c_str(), &st) != 0) return PathKind::Missing;
    if (identity) *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

FolderAccess ExamineFolder(std::string_view sjisPath) {
    struct stat st {};
    const std::string path = ToFileSystemPath(sjisPath);
    if (sjisPath.empty() || ::stat(path.c_str(), &st) != 0)
        return errno == EACCES ? FolderAccess::Denied : FolderAccess::Missing;
    if (!S_ISDIR(st.st_mode)) return FolderAccess::NotFolder;
    // Making new entries needs both write and search permission on the folder.
    return ::access(path.c_str(), W_OK | X_OK) == 0 ? FolderAccess::Writable : FolderAccess::ReadOnly;
}

FolderWriteTest TryWriteInFolder(std::string_view sjisFolder, std::string_view name) {
    // The name must be a single component, since a slash or ".." would lead outside the folder.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "..") return FolderWriteTest::FileFailed;
    std::string path = ToFileSystemPath(sjisFolder);
    if (path.empty()) return FolderWriteTest::FileFailed;
    if (path.back() != '/') path += '/';
    path += ToFileSystemPath(name);
    // O_EXCL and O_NOFOLLOW keep the test from opening anything that already stands at the name,
    // whether a link or not.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return FolderWriteTest::FileFailed;
    ::close(fd);
    if (::unlink(path.c_str()) != 0) return FolderWriteTest::FileFailed;
    // Next tests that a folder can be made under the same name; FolderFailed means the file step
    // worked but the folder step did not.
    if (::mkdir(path.c_str(), 0700) != 0) return FolderWriteTest::FolderFailed;
    return ::rmdir(path.c_str()) == 0 ? FolderWriteTest::Written : FolderWriteTest::FolderFailed;
}

bool OpenFolderInFileManager(std::string_view sjisPath, const char* opener) {
    // Also refuses a missing path or a non-folder, so path is never empty when front() is read
    // below.
    if (!opener || GetPathKind(sjisPath) != PathKind::Folder) return false;
    std::string path = ToFileSystemPath(sjisPath);
    // A path that starts like an option would be read as one.
    if (path.front() != '/') path = "./" + path;
    return StartProgram({opener, path});
}

bool IsFile(std::string_view sjisPath) {
    std::error_code ec;
    return !sjisPath.empty() && fs::is_regular_file(ToFileSystemPath(sjisPath), ec);
}

bool IsReadOnly(std::string_view sjisPath) {
    struct stat st {};
    if (sjisPath.empty() || ::stat(ToFileSystemPath(sjisPath).c_str(), &st) != 0) return false;
    // Only the owner's write bit counts; who owns the file and the caller's own rights are not
    // checked.
    return (st.st_mode & S_IWUSR) == 0;
}

bool MakeFolders(std::string_view sjisPath) {
    if (sjisPath.empty()) return false;
    const std::string path = ToFileSystemPath(sjisPath);
    // Each missing folder is made the player's alone: the game keeps settings and saves in
    // them. Folders that stand keep the mode they have.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        // Any failure other than an existing name stops the walk; the is_directory check below
        // then decides the result.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) break;
        if (end == std::string::npos) break;
    }
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::vector<std::string> ListFolder(std::string_view sjisPath) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(ToFileSystemPath(sjisPath), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string utf8 = it->path().filename().string();
        std::string sjis = FromFileSystemPath(utf8);
        // Names whose Shift-JIS form does not lead back to the same file-system name are left out,
        // because the engine could not reach them.
        if (ToFileSystemPath(sjis) == utf8) names.push_back(std::move(sjis));
    }
    return names;
}

bool CopyToNewFile(std::string_view sjisFrom, std::string_view sjisTo) {
    const fs::path target(ToFileSystemPath(sjisTo));
    std::error_code ec;
    // Asked first: a copy that fails for another reason must not touch what stands there.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) return false;
    const bool copied = fs::copy_file(ToFileSystemPath(sjisFrom), target, fs::copy_options::none, ec);
    // A target that appeared after the check above is left alone and reported as a failure.
    if (ec == std::errc::file_exists) return false;
    std::error_code ignored;
    // Made owner-writable so that a read-only source does not give a read-only copy, which
    // SaveFileAtomicallyAt would refuse to replace.
    if (fs::is_regular_file(target, ignored))
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ignored);
    return copied;
}

bool MoveToNewName(std::string_view sjisFrom, std::string_view sjisTo) {
    if (sjisFrom.empty() || sjisTo.empty()) return false;
    const std::string from = ToFileSystemPath(sjisFrom), to = ToFileSystemPath(sjisTo);
    // With RENAME_NOREPLACE, the rename fails rather than replace a name that is already taken.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL or ENOSYS mean RENAME_NOREPLACE is not supported; any other error is a real failure.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot refuse to replace in a rename: a new link refuses any name
    // taken, and the old name goes once it stands.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

bool RemoveFile(std::string_view sjisPath) {
    if (sjisPath.empty()) return false;
    const std::string path = ToFileSystemPath(sjisPath);
    std::error_code ec;
    // Refuses a folder but not a link to one: symlink_status sees the link itself, and unlink
    // removes only the link.
    if (fs::is_directory(fs::symlink_status(path, ec))) return false;
    return ::unlink(path.c_str()) == 0;
}

bool GetWriteTime(std::string_view sjisPath, uint64_t* out) {
    struct stat info {};
    if (!out || sjisPath.empty() || ::stat(ToFileSystemPath(sjisPath).c_str(), &info) != 0) return false;
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr int64_t kEpochGap = 11644473600;
    // Gives 100-nanosecond ticks counted from 1601, as in Windows file times. An mtime of 0 s and
    // 0 ns yields 11644473600 * 10000000 = 116444736000000000.
    const int64_t seconds = static_cast<int64_t>(info.st_mtim.tv_sec) + kEpochGap;
    if (seconds < 0) return false;
    *out = static_cast<uint64_t>(seconds) * 10000000u + static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100u;
    return true;
}

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Home() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::string XdgBase(const char* variable, const char* fallback) {
    std::string value = Env(variable);
    // A relative value is ignored, as the XDG base directory rules require.
    if (!value.empty() && value[0] == '/') return value;
    std::string home = Home();
    return home.empty() ? std::string() : home + fallback;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: "$HOME/..." or an absolute path; "" otherwise.
std::string DocumentsFromUserDirs(const std::string& configHome, const std::string& home) {
    if (configHome.empty()) return {};
    std::ifstream in(configHome + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        // Only a line starting with the key counts, and the first such line decides the result
        // even when its value is rejected.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        // With home /home/u, the value "$HOME/Docs" loses its quotes and becomes /home/u/Docs.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) {
            if (home.empty()) return {};
            value = home + value.substr(5);
        }
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        // A documents folder equal to home means "not set" to the user-dirs tools.
        if (!value.empty() && value[0] == '/' && value != home) return value;
        return {};
    }
    return {};
}

}  // namespace

std::string GetUserFolder(UserFolder which) {
    std::string path;
    switch (which) {
        case UserFolder::AppData:
            path = XdgBase("XDG_CONFIG_HOME", "/.config");
            break;
        case UserFolder::SavedGames:
            path = XdgBase("XDG_DATA_HOME", "/.local/share");
            break;
        case UserFolder::Documents: {
            std::string home = Home();
            path = DocumentsFromUserDirs(XdgBase("XDG_CONFIG_HOME", "/.config"), home);
            if (path.empty() && !home.empty()) path = home + "/Documents";
            break;
        }
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The engine receives the Shift-JIS form; a lossy one is remembered so that ToFileSystemPath
    // can find the real folder again.
    return EngineRoot(path);
}

std::string GetCurrentFolder() {
    std::error_code ec;
    const std::string path = fs::current_path(ec).string();
    return ec || path.empty() ? std::string() : EngineRoot(path);
}

std::string GetUserName() {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return FromFileSystemPath(pw->pw_name);
    return {};
}

}  // namespace plat
