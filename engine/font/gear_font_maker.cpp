/*
 * Turns a character code and a registered style GUID into a decorated glyph image with its rect
 * and metrics, and keeps each result in an integer-keyed interface cache. RegisterFont maps each
 * style GUID to a font, a decoration and a small index. GetFont finds that registration, builds
 * the cache key from the code and the index, and answers from the cache when it can. Otherwise it
 * calls MakeCharImage, which asks the font for its glyph and passes it to ApplyStyle, and stores
 * the result. The cache and the font list node come from the interface manager in the constructor
 * and may be null: the cache methods then answer E_FAIL or 0.
 */
#include "engine/font/gear_font_maker.h"

#include <string>

#include "engine/base/diagnostics.h"
#include "engine/config/cdb_node.h"
#include "engine/font/glyph_decoration.h"
#include "engine/image/bg.h"
#include "engine/registry/interface_mng.h"
#include "platform/glyph_source.h"

namespace {

// Returns an empty pointer when there is no interface manager; otherwise the manager writes the
// new instance into the pointer's slot.
template <class T>
ref_ptr<T> CreateByClass(const GUID& clsid) {
    ref_ptr<T> made;
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->CreateInstance(clsid, made.ReceiveUnknown());
    return made;
}

int32_t CacheKey(int code, int16_t index) {
    // The arithmetic is unsigned, so the wrap is defined. The index goes in as 16 unsigned bits:
    // code 0x3042 with index 3 gives 0x30420003, and index -1 would fill the low half with 0xFFFF.
    return static_cast<int32_t>(static_cast<uint32_t>(code) * 65536u + static_cast<uint16_t>(index));
}

}  // namespace

// Null arguments store an empty image, a zeroed rect and default metrics, so a later Get always
// has values to copy.
HRESULT GearFontMakerCacheData::Set(IGBg* image, const RECT* rect, const GearGlyphMetrics* metrics) {
    image_ = image ? ref_ptr<IGBg>(image) : ref_ptr<IGBg>();
    rect_ = rect ? *rect : RECT{};
    metrics_ = metrics ? *metrics : GearGlyphMetrics{};
    return S_OK;
}

// The image is handed out with one extra reference that the caller must release; a null out
// pointer skips its part.
HRESULT GearFontMakerCacheData::Get(IGBg** image, RECT* rect, GearGlyphMetrics* metrics) {
    if (image) {
        *image = image_.Get();
        if (*image) (*image)->AddRef();
    }
    if (rect) *rect = rect_;
    if (metrics) *metrics = metrics_;
    return S_OK;
}

GearFontMaker::GearFontMaker() {
    cache_ = CreateByClass<IGIfCache2>(CLSID_GearIfCache2);
    if (!cache_.Get())
        g_gearErrorMessage.Show("%s",
                                GearSjis("GearFontMaker::GearFontMaker　インターフェイスキャッシュの構築失敗").c_str());
    // The limit is a cost limit, but GetFont adds every glyph at cost 1, so it works as a glyph
    // count. Without a cache this call just returns E_FAIL.
    SetCacheLimit(kDefaultCacheLimit);
    fontList_ = CreateByClass<IGCDBNode>(CLSID_GearCDBNode);
}

GearFontMaker::~GearFontMaker() = default;

IGCDBNode* GearFontMaker::GetFontList() {
    // Made when first asked for (the settings' font choice): measuring every face takes the
    // time of several frames, which the game's first picture need not wait for.
    if (!listed_) {
        // The flag is set before listing, so a missing list node is not retried on every call.
        listed_ = true;
        ListFonts();
    }
    return fontList_.Get();
}

void GearFontMaker::ListFonts() {
    if (!fontList_.Get()) return;
    for (const plat::FontFamilyInfo& family : plat::CurrentGlyphSource().Families()) {
        // Vertical-writing faces are not offered.
        if (family.name.empty() || family.name[0] == '@') continue;
        // Each family becomes the node fontlist/<name>, holding four long values.
        IGCDBNode* node = fontList_->CreateNode(("fontlist/" + family.name).c_str());
        if (!node) continue;
        node->CreateLong("isfixed")->SetValue(family.fixedPitch ? 1 : 0);
        node->CreateLong("height")->SetValue(family.height);
        node->CreateLong("width_ave")->SetValue(family.aveCharWidth);
        node->CreateLong("width_max")->SetValue(family.maxCharWidth);
    }
}

HRESULT GearFontMaker::RegisterFont(const GUID* style, IGFont* font, const GearFontStyle* decoration) {
    if (!style) return E_FAIL;
    Registration entry;
    // A GUID that is registered again gets a new index. Glyphs cached under its old key are then
    // never found by GetFont; they stay until they are evicted or the cache is cleared.
    entry.index = nextIndex_++;
    if (decoration) entry.style = *decoration;
    // A null font is stored as empty; GetFont for that style then fails in MakeCharImage, which
    // refuses a null font.
    if (font) entry.font = ref_ptr<IGFont>(font);
    styles_[GearGUID(*style)] = std::move(entry);
    return S_OK;
}

HRESULT GearFontMaker::UnregisterFont(const GUID* style) {
    // Glyphs already cached for the style are left in the cache. A null or unknown GUID is ignored
    // and still gives S_OK.
    if (style) styles_.erase(GearGUID(*style));
    return S_OK;
}

