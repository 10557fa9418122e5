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

ref_ptr<IGArchive> GearStreamMng::CachedArchive(const std::string& key) {
    ref_ptr<IUnknown> cached;
    if (SUCCEEDED(cache_->Get(key.c_str(), cached.ReceiveUnknown())) && cached)
        return ref_ptr<IGArchive>(static_cast<IGArchive*>(cached.Get()));
    return {};
}

ref_ptr<IGArchive> GearStreamMng::ArchiveFor(const std::string& key, IGStream* source) {
    if (ref_ptr<IGArchive> cached = CachedArchive(key)) return cached;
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

HRESULT GearStreamMng::OpenData(const char* base, const char* name, IGStream** out, std::string* unreadable) {
    if (!out || !GearIsSafeDataPath(name)) return E_FAIL;
    const std::string prefix = base ? base : "";
    // A relative base walks as data does; an absolute one is a root of its own.
    const std::string root = GearIsSafeDataPath(prefix.c_str()) ? std::string() : prefix;
    unreadable_ = unreadable;
    const int found = Walk((prefix + name).c_str(), out, true, &root);
    unreadable_ = nullptr;
    return (found & GEAR_FIND_FILE) ? S_OK : E_FAIL;
}

namespace {

// Appends the component (or the name on disk that equals it but for case) to disk and
// says what stands there, and which file it is.
plat::PathKind StepOnDisk(std::string& disk, const std::string& component, plat::FileIdentity* identity = nullptr) {
    std::string candidate = disk + component;
    plat::PathKind kind = plat::GetPathKind(candidate, identity);
    if (kind == plat::PathKind::Missing) {
        const std::string match = CaseInsensitiveMatch(disk, component);
        if (!match.empty()) {
            candidate = disk + match;
            kind = plat::GetPathKind(candidate, identity);
        }
    }
    disk = candidate;
    return kind;
}

// Where a root of data lies on disk: a folder, or a file (an archive) with the path of
// the root inside it; Missing when the root does not exist.
plat::PathKind PlaceOfRoot(const std::string& root, std::string& disk, std::string& inside) {
    std::string rest = GearStreamMng::NormalizePath(root);
    std::string component;
    disk.clear();
    inside.clear();
    while (GearStreamMng::SplitFirst(rest, component)) {
        if (!component.empty() && component.back() == '/') component.pop_back();
        const plat::PathKind kind = StepOnDisk(disk, component);
        if (kind == plat::PathKind::Other) {
            inside = rest;
            return kind;
        }
        if (kind == plat::PathKind::Missing && !component.empty()) return kind;
        disk += '\\';
    }
    return plat::PathKind::Folder;
}

}  // namespace

int GearStreamMng::Walk(const char* path, IGStream** out, bool useMounts, const std::string* root) {
    EnsureCache();
    std::string rest = NormalizePath(AfterLastBar(path));

    // The disk walk.
    std::string disk;
    std::string component;
    bool folderLike = false;
    bool mountsAllowed = useMounts;
    plat::PathKind kind = plat::PathKind::Missing;
    plat::FileIdentity identity;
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

        kind = StepOnDisk(disk, component, &identity);
        if (kind == plat::PathKind::Other || (kind == plat::PathKind::Folder && !folderLike)) break;
        disk += '\\';
        mountsAllowed = false;
    }
    // A name that ends on a folder without a trailing separator opens nothing: only a
    // name written as a folder ("pic/") reaches one.
    if (kind == plat::PathKind::Folder) {
        if (unreadable_) *unreadable_ = disk;
        return GEAR_FIND_FAILED;
    }
    const bool plainFile = !folderLike && rest.empty();

    // The program's own paths reuse a cached archive without opening its file again.
    std::string key = disk;
    ref_ptr<IGArchive> archive;
    if (!root && !plainFile) archive = CachedArchive(key);

    ref_ptr<GearFileStream> file;
    std::string rootInside;
    // A data root in an archive kept open: the walk went the root's own way to the very
    // file that the last full check found to be the root's archive.
    if (root && !plainFile && !plainLookups_) {
        auto it = archiveRoots_.find(*root);
        if (it != archiveRoots_.end() && it->second.disk == disk && it->second.identity == identity) {
            archive = it->second.archive;
            rootInside = it->second.inside;
            key = it->second.key;
        }
    }
    if (!archive) {
        file = ref_ptr<GearFileStream>(new GearFileStream());
        if (!file->Open(disk.c_str(), "rb")) {
            if (unreadable_) *unreadable_ = disk;
            return GEAR_FIND_FAILED;
        }
    }
    if (root && file) {
        // Data stays inside its root: what was opened (links resolved, so a link swapped
        // in meanwhile cannot lead elsewhere) must lie inside the root's folder, or be the
        // archive the root lies in, and then the walk inside must go through the root.
        std::string rootDisk;
        const plat::PathKind rootKind = PlaceOfRoot(*root, rootDisk, rootInside);
        const bool inArchive = rootKind == plat::PathKind::Other;
        // The archive cache knows data's archives by the files' own paths.
        if (rootKind == plat::PathKind::Missing || !file->LiesInside(rootDisk.c_str(), &key) || (inArchive && plainFile)) {
            ReportBadPath(disk);
            return GEAR_FIND_FAILED;
        }
        // What was opened is the root's archive itself: keep it for the next lookups.
        plat::FileIdentity opened;
        if (inArchive && !plainLookups_ && file->Identity(&opened)) {
            archive = ArchiveFor(key, file.Get());
            if (!archive) return GEAR_FIND_FAILED;
            if (archiveRoots_.size() >= kMaxArchiveRoots) archiveRoots_.clear();
            archiveRoots_[*root] = ArchiveRoot{rootDisk, opened, rootInside, key, archive};
        }
    }
    if (plainFile) {
        if (out) {
            file->AddRef();
            *out = file.Get();
        }
        return GEAR_FIND_FILE;
    }

    // Into the archive, and on into archives inside it.
    if (!archive) archive = ArchiveFor(key, file.Get());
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
            if (static_cast<long long>(std::strtod(version->GetValue(), nullptr) * 100) > 209) {
                rest = plat::SjisToUpper(rest);
                rootInside = plat::SjisToUpper(rootInside);
            }
        }
        // The nested archive's key: its outer key, "|" (which no disk path holds), its path.
        key += '|';
        std::string entry;
        IGCDBNode* node = index.Get();
        for (;;) {
            if (!SplitFirst(rest, component)) return GEAR_FIND_ARCHIVE_FOLDER;
            if (!component.empty() && component.back() == '/') component.pop_back();
            if (component.empty()) return GEAR_FIND_FAILED;
            if (!rootInside.empty()) {
                // Step by step through the root's own path inside the archive.
                std::string expected;
                SplitFirst(rootInside, expected);
                if (!expected.empty() && expected.back() == '/') expected.pop_back();
                if (expected != component) {
                    ReportBadPath(path);
                    return GEAR_FIND_FAILED;
                }
            }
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
            if (!rootInside.empty()) return GEAR_FIND_FAILED;  // above the root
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

plat::PathKind GearDiskPathKind(const char* path) {
    if (!path || !*path) return plat::PathKind::Missing;
    std::string disk, inside;
    const plat::PathKind kind = PlaceOfRoot(path, disk, inside);
    // A file met before the path ends is no folder to go on in.
    return kind == plat::PathKind::Other && !inside.empty() ? plat::PathKind::Missing : kind;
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

ref_ptr<IGStream> GearOpenDataStream(const char* name, const char* base, std::string* unreadable) {
    ref_ptr<IGStream> stream;
    auto* mng = dynamic_cast<GearStreamMng*>(
        GearIfSingleton<IGStreamMng>::GetInstance(IID_IGStreamMng, CLSID_GearStreamMng));
    if (!mng) return stream;  // only our own manager knows where its roots are
    IGStream* raw = nullptr;
    if (SUCCEEDED(mng->OpenData(base, name, &raw, unreadable)) && raw) {
        stream = ref_ptr<IGStream>(raw);
        raw->Release();
    }
    return stream;
}
