/*
 * Reads layout facts about a picture from its information tree and builds new pictures from
 * existing ones. GearBgInfo holds the tree node and the picture's rectangle. Its layer queries
 * resolve "LayerInfo/<layer>/<index>" paths, and its pattern queries read the PgxInfo width,
 * height and count, falling back to the whole picture. CreateZoomBg reads the "%zoom" layer's rect
 * and option and turns them into four margins and two stretch flags for CreateNineSliceBg. That
 * function draws nine parts with DrawPart into a fresh picture from NewPicture. ResampleBg
 * averages blocks of source pixels into a new picture through both line tables.
 */
#include "engine/image/bg_info.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "engine/config/cdb_data.h"
#include "engine/registry/interface_mng.h"
#include "engine/base/format_string.h"
#include "platform/ascii_text.h"

// Holds a counted reference to the tree and a copy of the picture's rectangle, which
// GetPatternRect returns when the tree gives no pattern count.
GearBgInfo::GearBgInfo(IGBg* picture) : info_(picture->GetInfo()), pictureRect_(*picture->GetRect()) {}

// For layer "frame" and index 2 the path is "LayerInfo/frame/2"; a missing tree or a null layer
// name gives null, which every layer query below treats as absence.
IGCDBNode* GearBgInfo::LayerNode(const char* layer, int index) {
    if (!info_ || !layer) return nullptr;
    return info_->FindNode(GearFormatString("LayerInfo/%s/%d", layer, index).c_str());
}

// The four longs of the array are read in order as left, top, right and bottom; *out is written
// only on S_OK.
HRESULT GearBgInfo::GetLayerRect(const char* layer, int index, RECT* out) {
    IGCDBNode* node = LayerNode(layer, index);
    IGCDBData* data = node ? node->FindData("rect") : nullptr;
    if (!data || data->GetType() != GEAR_CDB_TYPE_LONGARRAY) return E_FAIL;
    auto* values = static_cast<IGCDBDataLongArray*>(data);
    *out = RECT{values->GetValue(0), values->GetValue(1), values->GetValue(2), values->GetValue(3)};
    return S_OK;
}

const char* GearBgInfo::GetLayerOption(const char* layer, int index) {
    IGCDBNode* node = LayerNode(layer, index);
    IGCDBDataString* option = node ? node->FindString("option") : nullptr;
    return option ? option->GetValue() : nullptr;
}

// Counts children named "0", "1", ... up to the first missing one, so a gap ends the count: parts
// 0, 1 and 3 give 2.
int GearBgInfo::GetLayerCount(const char* layer) {
    if (!info_ || !layer) return 0;
    IGCDBNode* node = info_->FindNode(GearFormatString("LayerInfo/%s/", layer).c_str());
    if (!node) return 0;
    int n = 0;
    while (node->FindNode(GearFormatString("%d", n).c_str())) ++n;
    return n;
}

namespace {

// A missing node or value reads as 0, the same as a stored 0.
int32_t LongAt(IGCDBNode* info, const char* path) {
    IGCDBDataLong* v = info ? info->FindLong(path) : nullptr;
    return v ? v->GetValue() : 0;
}

}  // namespace

// A missing, zero or negative count gives 1, matching GetPatternRect's fallback to the whole
// picture as the single pattern.
int GearBgInfo::GetPatternCount() {
    const int32_t n = LongAt(info_.Peek(), "PgxInfo/num");
    return n >= 1 ? n : 1;
}

// Patterns lie side by side from x 0, each PgxInfo width by height. With width 32, height 40 and
// num 4, index 5 is held to 3 and gives {96, 0, 128, 40}.
HRESULT GearBgInfo::GetPatternRect(int index, RECT* out) {
    const int32_t n = LongAt(info_.Peek(), "PgxInfo/num");
    if (!info_ || n < 1) {
        *out = pictureRect_;
        return S_OK;
    }
    const int32_t w = LongAt(info_.Peek(), "PgxInfo/width");
    const int32_t h = LongAt(info_.Peek(), "PgxInfo/height");
    const int32_t i = std::min(index, n - 1);
    *out = RECT{w * i, 0, w * (i + 1), h};
    return S_OK;
}

// Makes a temporary GearBgInfo for a single lookup.
HRESULT GetBgLayerRect(IGBg* picture, const char* layer, int index, RECT* out) {
    return GearBgInfo(picture).GetLayerRect(layer, index, out);
}

