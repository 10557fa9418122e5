/*
 * Provides scope-bound helpers for tests that touch the disk: a private temporary folder, a
 * changed current folder, a folder made unwritable by its mode or by the immutable flag, and a
 * changed umask, each put back or removed by its destructor. Plain functions read a whole file,
 * report a path's permission bits, and write a file after making its parent folders.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace gear_test {

TempFolder::TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the name of the folder it
    // made.
    std::string pattern = (fs::temp_directory_path() / "gear-test-XXXXXX").string();
    // A test must not go on without its folder: its relative paths would land in the
    // folder it runs in (the sample data, for some).
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder could be made from " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // Guards against a path that was never set, so remove_all is never given an empty path.
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

// The previous folder is taken before the change, so the destructor can restore it. If the change
// throws, no object exists and nothing needs restoring.
ScopedCurrentFolder::ScopedCurrentFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
    std::error_code ec;
    // Restored with an error code so the destructor never throws.
    fs::current_path(previous_, ec);
}

namespace {

// Sets or clears the folder's immutable flag; false when the file system or the user cannot.
bool SetImmutable(const fs::path& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // Reads the current flags first so that only the immutable bit changes.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

}  // namespace

UnwritableFolder::UnwritableFolder(const fs::path& folder) : folder_(folder) {
    // Root ignores mode bits, so it needs the immutable flag, which can fail where the file system
    // lacks it.
    if (::geteuid() == 0) {
        immutable_ = made_ = SetImmutable(folder_, true);
        return;
    }
    std::error_code ec;
    // Removes the write bit for owner, group and others, and made_ records whether that worked.
    fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
    made_ = !ec;
}

UnwritableFolder::~UnwritableFolder() {
    // Undoes whichever of the two methods the constructor used, and nothing if neither worked.
    if (immutable_) SetImmutable(folder_, false);
    else if (made_) fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
}

// umask returns the mask it replaces, which the destructor puts back.
ScopedUmask::ScopedUmask(unsigned mask) : previous_(::umask(static_cast<mode_t>(mask))) {}

ScopedUmask::~ScopedUmask() { ::umask(static_cast<mode_t>(previous_)); }

unsigned ModeOf(const fs::path& path) {
    struct stat st {};
    // lstat reports a link itself, and 07777 keeps the permission bits along with setuid, setgid
    // and sticky.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, because the iterator starts at its end.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& text) {
    // Makes the missing parent folders first, so a nested path can be written in one call.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // The temporary ofstream truncates any earlier file and closes at the end of the statement.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace gear_test
