// Reading and writing files named by engine paths (Shift-JIS, "/" or "\" between
// components); the path is converted for the file system here, as file_system.h does.
// Nothing here throws.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace plat {

// An open file with the C runtime's buffering. Closed when destroyed.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes any open file, then opens with a C runtime mode string ("rb", "wb", "r+b",
    // "a"...). False when the file cannot be opened; the handle is closed then.
    bool Open(std::string_view sjisPath, const char* mode);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // The bytes moved: fewer than asked at the end of the file or on an error; 0 while closed.
    size_t Read(void* buffer, size_t length);
    size_t Write(const void* buffer, size_t length);
    // Moves to an absolute position and returns the position afterwards (unchanged when
    // the move fails); -1 when the position cannot be told or the file is closed.
    int64_t Seek(uint64_t position);
    int64_t Tell() const;
    // The length of the file; the position stays where it was. -1 on error or when closed.
    int64_t Size();
    // Hands buffered writes to the system (not yet to the disk). False on error or when closed.
    bool Flush();

private:
    std::FILE* file_ = nullptr;
};

// Replaces the file at the path with the bytes, so that a crash or a failure at any
// point leaves either the old file whole or the new one: they are written to a temporary
// of this save's own beside the path (path + ".<process>-<n>.tmp", so saves of one file
// at the same time never share it), flushed to the disk, renamed over the path, and the
// rename is flushed through the folder. True when the new file stands at the path; on
// false the old file is untouched and no temporary is left behind. Temporaries in the
// folder of processes that no longer run (killed during a save) are removed first.
bool SaveFileAtomically(std::string_view sjisPath, const void* data, size_t size);
// The same for a path already in the file system's form (the settings files use it).
bool SaveFileAtomicallyAt(const std::string& fsPath, const void* data, size_t size);

}  // namespace plat
