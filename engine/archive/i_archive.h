// A packed archive: one file holding many entries found by path. Made through the
// registry (CLSID_GearArchive2); its maker holds it. Opened on any stream, it hands each
// entry out as a read-only stream of its own that the caller holds and that outlives the
// archive object; the same object writes new archives (Create .. Finish). The header,
// the index (a configuration tree) and every block pass through key-store transforms, so
// an archive stores only GUIDs.
//
// An archive is outside input: a damaged or foreign archive fails to open (or reads
// short) rather than reading out of bounds.
#pragma once
#include <cstdint>

#include "engine/base/object.h"
#include "engine/config/i_cdb_node.h"
#include "engine/stream/i_stream.h"

inline constexpr GUID CLSID_GearArchive2 = MakeGUID("{37F385F4-8CDB-4AA2-8639-23484F89A629}");

inline constexpr GUID IID_IGArchive = CLSID_GearArchive2;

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
