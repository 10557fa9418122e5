// A memory stream that saves to, and loads from, a sealed block: a 16-byte header
// (magic, then checksum, a random value and the content size with some bytes exchanged)
// followed by the LZSS stream of the inverted content. Damage is caught by the checksum.
// Opened writable from a file, it writes itself back there when closed or destroyed.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/stream/mem_stream.h"

class GearSealStream : public GearMemStream {
public:
    // These values are part of every sealed file and block ever written: never change them.
    static constexpr std::array<uint8_t, 4> kMagic = {'G', 'S', 'L', 0x1A};
    static constexpr uint32_t kChecksumModulus = 251;
    // Header byte pairs (offsets in the 16-byte header) exchanged before writing and after
    // reading; each pair joins two of the words checksum (4-7), random (8-11), size (12-15).
    static constexpr std::array<std::array<uint8_t, 2>, 4> kExchangedBytes = {{{4, 13}, {6, 9}, {8, 15}, {11, 14}}};
    static constexpr uint32_t kHeaderSize = 16;
    // A new or freshly loaded stream holds at least this many bytes, zeros past the content.
    static constexpr uint32_t kMinimumSize = 100;

    // 100 zero bytes, position 0, no remembered path.
    GearSealStream();
    ~GearSealStream() override;

    // Writes the sealed form of the whole content at out's position; the bytes written,
    // 0 for an empty content. Cancels a pending write-back.
    uint32_t Save(IGStream* out);
    // Replaces the file at path (an engine path) with the sealed form: written beside it,
    // flushed to disk, then renamed over it, so a failed save leaves the old file whole.
    // The bytes written; 0 when nothing was saved (empty content, or any failure).
    uint32_t SaveFile(const char* path);
    // Replaces the content with the sealed block at in's position and leaves in just after
    // it. On failure the stream holds 100 zero bytes at position 0.
    bool Load(IGStream* in);
    // Loads a sealed file; unless read-only the path is remembered and written back by
    // Close. A writable Open of a missing file succeeds and keeps the present content.
    bool Open(const char* path, bool readOnly);
    // Writes back to the remembered path, if any, and forgets it.
    bool Close();

    static uint32_t Checksum(const uint8_t* data, uint32_t size);

    // The sealed form of the content; empty for an empty content.
    std::vector<uint8_t> Seal();

private:
    void ResetToZeros();

    std::string path_;
};
