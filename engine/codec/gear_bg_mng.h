// The engine's image manager (IGBgMng): loaders by extension, the fallback chain of
// extensions for files that cannot be opened, and the shared picture cache.
#pragma once
#include <array>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/codec/bg_codec.h"
#include "engine/image/bg_mng.h"
#include "engine/registry/if_cache.h"

// A name split as the platform's path splitter does: "C:", "dir/", "file", ".ext".
struct GearPathParts {
    std::string drive;
    std::string folder;
    std::string file;
    std::string extension;
};
// Shift-JIS aware: a trail byte that reads as "\" is no separator.
GearPathParts GearSplitPath(const char* path);

class GearBgMng final : public GearUnknownImpl<IGBgMng> {
public:
    // What the cache keeps of pictures nobody else holds: about twenty screens.
    static constexpr uint32_t kCacheLimit = 10'000'000;

    struct LoaderRow {
        const char* extension;
        GUID clsid;
    };
    // Asked in this order; also the order of the fallback chain.
    static constexpr std::array<LoaderRow, 4> kLoaders = {{
        {".pgx", CLSID_GearPGXLoader},
        {".bmp", CLSID_GearBMPLoader},
        {".jpg", CLSID_GearJPEGLoader},
        {".png", CLSID_GearPNGLoader},
    }};

    // Takes the shared cache (made and published when there is none) and sets its limit.
    GearBgMng();
    ~GearBgMng() override = default;
    GearBgMng(const GearBgMng&) = delete;
    GearBgMng& operator=(const GearBgMng&) = delete;

    HRESULT LoadStream(IGStream* stream, IGBg** out, const char* key, int flags) override;
    HRESULT Load(const char* name, IGBg** out, int flags) override;
    HRESULT LoadProbe(IGStream* stream, IGBg** out) override;
    HRESULT LoadFile(const char* name, IGBg** out) override;
    // Empties the cache; its limit stays.
    void ClearCache() override;
    void SetCacheLimit(int limit) override;
    HRESULT SetBasePath(const char* path) override;
    void TrimCache() override;
    HRESULT AddCache(const char* key, IGBg* image, int flags) override;
    HRESULT FindCache(const char* key, IGBg** out) override;

    const std::string& BasePath() const { return basePath_; }

private:
    static ref_ptr<IGBgLoader> MakeLoader(size_t index);
    // The first loader that accepts the stream, or none.
    static ref_ptr<IGBgLoader> ProbeLoaders(IGStream* stream);
    // Opens base path + name; a name that would leave the data folders opens nothing.
    ref_ptr<IGStream> OpenData(const char* name) const;
    // Load through an accepted loader, with the error box on failure.
    static HRESULT LoadWith(IGBgLoader* loader, IGStream* stream, IGBg** out);

    std::string basePath_;
    ref_ptr<IGIfCache1> cache_;
};
