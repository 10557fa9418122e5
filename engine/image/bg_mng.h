// The image manager: the process-wide service through which pictures are loaded by
// name. It puts its base path in front of every name, opens the file through the stream
// manager (folder or archive), picks the loader by the name's extension, and keeps what
// it loaded in the shared picture cache, so a name is decoded once while it is in use or
// fits the cache's cost limit. The application makes it at start and publishes it.
//
// Results: 0 for success, E_FAIL for failure. Load failures other than an unknown
// extension are also reported in the engine's error box; the caller goes on.
#pragma once
#include "engine/base/object.h"
#include "engine/image/bg.h"
#include "engine/stream/i_stream.h"

inline constexpr GUID CLSID_GearBgMng = MakeGUID("{EB00441B-1A52-4E66-818C-4EB33D2F5697}");
inline constexpr GUID IID_IGBgMng = MakeGUID("{5DA46938-D529-4298-9AFC-32D0063DA144}");

struct IGBgMng : IUnknown {
    // A picture from an open stream, cached under key; the first loader that accepts the
    // stream decodes it.
    virtual HRESULT LoadStream(IGStream* stream, IGBg** out, const char* key, int flags) = 0;
    // A picture by name (base path + name), cached under that key.
    virtual HRESULT Load(const char* name, IGBg** out, int flags) = 0;
    // An uncached load by asking every loader; 0 with *out untouched when none accepts it.
    virtual HRESULT LoadProbe(IGStream* stream, IGBg** out) = 0;
    // Opens base path + name and probes it, without the cache.
    virtual HRESULT LoadFile(const char* name, IGBg** out) = 0;
    virtual void ClearCache() = 0;
    virtual void SetCacheLimit(int limit) = 0;
    // Null makes the base path empty. Always 0.
    virtual HRESULT SetBasePath(const char* path) = 0;
    // Drops pictures that only the cache holds once their cost passes the limit.
    virtual void TrimCache() = 0;
    // Caches image under key with the cost width × height × 4.
    virtual HRESULT AddCache(const char* key, IGBg* image, int flags) = 0;
    // The cached picture with a reference for the caller; E_FAIL when absent.
    virtual HRESULT FindCache(const char* key, IGBg** out) = 0;
};
