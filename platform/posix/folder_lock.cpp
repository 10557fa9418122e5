#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_system.h"

namespace plat {

FolderLock::FolderLock(std::string_view sjisFilePath) : FolderLock(FileSystemPath{ToFileSystemPath(sjisFilePath)}) {}

FolderLock::FolderLock(FileSystemPath fileSystemPath) {
    const std::string_view path = fileSystemPath.path;
    const size_t slash = path.rfind('/');
    const std::string folder(slash == std::string_view::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int locked;
    do locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace plat