namespace {

// An empty pointer when there is no interface manager or creation fails; callers test it before
// use.
ref_ptr<IGBg> NewPicture() {
    ref_ptr<IGBg> bg;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown()))) return ref_ptr<IGBg>();
    return bg;
}

// Draws the source part s into the target t: once, scaled, or tiled 1:1.
void DrawPart(IGBg* dst, IGBg* src, const RECT& s, const RECT& t, bool stretch) {
    const int32_t sw = s.right - s.left, sh = s.bottom - s.top;
    const int32_t tw = t.right - t.left, th = t.bottom - t.top;
    // A zero-sized part, as from a zero margin, draws nothing.
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
    if (stretch) {
        const SIZE size{tw, th};
        dst->Blt(src, t.left, t.top, 255, &s, &size, nullptr, GEAR_BLT_NORMAL);
        return;
    }
    // The tile count is rounded up so the tiles cover the target: tw 100 and sw 30 give 4 tiles,
    // and passing t as the clip cuts the last one at 90 to 100.
    const int32_t nx = (tw + sw - 1) / sw, ny = (th + sh - 1) / sh;
    for (int32_t j = 0; j < ny; ++j)
        for (int32_t i = 0; i < nx; ++i)
            dst->Blt(src, t.left + i * sw, t.top + j * sh, 255, &s, nullptr, &t, GEAR_BLT_NORMAL);
}

}  // namespace

// The margins cut both the source rectangle and the target into three columns and three rows. With
// a 48×48 source, margins of 16 and a 200×100 target, the inner source is {16,16,32,32} and the
// inner target {16,16,184,84}. Corners are copied at 16×16, the top and bottom edges fill 168 by
// 16, the sides 16 by 68, and the centre 168 by 68. The new picture takes the source's alpha flag.
HRESULT CreateNineSliceBg(IGBg* source, const RECT* sourceRect, int width, int height, int left, int top, int right,
                          int bottom, bool stretchEdges, bool stretchCentre, IGBg** out) {
    if (!source || !out) return E_FAIL;
    ref_ptr<IGBg> bg = NewPicture();
    if (!bg || FAILED(bg->Create(width, height, source->HasAlpha(), false))) return E_FAIL;
    int sw = 0, sh = 0;
    source->GetWidthHeight(&sw, &sh);
    const RECT S = sourceRect ? *sourceRect : RECT{0, 0, sw, sh};
    IGBg* dst = bg.Get();
    const RECT inS{S.left + left, S.top + top, S.right - right, S.bottom - bottom};
    const RECT inT{left, top, width - right, height - bottom};
    // Corners at their own size.
    DrawPart(dst, source, {S.left, S.top, inS.left, inS.top}, {0, 0, left, top}, false);
    DrawPart(dst, source, {inS.right, S.top, S.right, inS.top}, {inT.right, 0, width, top}, false);
    DrawPart(dst, source, {S.left, inS.bottom, inS.left, S.bottom}, {0, inT.bottom, left, height}, false);
    DrawPart(dst, source, {inS.right, inS.bottom, S.right, S.bottom}, {inT.right, inT.bottom, width, height}, false);
    // Edges.
    DrawPart(dst, source, {inS.left, S.top, inS.right, inS.top}, {inT.left, 0, inT.right, top}, stretchEdges);
    DrawPart(dst, source, {inS.left, inS.bottom, inS.right, S.bottom}, {inT.left, inT.bottom, inT.right, height},
             stretchEdges);
    DrawPart(dst, source, {S.left, inS.top, inS.left, inS.bottom}, {0, inT.top, left, inT.bottom}, stretchEdges);
    DrawPart(dst, source, {inS.right, inS.top, S.right, inS.bottom}, {inT.right, inT.top, width, inT.bottom},
             stretchEdges);
    // Centre.
    DrawPart(dst, source, inS, inT, stretchCentre);
    // The caller gets its own reference; the ref_ptr drops the one it holds when it goes out of
    // scope.
    dst->AddRef();
    *out = dst;
    return S_OK;
}

namespace {

// The two words of a "%zoom" option, "edges;centre".
void SplitZoomOption(const char* option, std::string& first, std::string& second) {
    // The first word is everything before the first ';', untrimmed; the second is the first run of
    // non-space characters after it. "false; true x" gives "false" and "true", an option without
    // ';' is all first word, and an option starting with ';' leaves both empty.
    first.clear();
    second.clear();
    if (!option || !*option || *option == ';') return;
    const char* semi = std::strchr(option, ';');
    if (!semi) {
        first = option;
        return;
    }
    first.assign(option, semi);
    const char* p = semi + 1;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* e = p;
    while (*e && !std::isspace(static_cast<unsigned char>(*e))) ++e;
    second.assign(p, e);
}

}  // namespace

