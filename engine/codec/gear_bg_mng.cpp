/*
 * Loads pictures by name or from a stream through the registered loader classes, and keeps
 * finished pictures in a shared, cost-limited cache keyed by base path plus name. Load picks a
 * loader from the name's extension, opens the file under the base path, checks it with CanLoad,
 * then loads and caches it; when the file cannot be opened it retries under the next extension of
 * the loader table. LoadStream and LoadProbe instead try each loader in table order until one
 * accepts the stream. GearSplitPath splits a path into drive, folder, file and extension, stepping
 * over Shift-JIS double-byte characters.
 */
#include "engine/codec/gear_bg_mng.h"

#include "engine/archive/stream_mng.h"
#include "engine/base/diagnostics.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/service.h"
#include "platform/text_encoding.h"

namespace {

// The format is converted once and kept in a static; the HRESULT is shown as eight hex digits.
void ShowCanLoadFailure(HRESULT hr) {
    static const std::string format = GearSjis("ファイルが異常です CanLoad (%08x)");
    g_gearErrorMessage.Show(format.c_str(), static_cast<unsigned>(hr));
}

void ShowLoadFailure(HRESULT hr) {
    static const std::string format = GearSjis("ロード失敗 Load (%08x)");
    g_gearErrorMessage.Show(format.c_str(), static_cast<unsigned>(hr));
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Extensions compare without regard to ASCII case.
bool SameExtension(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    // Equal only when both strings run out together, so ".pg" does not match ".pgx", and an empty
    // extension matches no table entry.
    return i == a.size() && !b[i];
}

}  // namespace

GearPathParts GearSplitPath(const char* path) {
    GearPathParts parts;
    std::string rest = path ? path : "";
    // A drive is two characters ending in ':' whose first byte is not a Shift-JIS lead byte.
    if (rest.size() >= 2 && rest[1] == ':' && !plat::IsSjisLeadByte(static_cast<unsigned char>(rest[0]))) {
        parts.drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    size_t folderEnd = 0;          // just after the last separator
    size_t dot = std::string::npos;  // last '.' after it
    for (size_t i = 0; i < rest.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(rest[i]);
        // A lead byte takes the following byte with it, so a trail byte that reads as '\\' or '.'
        // is neither a separator nor a dot; a lead byte at the very end is treated as an ordinary
        // byte.
        if (plat::IsSjisLeadByte(c) && i + 1 < rest.size()) {
            ++i;
        } else if (IsSeparator(rest[i])) {
            folderEnd = i + 1;
            // A dot inside a folder name is forgotten once a later separator follows it.
            dot = std::string::npos;
        } else if (c == '.') {
            dot = i;
        }
    }
    // E.g. "C:data/bg.01.pgx" gives drive "C:", folder "data/", file "bg.01" and extension ".pgx";
    // "readme" gives only a file.
    parts.folder = rest.substr(0, folderEnd);
    if (dot == std::string::npos) {
        parts.file = rest.substr(folderEnd);
    } else {
        parts.file = rest.substr(folderEnd, dot - folderEnd);
        parts.extension = rest.substr(dot);
    }
    return parts;
}

GearBgMng::GearBgMng() {
    IGInterfaceMng* mng = GearGetInterfaceMng();
    // An already published cache is preferred; any pointer left by a failed lookup is dropped.
    if (mng && FAILED(mng->GetInstance(IID_IGIfCache1, cache_.ReceiveUnknown()))) cache_.Release();
    if (!cache_.Get()) {
        if (!mng || FAILED(mng->CreateInstance(CLSID_GearIfCache, cache_.ReceiveUnknown())) || !cache_.Get())
            cache_ = ref_ptr<IGIfCache1>(new GearIfCache());
        cache_->Init(0);
        GearPublishService(IID_IGIfCache1, cache_.Get());
    }
    // The limit is set each time a manager is built, including on a cache taken from elsewhere.
    cache_->SetCostLimit(kCacheLimit);
}

ref_ptr<IGBgLoader> GearBgMng::MakeLoader(size_t index) {
    ref_ptr<IGBgLoader> loader;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    // index must be below kLoaders.size(); a failed creation gives an empty pointer.
    if (!mng || FAILED(mng->CreateInstance(kLoaders[index].clsid, loader.ReceiveUnknown()))) loader.Release();
    return loader;
}

ref_ptr<IGBgLoader> GearBgMng::ProbeLoaders(IGStream* stream) {
    for (size_t i = 0; i < kLoaders.size(); ++i) {
        ref_ptr<IGBgLoader> loader = MakeLoader(i);
        // The first loader whose CanLoad succeeds wins, so table order decides between formats
        // that could both accept a stream.
        if (loader.Get() && SUCCEEDED(loader->CanLoad(stream))) return loader;
    }
    return {};
}

ref_ptr<IGStream> GearBgMng::OpenData(const char* name) const {
    // The name comes from game data; the base path is the program's own.
    return GearOpenDataStream(name, basePath_.c_str());
}

HRESULT GearBgMng::LoadWith(IGBgLoader* loader, IGStream* stream, IGBg** out) {
    if (HRESULT hr = loader->Load(stream, out, false); FAILED(hr)) {
        ShowLoadFailure(hr);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT GearBgMng::Load(const char* name, IGBg** out, int flags) {
    if (!name || !out) return E_FAIL;
    TrimCache();
    // The key includes the base path, so the same name under two base paths is cached twice.
    const std::string key = basePath_ + name;
    if (SUCCEEDED(FindCache(key.c_str(), out))) return S_OK;

    const GearPathParts parts = GearSplitPath(name);
    size_t index = 0;
    while (index < kLoaders.size() && !SameExtension(parts.extension, kLoaders[index].extension)) ++index;
    if (index == kLoaders.size()) return E_FAIL;
    ref_ptr<IGBgLoader> loader = MakeLoader(index);
    if (!loader.Get()) return E_FAIL;

    if (ref_ptr<IGStream> stream = OpenData(name); stream.Get()) {
        if (HRESULT hr = loader->CanLoad(stream.Get()); FAILED(hr)) {
            ShowCanLoadFailure(hr);
            return E_FAIL;
        }
        if (FAILED(LoadWith(loader.Get(), stream.Get(), out))) return E_FAIL;
        AddCache(key.c_str(), *out, flags);
        return S_OK;
    }

    // Not found: the next format of the table, under a name made as the data expect.
    if (index == 0) return Load((std::string(name) + kLoaders[1].extension).c_str(), out, flags);
    if (index + 1 < kLoaders.size())
        return Load((parts.drive + parts.folder + parts.file + kLoaders[index + 1].extension).c_str(), out, flags);
    static const std::string format = GearSjis("ファイルがオープンできません (%s%s%s)");
    g_gearErrorMessage.Show(format.c_str(), parts.drive.c_str(), parts.folder.c_str(), parts.file.c_str());
    return E_FAIL;
}

HRESULT GearBgMng::LoadStream(IGStream* stream, IGBg** out, const char* key, int flags) {
    if (!stream || !out) return E_FAIL;
    TrimCache();
    // Without a key the stream is neither looked up in the cache nor added to it.
    if (key && SUCCEEDED(FindCache(key, out))) return S_OK;
    ref_ptr<IGBgLoader> loader = ProbeLoaders(stream);
    if (!loader.Get()) return E_FAIL;
    if (HRESULT hr = loader->CanLoad(stream); FAILED(hr)) {
        ShowCanLoadFailure(hr);
        return E_FAIL;
    }
    if (FAILED(LoadWith(loader.Get(), stream, out))) return E_FAIL;
    if (key) AddCache(key, *out, flags);
    return S_OK;
}

HRESULT GearBgMng::LoadProbe(IGStream* stream, IGBg** out) {
    if (!stream || !out) return E_FAIL;
    ref_ptr<IGBgLoader> loader = ProbeLoaders(stream);
    if (!loader.Get()) return E_FAIL;
    // Unlike LoadStream there is no cache and no CanLoad error box; only a Load failure is
    // reported.
    return LoadWith(loader.Get(), stream, out);
}

HRESULT GearBgMng::LoadFile(const char* name, IGBg** out) {
    if (!name || !out) return E_FAIL;
    ref_ptr<IGStream> stream = OpenData(name);
    if (!stream.Get()) return E_FAIL;
    return LoadProbe(stream.Get(), out);
}

void GearBgMng::ClearCache() {
    // The limit is read before Clear and set again after it, so emptying the cache never changes
    // the limit.
    const uint32_t limit = cache_->GetCostLimit();
    cache_->Clear();
    cache_->SetCostLimit(limit);
}

// A negative limit becomes 0.
void GearBgMng::SetCacheLimit(int limit) { cache_->SetCostLimit(limit < 0 ? 0 : static_cast<uint32_t>(limit)); }

HRESULT GearBgMng::SetBasePath(const char* path) {
    basePath_ = path ? path : "";
    return S_OK;
}

void GearBgMng::TrimCache() { cache_->Trim(); }

HRESULT GearBgMng::AddCache(const char* key, IGBg* image, int flags) {
    if (!key || !image) return E_FAIL;
    int width = 0, height = 0;
    image->GetWidthHeight(&width, &height);
    // Cost is four bytes per pixel, computed in 64 bits with negative sides counted as 0, and
    // capped at UINT32_MAX; e.g. 640×480 costs 1,228,800.
    const uint64_t cost = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0) * 4;
    return cache_->Add(key, image, cost > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(cost), flags);
}

HRESULT GearBgMng::FindCache(const char* key, IGBg** out) {
    if (!key || !out) return E_FAIL;
    IUnknown* found = nullptr;
    if (FAILED(cache_->Get(key, &found)) || !found) return E_FAIL;
    // The manager stores pictures only.
    *out = static_cast<IGBg*>(found);
    return S_OK;
}
