// A byte stream over a file of the runtime library. Engine paths are Shift-JIS with
// "/" or "\" between components; plat::File converts them for the file system.
#pragma once
#include <string>

#include "engine/stream/i_stream.h"
#include "engine/stream/positional_read.h"
#include "platform/file.h"

class GearFileStream : public GearUnknownImpl<IGStream>, public GearPositionalRead {
public:
    GearFileStream() = default;
    ~GearFileStream() override;
    GearFileStream(const GearFileStream&) = delete;
    GearFileStream& operator=(const GearFileStream&) = delete;

    uint32_t Read(void* buffer, uint32_t length) override;
    uint32_t Write(const void* buffer, uint32_t length) override;
    // Returns the position reached (low 32 bits), 0 when closed.
    int32_t Seek(uint32_t position) override;
    // Leaves the position where it was.
    uint32_t GetSize() override;
    uint32_t Tell() override;
    uint32_t ReadAt(uint32_t position, void* buffer, uint32_t length) override;

    // Closes any open file first; mode is the runtime's mode string ("rb", "wb", "w").
    bool Open(const char* path, const char* mode);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    // The path given to the successful Open, "" while closed.
    const char* GetPath() const { return path_.c_str(); }
    // The runtime's result: 0 on success.
    int32_t Flush();
    // Whether the file that is open lies inside the folder (see plat::File::LiesInside).
    bool LiesInside(const char* folder, std::string* realPath = nullptr) const {
        return file_.LiesInside(folder ? folder : "", realPath);
    }

    // Which file is open; false when closed.
    bool Identity(plat::FileIdentity* out) const { return file_.Identity(out); }

private:
    std::string path_;
    plat::File file_;
};
