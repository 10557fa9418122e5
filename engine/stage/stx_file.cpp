#include "engine/stage/stx_file.h"

#include <algorithm>
#include <vector>

#include "engine/archive/i_stream_mng.h"
#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/codec/pgx_codec.h"
#include "engine/image/bg_mng.h"
#include "engine/registry/new_instance.h"
#include "engine/registry/service.h"

namespace {

// The four values of a long array {left, top, right, bottom}; missing ones read 0.
bool ReadRect(IGCDBNode* node, const char* path, RECT* out) {
    IGCDBData* data = node ? node->FindData(path) : nullptr;
    if (!data || data->GetType() != GEAR_CDB_TYPE_LONGARRAY) return false;
    auto* a = static_cast<IGCDBDataLongArray*>(data);
    int32_t v[4] = {};
    for (int32_t i = 0; i < 4 && i < a->GetCount(); ++i) v[i] = a->GetValue(i);
    *out = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

IGCDBDataStringArray* FindStringArray(IGCDBNode* tree, const std::string& path) {
    IGCDBData* data = tree->FindData(path.c_str());
    return data && data->GetType() == GEAR_CDB_TYPE_STRINGARRAY ? static_cast<IGCDBDataStringArray*>(data) : nullptr;
}

int64_t WidthOf(const RECT& r) { return int64_t{r.right} - r.left; }
int64_t HeightOf(const RECT& r) { return int64_t{r.bottom} - r.top; }

// A canvas no picture could have (or one turned inside out) marks a broken file.
bool UsableCanvas(const RECT& r) {
    return WidthOf(r) >= 0 && HeightOf(r) >= 0 && WidthOf(r) <= GearPGXHeader::kMaxSide &&
           HeightOf(r) <= GearPGXHeader::kMaxSide && uint64_t(WidthOf(r) * HeightOf(r)) <= GearPGXHeader::kMaxPixels;
}

// Where a picture at `to` lands inside one at `origin`: none when it lies beyond what
// a blit's coordinates can say (it could not overlap anyway).
bool Offset(int32_t to, int32_t origin, int* out) {
    const int64_t d = int64_t{to} - origin;
    if (d < -GearPGXHeader::kMaxSide || d > GearPGXHeader::kMaxSide) return false;
    *out = static_cast<int>(d);
    return true;
}

int32_t ChildCount(IGCDBNode* node) {
    if (!node) return 0;
    int32_t n = 0;
    GearCDBCursor* cursor = node->BeginChildren();
    while (node->NextChild(cursor)) ++n;
    node->EndChildren(cursor);
    return n;
}

struct Extent {
    int64_t width = 0;
    int64_t height = 0;
};

Extent SizeOf(IGBg* picture) {
    int w = 0, h = 0;
    if (picture) picture->GetWidthHeight(&w, &h);
    return {std::max(w, 0), std::max(h, 0)};
}

// The size of a face frame's patch: its rectangle, cut to the frame's own picture, which
// is drawn at the patch's corner. Beyond that picture the patch would only repeat the body
// that shows beneath it anyway, and a rectangle far larger than its picture would cost
// memory for nothing; a frame without a picture has nothing of its own to show.
Extent PatchExtent(const StxLayer& frame) {
    const Extent limit = SizeOf(frame.picture.Peek());
    return {std::clamp<int64_t>(WidthOf(frame.rect), 0, limit.width),
            std::clamp<int64_t>(HeightOf(frame.rect), 0, limit.height)};
}

ref_ptr<IGBg> NewPicture(int width, int height) {
    ref_ptr<IGBg> picture = GearNewInstance<IGBg>(CLSID_GearBg);
    if (picture && FAILED(picture->Create(width, height, true, false))) picture.Release();
    return picture;
}

}  // namespace

HRESULT GearStxFile::Open(const char* path) {
    path_ = path ? path : "";
    ref_ptr<IGStream> stream = GearOpenDataStream(path_.c_str());
    if (!stream) return E_FAIL;
    return OpenStream(stream.Get());
}

HRESULT GearStxFile::OpenStream(IGStream* stream) {
    if (!stream) return E_FAIL;
    archive_.Release();
    info_.Release();
    ref_ptr<IGArchive> archive = GearNewInstance<IGArchive>(CLSID_GearArchive2);
    ref_ptr<IGCDBNode> tree = GearNewInstance<IGCDBNode>(CLSID_GearCDBNode);
    if (!archive || !tree) return E_FAIL;
    if (HRESULT hr = archive->Open(stream); FAILED(hr)) return hr;
    ref_ptr<IGStream> info;
    if (HRESULT hr = archive->OpenStream("info", reinterpret_cast<IGStream**>(info.Receive())); FAILED(hr)) return hr;
    if (!info || tree->Load(info.Get()) <= 0) return E_FAIL;
    IGCDBNode* stx = tree->FindNode("StxInfo");
    if (!stx) {
        g_gearErrorMessage.Show("%s", GearSjis("stxファイルが異常です").c_str());
        return E_FAIL;
    }
    RECT canvas{};
    ReadRect(stx, "rect", &canvas);
    RECT set{};
    if (ReadRect(tree->FindNode("LayerInfo/%set/0"), "rect", &set) && set.left != set.right && set.top != set.bottom)
        canvas = set;
    if (!UsableCanvas(canvas)) {
        g_gearErrorMessage.Show("%s", GearSjis("stxファイルが異常です").c_str());
        return E_FAIL;
    }
    canvas_ = canvas;
    archive_ = archive;
    info_ = tree;
    return S_OK;
}

HRESULT GearStxFile::LoadBg(const char* layer, int index, ref_ptr<IGBg>* picture, RECT* rect) {
    g_gearSilentTrace.Print("::LoadBg:%s", layer);
    if (!info_) return E_FAIL;
    IGCDBNode* node = info_->FindNode(GearFormatString("LayerInfo/%s/%d", layer, index).c_str());
    if (!node) return S_OK;
    if (IGCDBDataString* file = node->FindString("filename")) {
        ref_ptr<IGStream> stream;
        if (FAILED(archive_->OpenStream(file->GetValue(), reinterpret_cast<IGStream**>(stream.Receive()))) || !stream) {
            g_gearSilentTrace.Print("GearStxSprite::LoadBg file not found %s", file->GetValue());
            return E_FAIL;
        }
        ref_ptr<IGBg> loaded;
        auto images = GearFindService<IGBgMng>(IID_IGBgMng);
        if (images.Get()) {
            IGBg** slot = reinterpret_cast<IGBg**>(loaded.Receive());
            if (!path_.empty())
                images->LoadStream(stream.Get(), slot, GearFormatString("[%s:%s]", path_.c_str(), layer).c_str(), 5);
            else
                images->LoadProbe(stream.Get(), slot);
        }
        *picture = loaded;
    }
    ReadRect(node, "rect", rect);
    return S_OK;
}

std::string GearStxFile::GetOption(const char* layer) {
    IGCDBDataString* option =
        info_ ? info_->FindString(GearFormatString("LayerInfo/%s/0/option", layer).c_str()) : nullptr;
    return option ? option->GetValue() : "";
}

HRESULT GearStxFile::GetData(const char* cloth, int face, StxLayerSet* out, bool flatten) {
    if (!info_ || !out) return E_FAIL;
    IGCDBDataLong* base = info_->FindLong(GearFormatString("StxInfo/face/%d", face).c_str());
    if (!base) return E_FAIL;
    const int b = base->GetValue();
    StxLayerSet set;
    set.canvas = canvas_;
    IGCDBDataStringArray* body = FindStringArray(info_.Get(), GearFormatString("StxInfo/base/%d/cloth/%s", b, cloth));
    if (!body || body->GetCount() < 1) return E_FAIL;
    if (FAILED(LoadBg(body->GetValue(0), 0, &set.base, &set.base_rect))) {
        g_gearSilentTrace.Print("GearStxFile::GetData 画像レイヤの読み出しエラー(1)(%s)", body->GetValue(0));
        return E_FAIL;
    }
    IGCDBDataStringArray* faces = FindStringArray(info_.Get(), GearFormatString("StxInfo/base/%d/face/%d", b, face));
    if (!faces) return E_FAIL;
    // Every frame is a layer of the file: a list longer than the layers it describes
    // only repeats them, at the cost of a patch each.
    if (faces->GetCount() > ChildCount(info_->FindNode("LayerInfo"))) {
        g_gearSilentTrace.Print("GearStxFile::GetData too many face frames (%d)", faces->GetCount());
        return E_FAIL;
    }
    if (faces->GetCount() > 0) set.option = GetOption(faces->GetValue(0));
    for (int32_t i = 0; i < faces->GetCount(); ++i) {
        StxLayer layer;
        if (FAILED(LoadBg(faces->GetValue(i), 0, &layer.picture, &layer.rect))) {
            g_gearSilentTrace.Print("GearStxFile::GetData 画像レイヤの読み出しエラー(2)(%s)", faces->GetValue(i));
            return E_FAIL;
        }
        set.faces.push_back(std::move(layer));
    }
    const RECT& br = set.base_rect;
    const size_t n = set.faces.size();
    int x = 0, y = 0;
    // Only pictures made here are drawn on: the layers themselves belong to the cache.
    if (set.base && (n == 1 || (flatten && n >= 1))) {
        ref_ptr<IGBg> merged = GearNewInstance<IGBg>(CLSID_GearBg);
        if (!merged || FAILED(merged->Copy(set.base.Get()))) return E_FAIL;
        const StxLayer& f = set.faces[0];
        if (f.picture && Offset(f.rect.left, br.left, &x) && Offset(f.rect.top, br.top, &y))
            merged->Blt(f.picture.Peek(), x, y, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
        set.base = merged;
        set.faces.clear();
    } else if (n >= 2) {
        // A patch is never larger than the canvas it is shown on, nor than the pictures
        // it is made of, and all of them together no larger than one picture may be.
        std::vector<Extent> sizes;
        uint64_t pixels = 0;
        for (const StxLayer& f : set.faces) {
            if (WidthOf(f.rect) > WidthOf(canvas_) || HeightOf(f.rect) > HeightOf(canvas_)) {
                g_gearSilentTrace.Print("GearStxFile::GetData face frame beyond the canvas");
                return E_FAIL;
            }
            sizes.push_back(PatchExtent(f));
            pixels += uint64_t(sizes.back().width * sizes.back().height);
        }
        if (pixels > GearPGXHeader::kMaxPixels) {
            g_gearSilentTrace.Print("GearStxFile::GetData face frames too large together");
            return E_FAIL;
        }
        for (size_t i = 0; i < n; ++i) {
            StxLayer& f = set.faces[i];
            ref_ptr<IGBg> patch;
            if (sizes[i].width > 0 && sizes[i].height > 0)
                patch = NewPicture(static_cast<int>(sizes[i].width), static_cast<int>(sizes[i].height));
            if (!patch) continue;  // an empty one shows nothing either way
            if (set.base && Offset(br.left, f.rect.left, &x) && Offset(br.top, f.rect.top, &y))
                patch->Blt(set.base.Get(), x, y, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
            if (f.picture) patch->Blt(f.picture.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
            f.picture = patch;
        }
    }
    *out = std::move(set);
    return S_OK;
}
