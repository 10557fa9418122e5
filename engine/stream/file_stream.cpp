/*
 * GearFileStream forwards each IGStream call to a plat::File, answering 0 while no file is open
 * (or, for reads and writes, when the buffer is null), and keeps the path only after a successful
 * Open; the destructor closes the file.
 */
#include "engine/stream/file_stream.h"

GearFileStream::~GearFileStream() { Close(); }

bool GearFileStream::Open(const char* path, const char* mode) {
    // Closing first means a failed Open leaves the stream closed, with GetPath returning "".
    Close();
    if (!path || !*path || !mode) return false;
    if (!file_.Open(path, mode)) return false;
    path_ = path;
    return true;
}

void GearFileStream::Close() {
    file_.Close();
    path_.clear();
}

// -1 is the runtime's EOF.
int32_t GearFileStream::Flush() { return !file_.IsOpen() || file_.Flush() ? 0 : -1; }

uint32_t GearFileStream::Read(void* buffer, uint32_t length) {
    if (!file_.IsOpen() || !buffer) return 0;
    return static_cast<uint32_t>(file_.Read(buffer, length));
}

uint32_t GearFileStream::ReadAt(uint32_t position, void* buffer, uint32_t length) {
    if (!file_.IsOpen() || !buffer) return 0;
    return static_cast<uint32_t>(file_.ReadAt(position, buffer, length));
}

uint32_t GearFileStream::Write(const void* buffer, uint32_t length) {
    if (!file_.IsOpen() || !buffer) return 0;
    return static_cast<uint32_t>(file_.Write(buffer, length));
}

int32_t GearFileStream::Seek(uint32_t position) {
    if (!file_.IsOpen()) return 0;
    // Going through uint32_t cuts the runtime's wider position to its low 32 bits before it
    // becomes signed.
    return static_cast<int32_t>(static_cast<uint32_t>(file_.Seek(position)));
}

uint32_t GearFileStream::GetSize() {
    if (!file_.IsOpen()) return 0;
    return static_cast<uint32_t>(file_.Size());
}

uint32_t GearFileStream::Tell() {
    if (!file_.IsOpen()) return 0;
    return static_cast<uint32_t>(file_.Tell());
}
