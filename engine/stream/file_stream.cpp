#include "engine/stream/file_stream.h"

#include <sys/types.h>

#include "platform/file_system.h"

GearFileStream::~GearFileStream() { Close(); }

bool GearFileStream::Open(const char* path, const char* mode) {
    Close();
    if (!path || !*path || !mode) return false;
    std::FILE* f = std::fopen(plat::ToFileSystemPath(path).c_str(), mode);
    if (!f) return false;
    file_ = f;
    path_ = path;
    return true;
}

void GearFileStream::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_.clear();
}

int32_t GearFileStream::Flush() { return file_ ? std::fflush(file_) : 0; }

uint32_t GearFileStream::Read(void* buffer, uint32_t length) {
    if (!file_ || !buffer) return 0;
    return static_cast<uint32_t>(std::fread(buffer, 1, length, file_));
}

uint32_t GearFileStream::Write(const void* buffer, uint32_t length) {
    if (!file_ || !buffer) return 0;
    return static_cast<uint32_t>(std::fwrite(buffer, 1, length, file_));
}

int32_t GearFileStream::Seek(uint32_t position) {
    if (!file_) return 0;
    fseeko(file_, static_cast<off_t>(position), SEEK_SET);
    return static_cast<int32_t>(static_cast<uint32_t>(ftello(file_)));
}

uint32_t GearFileStream::GetSize() {
    if (!file_) return 0;
    off_t here = ftello(file_);
    fseeko(file_, 0, SEEK_END);
    off_t end = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    return static_cast<uint32_t>(end);
}

uint32_t GearFileStream::Tell() {
    if (!file_) return 0;
    return static_cast<uint32_t>(ftello(file_));
}
