// Reading and writing files named by engine paths (Shift-JIS, "/" or "\" between
// components); the path is converted for the file system here, as file_system.h does.
// Nothing here throws.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace plat {

// An open file. Files opened for reading only ("r", "rb") are read at a position the
// object keeps, with positional reads (no seek per read) and a small read-ahead for short
// reads; every other mode goes through the C runtime's buffering. Closed when destroyed.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes any open file, then opens with a C runtime mode string ("rb", "wb", "r+b",
    // "a"...). False when the file cannot be opened or is not a regular file (a folder,
    // FIFO or device); the handle is closed then. Never waits for a FIFO's other end.
    bool Open(std::string_view sjisPath, const char* mode);
    void Close();
    bool IsOpen() const { return file_ != nullptr || fd_ >= 0; }

    // The bytes moved: fewer than asked at the end of the file or on an error; 0 while closed.
    size_t Read(void* buffer, size_t length);
    size_t Write(const void* buffer, size_t length);
    // Reads at the position without moving the file's own position: one positional read
    // for read-only files. Fewer bytes at the end of the file or on an error; 0 while closed.
    size_t ReadAt(uint64_t position, void* buffer, size_t length);
    // Moves to an absolute position and returns the position afterwards (unchanged when
    // the move fails); -1 when the position cannot be told or the file is closed.
    int64_t Seek(uint64_t position);
    int64_t Tell() const;
    // The length of the file; the position stays where it was. -1 on error or when closed.
    int64_t Size();
    // Hands buffered writes to the system (not yet to the disk). False on error or when closed.
    bool Flush();

    // Whether the file that is open (not the name it was opened by: a link swapped in
    // since does not count) lies inside the folder, with its links resolved, or is the
    // folder's own path. False when closed or when the folder does not exist. The open
    // file's path is left in *realPath when asked.
    bool LiesInside(std::string_view sjisFolder, std::string* realPath = nullptr) const;
    // The file system's path of the open file, links resolved; "" when closed or unknown.
    std::string RealPath() const;
    // Which file is open; false when closed or unknown.
    bool Identity(FileIdentity* out) const;
    // Which file is open, its size and times now; false when closed or unknown.
    bool Version(FileVersion* out) const;

private:
    size_t PRead(uint64_t position, void* buffer, size_t length);
    int Descriptor() const;

    std::FILE* file_ = nullptr;
    int fd_ = -1;                 // read-only files
    uint64_t pos_ = 0;            // their position
    std::vector<unsigned char> ahead_;  // their read-ahead: the bytes from aheadAt_
    uint64_t aheadAt_ = 0;
    size_t aheadLen_ = 0;
};

// Reads at most limit bytes from the start of the regular file at a path in the file
// system's form into out; *whole tells whether that was all of it, and *steady whether the
// file stood still meanwhile (its size and time the same after the read as before, and as
// many bytes read as it holds). False when the path cannot be opened or is not a regular
// file (a FIFO is never waited for, a device never read).
bool ReadFileStartAt(const std::string& fsPath, size_t limit, std::string& out, bool* whole,
                     bool* steady = nullptr);
// The same in two steps, for a reader that keeps the file open: the descriptor of the regular
// file at the path, opened for reading (-1 as above; the caller closes it), and a reading
// of it from its start, wherever its position stands.
int OpenRegularFileAt(const std::string& fsPath);
bool ReadFileStart(int fd, size_t limit, std::string& out, bool* whole, bool* steady = nullptr);

// Replaces the file at the path with the bytes, so that a crash or a failure at any
// point leaves either the old file whole or the new one: they are written to a temporary
// of this save's own beside the path (path + ".gear-save-<process>-<n>.tmp", so saves of
// one file at the same time never share it), flushed to the disk, renamed over the path,
// and the rename is flushed through the folder. True when the new file stands at the
// path; on false the old file is untouched and no temporary is left behind. A file that
// bears the read-only mark (no write for its owner) is refused, as writing it would be. After a save,
// the temporaries in its folder that bear that mark, are owned by this user and were
// made by processes that no longer run (killed during a save) are removed; nothing else is.
bool SaveFileAtomically(std::string_view sjisPath, const void* data, size_t size);
// The same for a path already in the file system's form (the settings files use it).
bool SaveFileAtomicallyAt(const std::string& fsPath, const void* data, size_t size);
// The same, asking mayReplace right before the rename whether the file at the path may
// still be replaced: when it says no, false, with the file and its folder as they were.
bool SaveFileAtomicallyAt(const std::string& fsPath, const void* data, size_t size,
                          const std::function<bool()>& mayReplace);

}  // namespace plat
