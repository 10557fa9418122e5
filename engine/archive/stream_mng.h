// GearStreamMng, the stream manager (IGStreamMng): the walk of a path over folders and
// archives, the mount aliases and the cache of opened archives.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/archive/i_archive.h"
#include "engine/archive/i_stream_mng.h"
#include "engine/base/ref_ptr.h"
#include "engine/registry/i_if_cache.h"
#include "engine/stream/i_stream.h"
#include "platform/file_system.h"

// Not needed here: kept for the files that reach these classes through this header.
#include "engine/registry/if_cache.h"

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

    static constexpr int kMaxArchiveDepth = 8;

    // The lookup; stores a new stream reference in *out (when out is given) for a result
    // with bit 2 set.
    int Find(const char* path, IGStream** out, bool useMounts);
    // Open for a name from game data below a base of the program's own (which may be
    // empty): E_FAIL for an unsafe name, or unless the file found lies, with its links
    // resolved, inside the root it was looked up in: an absolute base itself, else the
    // current folder or the alias's target. When what stands at the name on disk is no
    // file that can be read (a folder, a FIFO or device, one that does not open),
    // *unreadable gets its path.
    HRESULT OpenData(const char* base, const char* name, IGStream** out, std::string* unreadable = nullptr);

    // "/" and "\" become "/", runs of them one "/" (a leading "//" stays); double-byte
    // characters are copied whole.
    static std::string NormalizePath(const std::string& path);
    // Moves the first component of path, with the separator after it (as "/"), into first;
    // false for an empty path. A leading "//" stays with its server name.
    static bool SplitFirst(std::string& path, std::string& first);

    // The archive cache (made on first lookup), for tests.
    IGIfCache1* ArchiveCache() { return cache_.Get(); }
    // Every data lookup opens and checks its archive anew, with no use of the roots'
    // archives kept open: the plain form that tests hold the kept roots to.
    void UsePlainLookups(bool on) { plainLookups_ = on; }

private:
    // A root of data that lies in an archive, as its last full check found it: the file
    // stays open in the archive, and a later lookup whose walk takes the root's own path
    // to that same file needs neither a new open nor a new check.
    struct ArchiveRoot {
        std::string disk;              // the archive's path, as the walk forms it
        plat::FileIdentity identity;   // the archive's file
        std::string inside;            // the root's path inside the archive
        std::string key;               // the archive's key in the cache
        ref_ptr<IGArchive> archive;
    };
    static constexpr size_t kMaxArchiveRoots = 64;

    // Find, confined to *root when root is given ("" for the current folder).
    int Walk(const char* path, IGStream** out, bool useMounts, const std::string* root);
    bool EnsureCache();
    // The archive cached under key; empty when there is none.
    ref_ptr<IGArchive> CachedArchive(const std::string& key);
    // Looks the archive up under key, or opens it on source and caches it.
    ref_ptr<IGArchive> ArchiveFor(const std::string& key, IGStream* source);

    std::map<std::string, std::vector<std::string>> mounts_;
    ref_ptr<IGIfCache1> cache_;
    std::map<std::string, ArchiveRoot> archiveRoots_;  // by root
    bool plainLookups_ = false;
    std::string* unreadable_ = nullptr;  // where the data lookup under way notes one
};
