#include "engine/archive/stream_mng.h"

#include <algorithm>
#include <cstdlib>

#include "engine/base/diagnostics.h"
#include "engine/stream/file_stream.h"
#include "engine/registry/if_singleton.h"
#include "platform/file_system.h"
#include "platform/sjis_text.h"
#include "platform/text_encoding.h"

namespace {

constexpr int32_t kArchiveTag = 5;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

void ReportBadPath(const std::string& path) {
    static const std::string format = GearSjis("パス名に異常 %s");
    g_gearSilentTrace.Print(format.c_str(), path.c_str());
}

// The "|" rule: only the text after the last "|" outside a double-byte character counts.
std::string AfterLastBar(const char* path) {
    std::string out;
    for (const char* p = path ? path : ""; *p; ++p) {
        if (plat::IsSjisLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            out += p[0];
            out += p[1];
            ++p;
        } else if (*p == '|') {
            out.clear();
        } else {
            out += *p;
        }
    }
    return out;
}

// The name on disk, in the folder, that equals the component but for case; "" when none.
// Names that do not survive the trip through Shift-JIS are not offered.
std::string CaseInsensitiveMatch(const std::string& folder, const std::string& component) {
    if (component.empty()) return {};
    std::string best;
    for (const std::string& sjis : plat::ListFolder(folder.empty() ? "." : folder)) {
        if (plat::SjisCompareNoCase(sjis, component) != 0) continue;
        if (best.empty() || sjis < best) best = sjis;  // the same choice on every run
    }
    return best;
}

}  // namespace

std::string GearStreamMng::NormalizePath(const std::string& path) {
    std::string out;
    size_t i = 0;
    bool afterSeparator = false;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        out = "//";
        i = 2;
        afterSeparator = true;
    }
    for (; i < path.size(); ++i) {
        char c = path[i];
        if (plat::IsSjisLeadByte(static_cast<unsigned char>(c))) {
            out += c;
            afterSeparator = false;
            if (i + 1 >= path.size()) {
                ReportBadPath(path);
                break;
            }
            out += path[++i];
        } else if (IsSeparator(c)) {
            if (!afterSeparator) out += '/';
            afterSeparator = true;
        } else {
            out += c;
            afterSeparator = false;
        }
    }
    return out;
}

bool GearStreamMng::SplitFirst(std::string& path, std::string& first) {
    first.clear();
    if (path.empty()) return false;
    size_t i = 0;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        first = "//";
        i = 2;
    }
    for (; i < path.size(); ++i) {
        char c = path[i];
        if (plat::IsSjisLeadByte(static_cast<unsigned char>(c))) {
            first += c;
            if (i + 1 >= path.size()) {
                ReportBadPath(path);
                break;
            }
            first += path[++i];
        } else if (IsSeparator(c)) {
            first += '/';
            path.erase(0, i + 1);
            return true;
        } else {
            first += c;
        }
    }
    path.clear();
    return true;
}

bool GearStreamMng::EnsureCache() {
    if (cache_) return true;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    ref_ptr<IGIfCache1> cache;
    if (!registry || FAILED(registry->CreateInstance(CLSID_GearIfCache, cache.ReceiveUnknown())) || !cache)
        cache = ref_ptr<IGIfCache1>(new GearIfCache());
    cache->Init(kArchiveCacheLimit);
    cache_ = cache;
    return true;
}

ref_ptr<IGArchive> GearStreamMng::ArchiveFor(const std::string& key, IGStream* source) {
    ref_ptr<IUnknown> cached;
    if (SUCCEEDED(cache_->Get(key.c_str(), cached.ReceiveUnknown())) && cached)
        return ref_ptr<IGArchive>(static_cast<IGArchive*>(cached.Get()));
    ref_ptr<IGArchive> archive;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    if (!registry || FAILED(registry->CreateInstance(CLSID_GearArchive2, archive.ReceiveUnknown())) || !archive)
        return {};
    if (FAILED(archive->Open(source))) return {};
    cache_->Add(key.c_str(), archive.Get(), 1, kArchiveTag);
    return archive;
}

int GearStreamMng::Find(const char* path, IGStream** out, bool useMounts) {
    return Walk(path, out, useMounts, nullptr);
}

