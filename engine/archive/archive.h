// Packed archives: one file holding many entries found by path. GearArchive2 opens an
// archive from any stream and hands each entry out as a read-only stream that decodes
// its 131,072-byte blocks on demand; the same object writes new archives through its
// creator. The header, the index (a configuration-tree image) and every block pass
// through key-store transforms, so an archive stores only GUIDs.
//
// An archive is outside input: the header, the index and every entry's place are checked
// against the stream before anything is trusted, and a damaged or foreign archive fails
// to open (or reads short) rather than reading out of bounds.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <utility>

#include "engine/base/buffer.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/base/ref_ptr.h"
#include "engine/archive/secure_mng.h"
#include "engine/stream/stream.h"

inline constexpr GUID CLSID_GearArchive2 = MakeGUID("{37F385F4-8CDB-4AA2-8639-23484F89A629}");

inline constexpr GUID IID_IGArchive = CLSID_GearArchive2;

inline constexpr uint32_t kGearArchiveHeaderSize = 92;
inline constexpr uint32_t kGearArchiveEntrySize = 76;
inline constexpr uint32_t kGearArchiveBlockSize = 0x20000;
// The String item an opened archive's index gains: "2.1" or "2.0". Split so that no
// compiler reads a trigraph in it.
inline constexpr char kGearArchiveVersionItem[] = "??archive_version?" "?/version";

struct IGArchive : IUnknown {
    // Reads header and index; S_OK or E_FAIL (nothing is shown).
    virtual HRESULT Open(IGStream* source) = 0;
    // A new entry stream; E_FAIL when the path names no entry.
    virtual HRESULT OpenStream(const char* path, IGStream** out) = 0;
    // The index tree with a reference added; E_FAIL before a successful Open.
    virtual HRESULT GetIndex(IGCDBNode** out) = 0;
    // Create on a new file ("wb"); E_FAIL when it cannot be made.
    virtual HRESULT SaveFile(const char* path) = 0;
    // Starts a new archive on the stream, replacing any earlier writing.
    virtual HRESULT Create(IGStream* out) = 0;
    virtual HRESULT AddData(const char* path, const void* data, uint32_t size) = 0;
    // The entry is the rest of the source from its position; the source is put back there.
    virtual HRESULT AddStream(const char* path, IGStream* source, int ignored) = 0;
    // Not provided: E_FAIL.
    virtual HRESULT Reserved() = 0;
    // Writes index and header and ends the writing; the output stays with its owner.
    virtual HRESULT Finish() = 0;
};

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
    ref_ptr<IGCDBNode> index_;
    ref_ptr<IGSecureMng> secure_;
    ref_ptr<IGStream> source_;
    ref_ptr<GearArchive2Creator> creator_;
};

// One entry of an open archive. It shares the archive's source stream, restoring the
// source's position around every block it reads, and outlives the archive object.
// Reads stop short at a block that cannot be read or decoded (a damaged archive or a
// transform this build does not have).
class GearArchiveStream2 final : public GearUnknownImpl<IGStream> {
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

    // Block indices held decoded, most recently used first (for tests).
    std::list<uint32_t> CachedBlockIndices() const;

private:
    // The decoded block, or null when it cannot be had.
    IGBuffer* Present(uint32_t block);

    ref_ptr<IGStream> source_;
    ref_ptr<IGSecure> transforms_[4];
    uint32_t offset_;
    uint32_t size_;
    uint32_t position_ = 0;
    std::list<std::pair<ref_ptr<IGBuffer>, uint32_t>> cache_;
};
