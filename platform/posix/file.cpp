#include "platform/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/file_system.h"

namespace plat {

File::~File() { Close(); }

bool File::Open(std::string_view sjisPath, const char* mode) {
    Close();
    if (!mode) return false;
    file_ = std::fopen(ToFileSystemPath(sjisPath).c_str(), mode);
    return file_ != nullptr;
}

void File::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

size_t File::Read(void* buffer, size_t length) { return file_ && buffer ? std::fread(buffer, 1, length, file_) : 0; }

size_t File::Write(const void* buffer, size_t length) {
    return file_ && buffer ? std::fwrite(buffer, 1, length, file_) : 0;
}

int64_t File::Seek(uint64_t position) {
    if (!file_) return -1;
    fseeko(file_, static_cast<off_t>(position), SEEK_SET);
    return ftello(file_);
}

int64_t File::Tell() const { return file_ ? ftello(file_) : -1; }

int64_t File::Size() {
    if (!file_) return -1;
    const off_t here = ftello(file_);
    fseeko(file_, 0, SEEK_END);
    const off_t end = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    return end;
}

bool File::Flush() { return file_ && std::fflush(file_) == 0; }

namespace {

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Whether a name is the temporary of an atomic save ("<name>.<process>-<n>.tmp") made by
// a process that no longer runs, such as one killed in the middle of a save.
bool IsOrphanedTemporary(const std::string& name) {
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() <= kEnd.size() || name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0) return false;
    const std::string stem = name.substr(0, name.size() - kEnd.size());
    const size_t dash = stem.rfind('-');
    const size_t dot = dash == std::string::npos ? std::string::npos : stem.rfind('.', dash);
    if (dot == std::string::npos || dot == 0 || dash == dot + 1 || dash + 1 == stem.size()) return false;
    auto digits = [&](size_t from, size_t to) {
        return to - from <= 9 && std::all_of(stem.begin() + long(from), stem.begin() + long(to),
                                              [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(dot + 1, dash) || !digits(dash + 1, stem.size())) return false;
    const pid_t process = static_cast<pid_t>(std::stol(stem.substr(dot + 1, dash - dot - 1)));
    return process > 0 && ::kill(process, 0) != 0 && errno == ESRCH;
}

void SweepOrphanedTemporaries(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
        const std::string name = entry.path().filename().string();
        if (IsOrphanedTemporary(name) && entry.is_regular_file(error)) std::filesystem::remove(entry.path(), error);
    }
}

}  // namespace

bool SaveFileAtomically(std::string_view sjisPath, const void* data, size_t size) {
    if (sjisPath.empty() || (!data && size > 0)) return false;
    return SaveFileAtomicallyAt(ToFileSystemPath(sjisPath), data, size);
}

bool SaveFileAtomicallyAt(const std::string& fsPath, const void* data, size_t size) {
    if (fsPath.empty() || (!data && size > 0)) return false;
    const std::filesystem::path folder = std::filesystem::path(fsPath).parent_path();
    SweepOrphanedTemporaries(folder);
    // A temporary name of this save's own, so saves of the same file by several
    // processes or threads never write into one another's temporary.
    static std::atomic<unsigned> counter{0};
    std::string fsTemp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fsTemp = fsPath + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        fd = ::open(fsTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    const bool written = WriteAll(fd, data, size) && ::fsync(fd) == 0;
    // Once fsync has succeeded the bytes are on the disk; close has nothing left to report.
    ::close(fd);
    if (!written || ::rename(fsTemp.c_str(), fsPath.c_str()) != 0) {
        ::unlink(fsTemp.c_str());
        return false;
    }

    // The rename itself must reach the disk too; the new file stands either way.
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace plat