HRESULT GearStreamMng::OpenData(const char* base, const char* name, IGStream** out) {
    if (!out || !GearIsSafeDataPath(name)) return E_FAIL;
    const std::string prefix = base ? base : "";
    // A relative base walks as data does; an absolute one is a root of its own.
    const std::string root = GearIsSafeDataPath(prefix.c_str()) ? std::string() : prefix;
    return (Walk((prefix + name).c_str(), out, true, &root) & GEAR_FIND_FILE) ? S_OK : E_FAIL;
}

int GearStreamMng::Walk(const char* path, IGStream** out, bool useMounts, const std::string* root) {
    EnsureCache();
    std::string rest = NormalizePath(AfterLastBar(path));

    // The disk walk.
    std::string disk;
    std::string component;
    bool folderLike = false;
    bool mountsAllowed = useMounts;
    for (;;) {
        if (!SplitFirst(rest, component)) return GEAR_FIND_NOTHING;
        folderLike = !component.empty() && component.back() == '/';
        if (folderLike) component.pop_back();

        if (mountsAllowed && folderLike) {
            auto it = mounts_.find(component);
            if (it != mounts_.end() && !it->second.empty()) {
                for (const std::string& target : it->second) {
                    int result = Walk((target + rest).c_str(), out, false, root ? &target : nullptr);
                    if (result & GEAR_FIND_FILE) return result;
                }
                return GEAR_FIND_FAILED;
            }
        }

        std::string candidate = disk + component;
        bool exists = plat::PathExists(candidate);
        if (!exists) {
            std::string match = CaseInsensitiveMatch(disk, component);
            if (!match.empty()) {
                candidate = disk + match;
                exists = true;
            }
        }
        disk = candidate;
        if (exists && (!plat::IsFolder(disk) || !folderLike)) break;
        disk += '\\';
        mountsAllowed = false;
    }

    // A link may lead out of the root although every name on the way stays inside it.
    if (root && !plat::IsInsideFolder(*root, disk)) {
        ReportBadPath(disk);
        return GEAR_FIND_FAILED;
    }
    // A folder named without a separator opens nothing, as on the original file system.
    if (plat::IsFolder(disk)) return GEAR_FIND_FAILED;
    ref_ptr<GearFileStream> file(new GearFileStream());
    if (!file->Open(disk.c_str(), "rb")) return GEAR_FIND_FAILED;
    if (!folderLike && rest.empty()) {
        if (out) {
            file->AddRef();
            *out = file.Get();
        }
        return GEAR_FIND_FILE;
    }

    // Into the archive, and on into archives inside it.
    std::string key = disk;
    ref_ptr<IGArchive> archive = ArchiveFor(key, file.Get());
    if (!archive) return GEAR_FIND_FAILED;
    for (int depth = 1;; ++depth) {
        ref_ptr<IGCDBNode> index;
        {
            IGCDBNode* raw = nullptr;
            if (FAILED(archive->GetIndex(&raw)) || !raw) return GEAR_FIND_FAILED;
            index = ref_ptr<IGCDBNode>(raw);
            raw->Release();
        }
        if (IGCDBDataString* version = index->FindString(kGearArchiveVersionItem)) {
            if (static_cast<long long>(std::strtod(version->GetValue(), nullptr) * 100) > 209)
                rest = plat::SjisToUpper(rest);
        }
        // The nested archive's key: its outer key, "|" (which no disk path holds), its path.
        key += '|';
        std::string entry;
        IGCDBNode* node = index.Get();
        for (;;) {
            if (!SplitFirst(rest, component)) return GEAR_FIND_ARCHIVE_FOLDER;
            if (!component.empty() && component.back() == '/') component.pop_back();
            if (component.empty()) return GEAR_FIND_FAILED;
            key += component;
            entry += component;
            if (node->FindData(component.c_str())) break;
            IGCDBNode* child = node->FindNode(component.c_str());
            if (!child) return GEAR_FIND_FAILED;
            if (rest.empty()) return GEAR_FIND_ARCHIVE_FOLDER;
            entry += '/';
            key += '\\';
            node = child;
        }
        ref_ptr<IGStream> stream;
        {
            IGStream* raw = nullptr;
            if (FAILED(archive->OpenStream(entry.c_str(), &raw)) || !raw) return GEAR_FIND_FAILED;
            stream = ref_ptr<IGStream>(raw);
            raw->Release();
        }
        if (rest.empty()) {
            if (out) {
                stream->AddRef();
                *out = stream.Get();
            }
            return GEAR_FIND_ARCHIVE_ENTRY;
        }
        // Each level costs an open archive and its index: a deep chain is refused.
        if (depth >= kMaxArchiveDepth) {
            static const std::string format = GearSjis("アーカイブの入れ子が深すぎます %s");
            g_gearDebugTrace.Print(format.c_str(), path);
            return GEAR_FIND_FAILED;
        }
        archive = ArchiveFor(key, stream.Get());
        if (!archive) return GEAR_FIND_FAILED;
    }
}

