// The stream manager: every game file is opened by path through it. A path is walked on
// disk folder by folder; a file met before the path ends is opened as a packed archive
// and the rest of the path is looked up in its index, through nested archives if need
// be. Mount aliases let a leading component stand for other places, tried in order.
// Opened archives stay in a string-keyed cache (up to 20 that nobody else holds).
//
// The game data were made on a case-insensitive file system: a disk component that has
// no exact match takes a case-insensitive one. Main thread only.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/archive/archive.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/if_cache.h"
#include "engine/base/ref_ptr.h"
#include "engine/stream/stream.h"

inline constexpr GUID CLSID_GearStreamMng = MakeGUID("{B0FD672E-FFE7-4873-B366-3F9339D6C608}");

inline constexpr GUID IID_IGStreamMng = CLSID_GearStreamMng;

// Results of a lookup: bit 2 set means a stream is available.
enum GearFindResult : int {
    GEAR_FIND_FAILED = 0,          // a file or archive on the way fails, or the index lacks the path
    GEAR_FIND_NOTHING = 1,         // the path ran out without reaching a file
    GEAR_FIND_FILE = 2,            // a file on disk
    GEAR_FIND_ARCHIVE_FOLDER = 5,  // a folder inside an archive
    GEAR_FIND_ARCHIVE_ENTRY = 6,   // an entry inside an archive
};

struct IGStreamMng : IUnknown {
    // S_OK and the stream when the path leads to a file or an entry; E_FAIL otherwise.
    virtual HRESULT Open(const char* path, IGStream** out) = 0;
    // The lookup's result flags (GearFindResult).
    virtual int Exists(const char* path) = 0;
    // Replaces the alias's targets by this one.
    virtual HRESULT SetMount(const char* alias, const char* target) = 0;
    // Opens the path as an archive that the caller owns (not cached).
    virtual HRESULT OpenArchive(const char* path, IGArchive** out) = 0;
    // Does nothing.
    virtual HRESULT Reserved() = 0;
    // Appends a target to the alias's list (aliases compare byte for byte).
    virtual HRESULT AddMount(const char* alias, const char* target) = 0;
};

class GearStreamMng final : public GearUnknownImpl<IGStreamMng> {
public:
    static constexpr uint32_t kArchiveCacheLimit = 20;

    GearStreamMng() = default;
    ~GearStreamMng() override = default;
    GearStreamMng(const GearStreamMng&) = delete;
    GearStreamMng& operator=(const GearStreamMng&) = delete;

    HRESULT Open(const char* path, IGStream** out) override;
    int Exists(const char* path) override;
    HRESULT SetMount(const char* alias, const char* target) override;
    HRESULT OpenArchive(const char* path, IGArchive** out) override;
    HRESULT Reserved() override { return S_OK; }
    HRESULT AddMount(const char* alias, const char* target) override;

    // The lookup; stores a new stream reference in *out (when out is given) for a result
    // with bit 2 set.
    int Find(const char* path, IGStream** out, bool useMounts);

    // "/" and "\" become "/", runs of them one "/" (a leading "//" stays); double-byte
    // characters are copied whole.
    static std::string NormalizePath(const std::string& path);
    // Moves the first component of path, with the separator after it (as "/"), into first;
    // false for an empty path. A leading "//" stays with its server name.
    static bool SplitFirst(std::string& path, std::string& first);

    // The archive cache (made on first lookup), for tests.
    IGIfCache1* ArchiveCache() { return cache_.Get(); }

private:
    bool EnsureCache();
    // Looks the archive up under key, or opens it on source and caches it.
    ref_ptr<IGArchive> ArchiveFor(const std::string& key, IGStream* source);

    std::map<std::string, std::vector<std::string>> mounts_;
    ref_ptr<IGIfCache1> cache_;
};

// Opens a file through the process's stream manager (made and published on first use);
// an empty reference when nothing is found. For paths the program builds itself (save
// folders, configuration), which may be absolute.
ref_ptr<IGStream> GearOpenStream(const char* path);

// Whether a name that comes from game data (scenario text, save files, add-on archives)
// stays inside the mounted roots: no "..", no absolute or drive path, no "//" network form.
// The "|" rule applies first, as in the lookup.
bool GearIsSafeDataPath(const char* name);

// GearOpenStream for a name that comes from game data: empty for a name that would leave
// the mounted roots.
ref_ptr<IGStream> GearOpenDataStream(const char* name);
