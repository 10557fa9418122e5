// GearArchive2, the packed archive (IGArchive), with its writer and its entry streams,
// which decode their 131,072-byte blocks on demand. The header, the index and every
// entry's place are checked against the stream before anything is trusted.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "engine/archive/i_archive.h"
#include "engine/archive/i_secure.h"
#include "engine/archive/i_secure_mng.h"
#include "engine/base/i_buffer.h"
#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/stream/i_stream.h"
#include "engine/stream/positional_read.h"

// Not needed here: kept for the files that reach these classes through this header.
#include "engine/base/buffer.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"

inline constexpr uint32_t kGearArchiveHeaderSize = 92;
inline constexpr uint32_t kGearArchiveEntrySize = 76;
inline constexpr uint32_t kGearArchiveBlockSize = 0x20000;
// The largest index an archive may claim (a million entries fit well below it); a larger
// claim is refused before anything is allocated for it.
inline constexpr uint32_t kGearArchiveMaxIndexSize = 64u << 20;

// Path of an archive index as version 2.1 stores it: ASCII a-z become capitals, and the
// second byte of a double-byte character is never touched.
std::string GearArchiveUpperPath(const char* path);

// The writer behind IGArchive::Create .. Finish.
class GearArchive2Creator : public GearObject {
public:
    GearArchive2Creator() = default;
    ~GearArchive2Creator() override = default;

    virtual HRESULT Begin(IGStream* out);
    virtual HRESULT AddData(const char* path, const void* data, uint32_t size);
    virtual HRESULT AddStream(const char* path, IGStream* source, int ignored);
    virtual HRESULT Reserved() { return E_FAIL; }
    virtual HRESULT Finish();

private:
    // False when the output takes fewer bytes than given.
    bool WriteAll(const void* data, uint32_t size);

    uint8_t header_[kGearArchiveHeaderSize] = {};
    uint32_t base_ = 0;
    uint32_t nextOffset_ = kGearArchiveHeaderSize;
    ref_ptr<IGStream> out_;
    ref_ptr<IGCDBNode> index_;
    ref_ptr<IGSecureMng> secure_;
};

class GearArchive2 final : public GearUnknownImpl<IGArchive> {
public:
    GearArchive2() = default;
    ~GearArchive2() override = default;
    GearArchive2(const GearArchive2&) = delete;
    GearArchive2& operator=(const GearArchive2&) = delete;

    HRESULT Open(IGStream* source) override;
    HRESULT OpenStream(const char* path, IGStream** out) override;
    HRESULT GetIndex(IGCDBNode** out) override;
    HRESULT SaveFile(const char* path) override;
    HRESULT Create(IGStream* out) override;
    HRESULT AddData(const char* path, const void* data, uint32_t size) override;
    HRESULT AddStream(const char* path, IGStream* source, int ignored) override;
    HRESULT Reserved() override { return E_FAIL; }
    HRESULT Finish() override;

private:
    bool upperCase_ = true;
    uint32_t openPosition_ = 0;
    uint32_t sourceSize_ = 0;  // at Open: entries must lie inside it
    ref_ptr<IGCDBNode> index_;
    ref_ptr<IGSecureMng> secure_;
    ref_ptr<IGStream> source_;
    ref_ptr<GearArchive2Creator> creator_;
};

// One entry of an open archive. It shares the archive's source stream, reading it at
// the places it needs without moving the source's own position, and outlives the archive
// object. Reads stop short at a block that cannot be read or decoded (a damaged archive
// or a transform this build does not have).
class GearArchiveStream2 final : public GearUnknownImpl<IGStream>, public GearPositionalRead {
public:
    static constexpr size_t kCachedBlocks = 3;

    GearArchiveStream2(IGStream* source, IGSecure* const transforms[4], uint32_t offset, uint32_t size);
    ~GearArchiveStream2() override = default;
    GearArchiveStream2(const GearArchiveStream2&) = delete;
    GearArchiveStream2& operator=(const GearArchiveStream2&) = delete;

    uint32_t Read(void* buffer, uint32_t length) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    // Clamped to the entry's size; always 0.
    int32_t Seek(uint32_t position) override;
    uint32_t GetSize() override { return size_; }
    uint32_t Tell() override { return position_; }
    // So an archive inside this entry reads it without seeking it.
    uint32_t ReadAt(uint32_t position, void* buffer, uint32_t length) override;

    // Block indices held decoded, most recently used first (for tests).
    std::list<uint32_t> CachedBlockIndices() const;

private:
    static constexpr uint32_t kPiece = 4096;  // the part of a block read and decoded at once
    // Reads of a piece or more of a block that the cache does not hold go to the reader's
    // buffer without passing through the cache; those that do not start and end on the
    // transforms' 16-byte groups go through a buffer of this size, or longer ones have
    // their ragged ends read through the cache.
    static constexpr uint32_t kDirectRead = kPiece;
    static constexpr uint32_t kAsideRead = 64u << 10;

    // A decoded block, or the part of it that reads have asked for so far. The bytes are
    // kept when the slot takes another block.
    struct Slot {
        uint32_t block = kNoBlock;
        uint32_t size = 0;
        uint32_t ready = 0;  // bit k: piece k is read and decoded
        std::vector<uint8_t> bytes;
    };
    static constexpr uint32_t kNoBlock = UINT32_MAX;

    uint32_t BlockSize(uint32_t block) const;
    // Copies bytes [from, to) of the block to out; false when they cannot be had.
    bool ReadPart(uint32_t block, uint32_t from, uint32_t to, uint8_t* out);
    // The same through the block cache.
    bool ReadCached(uint32_t block, uint32_t from, uint32_t to, uint8_t* out);
    // Bytes [from, to) of the block, on the transforms' groups, read and decoded in out.
    bool ReadDirect(uint32_t block, uint32_t from, uint32_t to, uint8_t* out);
    // Whether the cache holds bytes [from, to) of the block decoded.
    bool Cached(uint32_t block, uint32_t from, uint32_t to) const;
    // The slot of block i at the front of the cache, or null when it cannot be had.
    Slot* Present(uint32_t block);
    // Reads and decodes bytes [from, to) of the slot's block where they are not yet.
    bool Fill(Slot& slot, uint32_t from, uint32_t to);
    // Reads bytes [from, to) of a block as they are stored.
    bool ReadStored(uint32_t block, uint32_t from, uint32_t to, uint8_t* out);

    ref_ptr<IGStream> source_;
    GearPositionalRead* positional_ = nullptr;  // the source's, when it has one
    ref_ptr<IGSecure> transforms_[4];
    GearSecureRange* ranges_[4] = {};  // the transforms', when they decode ranges
    uint32_t offset_;
    uint32_t size_;
    uint32_t position_ = 0;
    std::list<Slot> cache_;  // most recently used first
    std::vector<uint8_t> aside_;
};

// Every entry read goes through the block cache, each block read with a seek, read and
// seek back on the source and decoded whole: the plain form that tests hold the fast
// reads to. Process-wide; off by default.
void GearArchiveUsePlainReads(bool on);