HRESULT GearStreamMng::Open(const char* path, IGStream** out) {
    if (!out) return E_FAIL;
    return (Find(path, out, true) & GEAR_FIND_FILE) ? S_OK : E_FAIL;
}

int GearStreamMng::Exists(const char* path) { return Find(path, nullptr, true); }

HRESULT GearStreamMng::SetMount(const char* alias, const char* target) {
    mounts_[NormalizePath(alias ? alias : "")].clear();
    return AddMount(alias, target);
}

HRESULT GearStreamMng::AddMount(const char* alias, const char* target) {
    std::string t = std::string(target ? target : "") + "/";
    mounts_[NormalizePath(alias ? alias : "")].push_back(NormalizePath(t));
    return S_OK;
}

HRESULT GearStreamMng::OpenArchive(const char* path, IGArchive** out) {
    if (!out) return E_FAIL;
    ref_ptr<IGStream> stream;
    {
        IGStream* raw = nullptr;
        if (FAILED(Open(path, &raw)) || !raw) return E_FAIL;
        stream = ref_ptr<IGStream>(raw);
        raw->Release();
    }
    ref_ptr<IGArchive> archive;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    if (!registry || FAILED(registry->CreateInstance(CLSID_GearArchive2, archive.ReceiveUnknown())) || !archive)
        return E_FAIL;
    if (FAILED(archive->Open(stream.Get()))) return E_FAIL;
    IGArchive* result = archive.Get();
    result->AddRef();
    *out = result;
    return S_OK;
}

ref_ptr<IGStream> GearOpenStream(const char* path) {
    ref_ptr<IGStream> stream;
    IGStreamMng* mng = GearIfSingleton<IGStreamMng>::GetInstance(IID_IGStreamMng, CLSID_GearStreamMng);
    if (!mng) return stream;
    IGStream* raw = nullptr;
    if (SUCCEEDED(mng->Open(path, &raw)) && raw) {
        stream = ref_ptr<IGStream>(raw);
        raw->Release();
    }
    return stream;
}

bool GearIsSafeDataPath(const char* name) {
    const std::string path = AfterLastBar(name);
    if (path.empty()) return true;
    if (IsSeparator(path[0])) return false;  // absolute, or "//" network
    if (path.size() >= 2 && path[1] == ':' && !plat::IsSjisLeadByte(static_cast<unsigned char>(path[0])))
        return false;  // a drive letter
    std::string component;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            if (component == "..") return false;
            component.clear();
        } else if (plat::IsSjisLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            component += path[i];
            component += path[++i];
        } else {
            component += path[i];
        }
    }
    return true;
}

ref_ptr<IGStream> GearOpenDataStream(const char* name, const char* base) {
    ref_ptr<IGStream> stream;
    auto* mng = dynamic_cast<GearStreamMng*>(
        GearIfSingleton<IGStreamMng>::GetInstance(IID_IGStreamMng, CLSID_GearStreamMng));
    if (!mng) return stream;  // only our own manager knows where its roots are
    IGStream* raw = nullptr;
    if (SUCCEEDED(mng->OpenData(base, name, &raw)) && raw) {
        stream = ref_ptr<IGStream>(raw);
        raw->Release();
    }
    return stream;
}
