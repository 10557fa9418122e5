#include "platform/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace plat {

File::~File() { Close(); }

namespace {
// Reads this long or longer go straight to the caller's buffer; shorter ones fill the
// read-ahead, which serves the short reads that follow.
constexpr size_t kDirectRead = 4096;
constexpr size_t kReadAhead = 16384;

bool ReadOnlyMode(const char* mode) {
    return mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
}

// The open flags of a C runtime mode string; -1 for a mode it does not know.
int OpenFlags(const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = O_CLOEXEC;
    switch (mode[0]) {
    case 'r': flags |= update ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return -1;
    }
    if (std::strchr(mode, 'x')) flags |= O_EXCL;
    return flags;
}

// Opens only a regular file, and never waits: a FIFO or a device planted at the path
// would block the opener (a FIFO until a writer comes) or read without end.
int OpenRegular(const std::string& fsPath, int flags) {
    const int fd = ::open(fsPath.c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
}  // namespace

bool File::Open(std::string_view sjisPath, const char* mode) {
    Close();
    if (!mode) return false;
    const int flags = OpenFlags(mode);
    if (flags < 0) return false;
    const std::string fsPath = ToFileSystemPath(sjisPath);
    const int fd = OpenRegular(fsPath, flags);
    if (fd < 0) return false;
    if (ReadOnlyMode(mode)) {
        fd_ = fd;
        return true;
    }
    file_ = ::fdopen(fd, mode);
    if (!file_) ::close(fd);
    return file_ != nullptr;
}

void File::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    pos_ = 0;
    aheadAt_ = 0;
    aheadLen_ = 0;
}

size_t File::PRead(uint64_t position, void* buffer, size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    if (position > static_cast<uint64_t>(INT64_MAX) - length) return 0;
    while (got < length) {
        const ssize_t n = ::pread(fd_, out + got, length - got, static_cast<off_t>(position + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

size_t File::Read(void* buffer, size_t length) {
    if (!buffer) return 0;
    if (file_) return std::fread(buffer, 1, length, file_);
    if (fd_ < 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    if (pos_ >= aheadAt_ && pos_ < aheadAt_ + aheadLen_) {
        done = std::min<size_t>(length, aheadAt_ + aheadLen_ - pos_);
        std::memcpy(out, ahead_.data() + (pos_ - aheadAt_), done);
        pos_ += done;
    }
    const size_t left = length - done;
    if (left == 0) return done;
    if (left >= kDirectRead) {
        const size_t n = PRead(pos_, out + done, left);
        pos_ += n;
        return done + n;
    }
    ahead_.resize(kReadAhead);
    aheadAt_ = pos_;
    aheadLen_ = PRead(pos_, ahead_.data(), kReadAhead);
    const size_t n = std::min(left, aheadLen_);
    std::memcpy(out + done, ahead_.data(), n);
    pos_ += n;
    return done + n;
}

size_t File::ReadAt(uint64_t position, void* buffer, size_t length) {
    if (!buffer) return 0;
    if (fd_ >= 0) return PRead(position, buffer, length);
    if (!file_) return 0;
    const off_t here = ftello(file_);
    if (here < 0 || position > static_cast<uint64_t>(INT64_MAX) ||
        fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0)
        return 0;
    const size_t n = std::fread(buffer, 1, length, file_);
    fseeko(file_, here, SEEK_SET);
    return n;
}

size_t File::Write(const void* buffer, size_t length) {
    return file_ && buffer ? std::fwrite(buffer, 1, length, file_) : 0;
}

int64_t File::Seek(uint64_t position) {
    if (fd_ >= 0) {
        if (position <= static_cast<uint64_t>(INT64_MAX)) pos_ = position;
        return static_cast<int64_t>(pos_);
    }
    if (!file_) return -1;
    fseeko(file_, static_cast<off_t>(position), SEEK_SET);
    return ftello(file_);
}

int64_t File::Tell() const {
    if (fd_ >= 0) return static_cast<int64_t>(pos_);
    return file_ ? ftello(file_) : -1;
}

int64_t File::Size() {
    if (fd_ >= 0) {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    if (!file_) return -1;
    const off_t here = ftello(file_);
    fseeko(file_, 0, SEEK_END);
    const off_t end = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    return end;
}

bool File::Flush() {
    if (fd_ >= 0) return true;
    return file_ && std::fflush(file_) == 0;
}

int File::Descriptor() const { return fd_ >= 0 ? fd_ : file_ ? fileno(file_) : -1; }

std::string File::RealPath() const {
    const int fd = Descriptor();
    if (fd < 0) return {};
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    return ec ? std::string() : real.string();
}

bool File::Identity(FileIdentity* out) const {
    const int fd = Descriptor();
    struct stat st {};
    if (fd < 0 || !out || ::fstat(fd, &st) != 0) return false;
    *out = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

namespace {
std::atomic<int64_t> g_timeStepNs{0};
std::atomic<int64_t> g_timeOriginNs{0};

int64_t InTimeSteps(int64_t ns) {
    const int64_t step = g_timeStepNs.load();
    if (step <= 0) return ns;
    const int64_t origin = g_timeOriginNs.load();
    int64_t steps = (ns - origin) / step;
    if (ns - origin < 0 && (ns - origin) % step != 0) --steps;  // toward the past, as a clock
    return origin + steps * step;
}
}  // namespace

void SetFileTimeStepForTests(int64_t stepNs, int64_t originNs) {
    g_timeOriginNs = originNs;
    g_timeStepNs = std::clamp<int64_t>(stepNs, 0, kFileTimeStepNs);
}

bool File::Version(FileVersion* out) const {
    const int fd = Descriptor();
    struct stat st {};
    if (fd < 0 || !out || ::fstat(fd, &st) != 0) return false;
    constexpr int64_t kNs = 1'000'000'000;
    out->identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    out->size = static_cast<uint64_t>(st.st_size);
    out->modifiedNs = InTimeSteps(static_cast<int64_t>(st.st_mtim.tv_sec) * kNs + st.st_mtim.tv_nsec);
    out->changedNs = InTimeSteps(static_cast<int64_t>(st.st_ctim.tv_sec) * kNs + st.st_ctim.tv_nsec);
    // File times come from the system's clock, never the game's own.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * kNs + now.tv_nsec;
    out->settled = nowNs - std::max(out->modifiedNs, out->changedNs) >= kFileTimeStepNs;
    return true;
}

bool File::LiesInside(std::string_view sjisFolder, std::string* realPath) const {
    const std::string real = RealPath();
    if (realPath) *realPath = real;
    if (real.empty() || real.front() != '/') return false;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(
        sjisFolder.empty() ? std::filesystem::path(".") : std::filesystem::path(ToFileSystemPath(sjisFolder)), ec);
    if (ec) return false;
    const std::filesystem::path path(real);
    // Compared component by component, so "/data2" is not inside "/data".
    auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
}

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

// Our temporaries carry a mark of the program's own, so that the sweep never takes a
// player's file for one: "<name>.gear-save-<process>-<n>.tmp", numbers as we write them.
constexpr std::string_view kTemporaryMark = ".gear-save-";
constexpr std::string_view kTemporaryEnd = ".tmp";

std::string TemporaryName(const std::string& fsPath, unsigned n) {
    return fsPath + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(n) +
           std::string(kTemporaryEnd);
}

// A decimal number as we write it: digits only, no leading zero, within an int.
bool WrittenNumber(std::string_view text) {
    return !text.empty() && text.size() <= 9 && (text[0] != '0' || text.size() == 1) &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a name in the folder is a temporary of one of our saves left by a process that
// no longer runs (one killed in the middle of a save), owned by this user. Whether the
// save it was made for stands does not matter: a save that never came to be leaves one too.
bool IsOrphanedTemporary(const std::filesystem::path& folder, const std::string& name) {
    const std::string_view text(name);
    if (text.size() <= kTemporaryEnd.size() || !text.ends_with(kTemporaryEnd)) return false;
    const std::string_view stem = text.substr(0, text.size() - kTemporaryEnd.size());
    const size_t mark = stem.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) return false;
    const std::string_view numbers = stem.substr(mark + kTemporaryMark.size());
    const size_t dash = numbers.find('-');
    if (dash == std::string_view::npos || !WrittenNumber(numbers.substr(0, dash)) ||
        !WrittenNumber(numbers.substr(dash + 1)))
        return false;
    struct stat st {};
    if (::lstat((folder / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    const pid_t process = static_cast<pid_t>(std::stol(std::string(numbers.substr(0, dash))));
    return process > 0 && ::kill(process, 0) != 0 && errno == ESRCH;
}

void SweepOrphanedTemporaries(const std::filesystem::path& folder) {
    const std::filesystem::path where = folder.empty() ? "." : folder;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(where, error)) {
        const std::string name = entry.path().filename().string();
        if (IsOrphanedTemporary(where, name)) std::filesystem::remove(entry.path(), error);
    }
}

}  // namespace

int OpenRegularFileAt(const std::string& fsPath) { return OpenRegular(fsPath, O_RDONLY | O_CLOEXEC); }

bool ReadFileStart(int fd, size_t limit, std::string& out, bool* whole, bool* steady) {
    out.clear();
    struct stat before {}, after {};
    const bool statted = ::fstat(fd, &before) == 0;
    // One byte past the limit tells whether anything lies beyond it.
    const size_t want = limit < SIZE_MAX ? limit + 1 : limit;
    std::string bytes;
    size_t got = 0;
    bool failed = false;
    while (got < want) {
        bytes.resize(std::min(want, std::max<size_t>(got * 2, 4096)));
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (steady) {
        *steady = statted && ::fstat(fd, &after) == 0 && after.st_size == before.st_size &&
                  after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
                  (got > limit || static_cast<uint64_t>(got) == static_cast<uint64_t>(after.st_size));
    }
    if (failed) return false;
    bytes.resize(std::min(got, limit));
    if (whole) *whole = got <= limit;
    out = std::move(bytes);
    return true;
}

bool ReadFileStartAt(const std::string& fsPath, size_t limit, std::string& out, bool* whole, bool* steady) {
    out.clear();
    const int fd = OpenRegularFileAt(fsPath);
    if (fd < 0) return false;
    const bool read = ReadFileStart(fd, limit, out, whole, steady);
    ::close(fd);
    return read;
}

bool SaveFileAtomically(std::string_view sjisPath, const void* data, size_t size) {
    if (sjisPath.empty() || (!data && size > 0)) return false;
    return SaveFileAtomicallyAt(ToFileSystemPath(sjisPath), data, size);
}

bool SaveFileAtomicallyAt(const std::string& fsPath, const void* data, size_t size) {
    return SaveFileAtomicallyAt(fsPath, data, size, nullptr);
}

bool SaveFileAtomicallyAt(const std::string& fsPath, const void* data, size_t size,
                          const std::function<bool()>& mayReplace) {
    if (fsPath.empty() || (!data && size > 0)) return false;
    // A file its owner may not write was marked read-only to keep it: a rename would
    // replace it all the same, where writing it in place is refused.
    struct stat st {};
    if (::stat(fsPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return false;
    const std::filesystem::path folder = std::filesystem::path(fsPath).parent_path();
    // A temporary name of this save's own, so saves of the same file by several
    // processes or threads never write into one another's temporary.
    static std::atomic<unsigned> counter{0};
    std::string fsTemp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fsTemp = TemporaryName(fsPath, counter++);
        fd = ::open(fsTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    const bool written = WriteAll(fd, data, size) && ::fsync(fd) == 0;
    // Once fsync has succeeded the bytes are on the disk; close has nothing left to report.
    ::close(fd);
    if (!written || (mayReplace && !mayReplace()) || ::rename(fsTemp.c_str(), fsPath.c_str()) != 0) {
        ::unlink(fsTemp.c_str());
        return false;
    }

    // The rename itself must reach the disk too; the new file stands either way.
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    SweepOrphanedTemporaries(folder);
    return true;
}

}  // namespace plat
