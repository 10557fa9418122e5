// GearFontMaker: IGFontMaker with its glyph cache (an integer-keyed interface cache, key
// code × 65,536 + style index, 1,000 glyphs by default) and the font list.
#pragma once
#include <unordered_map>

#include "engine/base/gear_guid.h"
#include "engine/base/ref_ptr.h"
#include "engine/font/font_maker.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/if_cache.h"

// The value held by the glyph cache: one decorated image with its rect and metrics. GetFont sets
// it once and reads it on every hit.
class GearFontMakerCacheData final : public GearUnknownImpl<IGFontMakerCacheData> {
public:
    HRESULT Set(IGBg* image, const RECT* rect, const GearGlyphMetrics* metrics) override;
    HRESULT Get(IGBg** image, RECT* rect, GearGlyphMetrics* metrics) override;

private:
    ref_ptr<IGBg> image_;
    RECT rect_;
    GearGlyphMetrics metrics_;
};

class GearFontMaker final : public GearUnknownImpl<IGFontMaker> {
public:
    // Each glyph costs 1 in the cache, so this allows 1,000 glyphs.
    static constexpr int kDefaultCacheLimit = 1000;
    // Passed with every cache entry; its meaning belongs to the cache.
    static constexpr int32_t kCacheTag = 5;

    GearFontMaker();
    ~GearFontMaker() override;

    HRESULT RegisterFont(const GUID* style, IGFont* font, const GearFontStyle* decoration) override;
    HRESULT UnregisterFont(const GUID* style) override;
    HRESULT GetFontInfo(const GUID* style, IGFont** font, GearFontStyle* decoration) override;
    HRESULT ClearCache() override;
    HRESULT SetCacheLimit(int limit) override;
    int GetCacheLimit() override;
    HRESULT MakeCharImage(int code, IGFont* font, const GearFontStyle* decoration, IGBg** image, RECT* rect,
                          GearGlyphMetrics* metrics) override;
    HRESULT GetFont(int code, const GUID* style, IGBg** image, RECT* rect, GearGlyphMetrics* metrics) override;
    HRESULT ApplyStyle(IGBg* glyph, const GearFontStyle* decoration, IGBg** out, RECT* rect) override;
    IGCDBNode* GetFontList() override;
    HRESULT GetStyleMargins(const int size[2], const GearFontStyle* decoration, RECT* out) override;

    // Returns the cache without adding a reference; the pointer is valid only while this maker
    // holds it.
    IGIfCache2* GetCache() { return cache_.Get(); }

private:
    struct Registration {
        // Forms the low 16 bits of each cache key, so every registration's glyphs have their own
        // keys.
        int16_t index = 0;
        GearFontStyle style;
        ref_ptr<IGFont> font;
    };
    struct GuidHash {
        size_t operator()(const GearGUID& g) const { return g.GetHash(); }
    };

    void ListFonts();

    ref_ptr<IGIfCache2> cache_;
    // Incremented on every RegisterFont, re-registrations included; an index is not handed out
    // twice until the int16 wraps.
    int16_t nextIndex_ = 0;
    // Keyed by style GUID; RegisterFont replaces an existing entry for the same GUID.
    std::unordered_map<GearGUID, Registration, GuidHash> styles_;
    ref_ptr<IGCDBNode> fontList_;
    // Set on the first GetFontList call; the list is filled only once.
    bool listed_ = false;
};
