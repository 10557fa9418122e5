// An advisory lock on the folder that holds a file, held for as long as the object lives:
// copies of the game that read a shared file, join in what they hold and write it back
// take it around that, so that one copy's write never falls between another's read and
// write. It waits for the copy that holds it. The system drops it when the process ends
// however it ends, so a crashed copy never blocks the next.
#pragma once
#include <string_view>

namespace plat {

class FolderLock {
public:
    // Locks the folder of the file at the path (an engine path). A folder that cannot be
    // opened is not locked: whatever is done in it then fails on its own.
    explicit FolderLock(std::string_view sjisFilePath);
    // The same for a file-system path (UTF-8, "/").
    struct FileSystemPath {
        std::string_view path;
    };
    explicit FolderLock(FileSystemPath path);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace plat