// Without a "%zoom" rect the whole area is stretched with zero margins. The rect gives the inner
// area within one pattern, so its right and bottom margins are measured from the pattern size: a
// 64×64 pattern with rect {10,10,54,54} gives margins of 10 on every side.
HRESULT CreateZoomBg(IGBg* source, const RECT* sourceRect, int width, int height, IGBg** out) {
    if (!source) return E_FAIL;
    IGCDBNode* info = source->GetInfo();
    if (!info) return E_FAIL;
    IGCDBData* rect = info->FindData("LayerInfo/%zoom/0/rect");
    if (!rect || rect->GetType() != GEAR_CDB_TYPE_LONGARRAY)
        return CreateNineSliceBg(source, sourceRect, width, height, 0, 0, 0, 0, true, true, out);
    auto* r = static_cast<IGCDBDataLongArray*>(rect);
    const int32_t l = r->GetValue(0), t = r->GetValue(1), rr = r->GetValue(2), b = r->GetValue(3);
    IGCDBDataString* option = info->FindString("LayerInfo/%zoom/0/option");
    std::string first, second;
    SplitZoomOption(option ? option->GetValue() : nullptr, first, second);
    // Only a word equal to "false", ignoring case, turns stretching off; an empty or any other
    // word stretches, so tiling needs an explicit "false".
    const bool stretchEdges = plat::AsciiCompareNoCase(first.c_str(), "false") != 0;
    const bool stretchCentre = plat::AsciiCompareNoCase(second.c_str(), "false") != 0;
    int32_t pw = LongAt(info, "PgxInfo/width"), ph = LongAt(info, "PgxInfo/height");
    int sw = 0, sh = 0;
    source->GetWidthHeight(&sw, &sh);
    // A PgxInfo size that is 0 or absent falls back to the whole source picture's size.
    if (pw == 0) pw = sw;
    if (ph == 0) ph = sh;
    return CreateNineSliceBg(source, sourceRect, width, height, l, t, pw - rr, ph - b, stretchEdges, stretchCentre,
                             out);
}

// Always returns S_OK; failure shows only as *out left null. Each destination pixel averages the
// source block from x*W/cx to (x+1)*W/cx, and likewise in y, computed in 64 bits so the products
// cannot overflow. Shrinking a width of 10 to 4 gives the column ranges 0–2, 2–5, 5–7 and 7–10.
HRESULT ResampleBg(IGBg* source, const SIZE* size, IGBg** out) {
    if (!out) return S_OK;
    *out = nullptr;
    if (!source || !size) return S_OK;
    int W = 0, H = 0;
    source->GetWidthHeight(&W, &H);
    if (W <= 0 || H <= 0) return S_OK;
    ref_ptr<IGBg> bg = NewPicture();
    const bool alpha = source->HasAlpha();
    if (!bg || FAILED(bg->Create(size->cx, size->cy, alpha, false))) return S_OK;
    const int64_t cx = size->cx, cy = size->cy;
    const uint32_t* const* src = source->GetLineTableConst();
    uint32_t* const* dst = bg->GetLineTable();
    for (int64_t y = 0; y < cy; ++y) {
        const int64_t y0 = y * H / cy, y1 = (y + 1) * H / cy;
        for (int64_t x = 0; x < cx; ++x) {
            const int64_t x0 = x * W / cx, x1 = (x + 1) * W / cx;
            const int64_t n = (x1 - x0) * (y1 - y0);
            // When enlarging, a block can be empty: widening 2 to 4 gives column 0 the range 0 to
            // 0, so it copies source pixel x0 instead.
            if (n <= 0) {
                dst[y][x] = src[y0][x0];
                continue;
            }
            uint64_t sum[4] = {};
            for (int64_t sy = y0; sy < y1; ++sy)
                for (int64_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c) sum[c] += (src[sy][sx] >> (8 * c)) & 255u;
            uint32_t p = 0;
            // The three colour bytes are averaged; the alpha byte is averaged only when the source
            // has alpha and is otherwise left 0.
            for (int c = 0; c < 3; ++c) p |= uint32_t(sum[c] / uint64_t(n)) << (8 * c);
            if (alpha) p |= uint32_t(sum[3] / uint64_t(n)) << 24;
            dst[y][x] = p;
        }
    }
    IGBg* made = bg.Get();
    made->AddRef();
    *out = made;
    return S_OK;
}
