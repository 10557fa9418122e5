// An advisory lock on the folder that holds a file, held for as long as the object lives:
// copies of the game that read a shared file, join in what they hold and write it back
// take it around that, so that one copy's write never falls between another's read and
// write. The system drops it when the process ends however it ends, so a crashed copy
// never blocks the next.
//
// The lock is taken on a hidden file in the folder (kFileName), made 0600, that only the
// player can open: another user cannot hold it. A link at that name (symbolic, or a second
// name of another file) is not followed, and a file that is not the player's own is not
// used. The lock is never waited for without end: a holder that keeps it about 2 s (a copy
// of the game stopped or suspended) is passed over, and so is the lock when the session
// asks the program to end. Going on without it is said in one line on stderr; until the
// lock is had again, it is tried once and not waited for.
#pragma once
#include <string_view>

namespace plat {

class FolderLock {
public:
    static constexpr const char* kFileName = ".gear-folder.lock";

    // Locks the folder of the file at the path (an engine path). A folder that is not
    // there is not locked, and nothing is made: whatever is done in it then fails on its own.
    explicit FolderLock(std::string_view sjisFilePath);
    // The same for a file-system path (UTF-8, "/").
    struct FileSystemPath {
        std::string_view path;
    };
    explicit FolderLock(FileSystemPath path);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when the caller goes on without the lock.
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace plat