HRESULT GearFontMaker::GetFontInfo(const GUID* style, IGFont** font, GearFontStyle* decoration) {
    if (!style) return E_FAIL;
    auto it = styles_.find(GearGUID(*style));
    if (it == styles_.end()) return E_FAIL;
    if (font) {
        *font = it->second.font.Get();
        if (*font) (*font)->AddRef();
    }
    if (decoration) *decoration = it->second.style;
    return S_OK;
}

// The cache's own Clear drops its limit to 0 too; the limit stays, or no glyph is kept again.
HRESULT GearFontMaker::ClearCache() {
    if (!cache_.Get()) return E_FAIL;
    const uint32_t limit = cache_->GetCostLimit();
    const HRESULT hr = cache_->Clear();
    cache_->SetCostLimit(limit);
    return hr;
}

HRESULT GearFontMaker::SetCacheLimit(int limit) {
    // A negative limit becomes a huge unsigned one: -1 turns into 4294967295.
    return cache_.Get() ? cache_->SetCostLimit(static_cast<uint32_t>(limit)) : E_FAIL;
}

int GearFontMaker::GetCacheLimit() { return cache_.Get() ? static_cast<int>(cache_->GetCostLimit()) : 0; }

HRESULT GearFontMaker::MakeCharImage(int code, IGFont* font, const GearFontStyle* decoration, IGBg** image,
                                     RECT* rect, GearGlyphMetrics* metrics) {
    // Two paths follow. With an image requested, the glyph is rendered and decorated, and rect is
    // the glyph body's place inside the larger image. With no image requested, the glyph is only
    // measured, and rect is the style margins grown by the glyph size.
    if (!font || !decoration) return E_FAIL;
    if (image) {
        ref_ptr<IGBg> glyph;
        // The metrics come straight from the font; ApplyStyle only fills the image and the rect.
        HRESULT hr = font->GetGlyphImage(code, reinterpret_cast<IGBg**>(glyph.Receive()), metrics);
        if (FAILED(hr)) return hr;
        return ApplyStyle(glyph.Get(), decoration, image, rect);
    }
    GearGlyphMetrics made;
    if (FAILED(font->GetGlyphImage(code, nullptr, &made))) return E_FAIL;
    // The advance, not the rendered width, is the width the margins are added to.
    const int size[2] = {made.advance, made.height};
    GetStyleMargins(size, decoration, rect);
    if (metrics) *metrics = made;
    return S_OK;
}

HRESULT GearFontMaker::GetFont(int code, const GUID* style, IGBg** image, RECT* rect, GearGlyphMetrics* metrics) {
    // Unlike MakeCharImage, this path needs a registration; the style's font and decoration come
    // from it.
    if (!style) return E_FAIL;
    auto it = styles_.find(GearGUID(*style));
    if (it == styles_.end()) return E_FAIL;
    Registration& entry = it->second;
    const int32_t key = CacheKey(code, entry.index);
    if (cache_.Get()) {
        ref_ptr<IGFontMakerCacheData> cached;
        if (SUCCEEDED(cache_->Get(key, cached.ReceiveUnknown())) && cached.Get())
            return cached->Get(image, rect, metrics);
    }
    // A measure-only miss caches nothing, so a later request with an image still renders the
    // glyph.
    if (!image) return MakeCharImage(code, entry.font.Get(), &entry.style, nullptr, rect, metrics);

    ref_ptr<IGBg> made;
    // The entry is built from locals, not from the caller's pointers, so the cached rect and
    // metrics are complete even when the caller passed null for them.
    RECT madeRect{};
    GearGlyphMetrics madeMetrics;
    HRESULT hr = MakeCharImage(code, entry.font.Get(), &entry.style, reinterpret_cast<IGBg**>(made.Receive()),
                               &madeRect, &madeMetrics);
    if (FAILED(hr)) return hr;
    ref_ptr<IGFontMakerCacheData> data(new GearFontMakerCacheData());
    data->Set(made.Get(), &madeRect, &madeMetrics);
    // Each glyph costs 1 and carries kCacheTag. If adding fails, the glyph already made is dropped
    // and the call fails.
    if (!cache_.Get() || FAILED(cache_->Add(key, data.Get(), 1, kCacheTag))) {
        g_gearErrorMessage.Show("%s", GearSjis("GearFontMaker::GetFont キャッシュ登録エラー").c_str());
        return E_FAIL;
    }
    // The result is read back from the entry, so a miss answers exactly as a later hit will.
    return data->Get(image, rect, metrics);
}

HRESULT GearFontMaker::ApplyStyle(IGBg* glyph, const GearFontStyle* decoration, IGBg** out, RECT* rect) {
    if (!decoration) return E_FAIL;
    return GearApplyGlyphStyle(glyph, *decoration, out, rect);
}

HRESULT GearFontMaker::GetStyleMargins(const int size[2], const GearFontStyle* decoration, RECT* out) {
    // With a null size or decoration, out is left untouched and the call still returns S_OK.
    if (size && decoration) GearGetStyleMargins(size, *decoration, out);
    return S_OK;
}
