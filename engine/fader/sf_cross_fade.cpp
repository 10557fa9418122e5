/*
 * Cross-fades from the old picture held in Begin to the new picture passed to Draw. The weight is
 * either one value for every pixel or, when a rule map is given, a per-pixel value looked up
 * through a mask. Begin builds the mask at the old picture's size and sets the level to 255.
 * Update asks EaseValueInt for a level going from 255 to 0, and SetLevel rebuilds the 256-entry
 * ramp from mask value to weight only when the level changes. Draw blends row by row, two pixels
 * at a time under SSE2 or one at a time otherwise, both with Blend's arithmetic.
 */
#include "engine/fader/sf_cross_fade.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/codec/gear_alpha_map.h"
#include "engine/fader/ease.h"
#include "engine/registry/interface_mng.h"

namespace {

// Prefers an instance from the interface manager and falls back to constructing GearAlphaMap
// directly when none is produced.
ref_ptr<IGAlphaMap> MakeMap() {
    ref_ptr<IGAlphaMap> map;
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->CreateInstance(CLSID_GearAlphaMap, map.ReceiveUnknown());
    if (!map.Get()) map = ref_ptr<IGAlphaMap>(new GearAlphaMap());
    return map;
}

// A vague of 0 would divide by zero: it acts as 1.
uint8_t ClampVague(int vague) { return static_cast<uint8_t>(std::clamp(vague, 1, 255)); }

// Remainder that is never negative for positive m: Mod(-3, 10) is 7, so negative offsets still
// index inside the rule.
int Mod(int a, int m) { return ((a % m) + m) % m; }

// The area of clip that every picture has.
bool Area(const RECT* clip, std::initializer_list<IGBg*> pictures, RECT* out) {
    // Without a clip, the start rectangle is large enough that only the pictures' sizes bound it;
    // false means the area is empty.
    RECT r = clip ? *clip : RECT{0, 0, 1 << 30, 1 << 30};
    for (IGBg* p : pictures) {
        const SIZE* s = p->GetSize();
        r.left = std::max<int32_t>(r.left, 0);
        r.top = std::max<int32_t>(r.top, 0);
        r.right = std::min<int32_t>(r.right, s->cx);
        r.bottom = std::min<int32_t>(r.bottom, s->cy);
    }
    *out = r;
    return r.left < r.right && r.top < r.bottom;
}

}  // namespace

SfCrossFade::SfCrossFade(int curve) : curve_(curve) {}

SfCrossFade::SfCrossFade(IGAlphaMap* rule, int vague, bool invert, const POINT* offset, int curve)
    : curve_(curve), rule_(rule), vague_(ClampVague(vague)), invert_(invert) {
    if (offset) offset_ = *offset;
}

SfCrossFade::SfCrossFade(IGBg* ruleImage, int vague, bool invert, const POINT* offset, int curve)
    : curve_(curve), vague_(ClampVague(vague)), invert_(invert) {
    if (offset) offset_ = *offset;
    if (ruleImage) {
        rule_ = MakeMap();
        // A rule map that cannot be built from the picture is dropped, which leaves a plain
        // cross-fade.
        if (FAILED(rule_->CreateFromBg(ruleImage))) rule_.Release();
    }
}

void SfCrossFade::Begin(int, IGBg* from) {
    from_ = ref_ptr<IGBg>(from);
    if (rule_.Get() && from && rule_->GetBits()) {
        const SIZE rs = *rule_->GetSize();
        const SIZE fs = *from->GetSize();
        // A rule of exactly the picture's size that is not inverted is shared as the mask. Any
        // other size is tiled by wrapping x and y around the rule's width and height.
        if (rs.cx == fs.cx && rs.cy == fs.cy && !invert_) {
            mask_ = rule_;
        } else {
            // Inverting works on a map of our own: the caller's rule stays as it was.
            mask_ = MakeMap();
            mask_->Create(fs.cx, fs.cy);
            // The offset shifts a tiled rule only; one of the picture's size is the mask as it is.
            const bool tiled = rs.cx != fs.cx || rs.cy != fs.cy;
            const int ox = tiled ? Mod(offset_.x, rs.cx) : 0, oy = tiled ? Mod(offset_.y, rs.cy) : 0;
            const uint8_t* rule = rule_->GetBits();
            uint8_t* mask = mask_->GetBits();
            const int rp = rule_->GetPitch(), mp = mask_->GetPitch();
            for (int y = 0; mask && y < fs.cy; ++y) {
                const uint8_t* row = rule + size_t((y + oy) % rs.cy) * size_t(rp);
                uint8_t* out = mask + size_t(y) * size_t(mp);
                for (int x = 0; x < fs.cx; ++x) out[x] = row[(x + ox) % rs.cx];
            }
            if (invert_ && mask)
                for (int y = 0; y < fs.cy; ++y) {
                    uint8_t* out = mask + size_t(y) * size_t(mp);
                    for (int x = 0; x < fs.cx; ++x) out[x] = static_cast<uint8_t>(255 - out[x]);
                }
        }
    }
    // The rule is needed only to build the mask, so it is released here; mask_ keeps what Draw
    // uses.
    rule_.Release();
    // The first frame must show the old picture: level and ramp are ready before it.
    level_ = 255;
    if (mask_.Get()) BuildRamp();
}

void SfCrossFade::Update(int ms, int elapsed, IGBg*) {
    SetLevel(static_cast<uint8_t>(EaseValueInt(curve_, ms, elapsed, 255, 0)));
}

void SfCrossFade::SetLevel(uint8_t level) {
    if (level == level_) return;
    level_ = level;
    if (mask_.Get()) BuildRamp();
}

void SfCrossFade::BuildRamp() {
    const int d = vague_;
    // Example with vague 64 at level 128: e = (129 * 319) >> 8 = 160, f = 96 and g = 1020. Mask
    // values 0 to 95 keep the old picture at full weight, 96 to 159 step h down by 1020 each to 0,
    // and 160 and above show the new picture. With vague 1 the edge is a single step.
    const int e = ((level_ + 1) * (d + 255)) >> 8;
    int f = e - d;
    const int g = 65280 / d;
    int h = 65280;
    // When the edge would start below mask value 0, h begins part way down, so the ramp still
    // reaches 0 at e.
    if (f < 0) {
        h = g * f + 65280;
        f = 0;
    }
    const int top = std::min(e, 256);
    int k = 0;
    for (; k < f && k < 256; ++k) ramp_[size_t(k)] = kFullWeight;
    for (; k < top; ++k) {
        h -= g;
        ramp_[size_t(k)] = static_cast<int16_t>((h >> 8) << 7);
    }
    for (; k < 256; ++k) ramp_[size_t(k)] = 0;
}

void SfCrossFade::Draw(IGBg* target, const RECT* clip, IGBg* picture) {
    if (!target || !picture) return;
    // Until Begin has held an old picture, Draw just copies the new one.
    if (!from_.Get()) {
        target->Blt(picture, 0, 0, 255, nullptr, nullptr, clip, GEAR_BLT_NORMAL);
        return;
    }
    if (mask_.Get() && mask_->GetBits())
        DrawMasked(target, clip, picture);
    else
        DrawPlain(target, clip, picture);
}

namespace {

// The scalar model of one pixel: the portable path and the ends of rows.
inline uint32_t MixPixel(uint32_t a, uint32_t b, int w) {
    uint32_t v = 0;
    for (int s = 0; s < 32; s += 8)
        v |= uint32_t(SfCrossFade::Blend(int((a >> s) & 0xFF), int((b >> s) & 0xFF), w)) << s;
    return v;
}

#if defined(__SSE2__)
// Two pixels: the high half of the signed 16 x 16 product is ((o - n) w) >> 16, and the
// saturating pack is the clamp to 0..255.
inline void MixTwo(const uint32_t* o, const uint32_t* n, uint32_t* t, int w0, int w1) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ov = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(o)), zero);
    const __m128i nv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(n)), zero);
    const __m128i wv = _mm_set_epi16(short(w1), short(w1), short(w1), short(w1), short(w0), short(w0), short(w0),
                                     short(w0));
    const __m128i d = _mm_mulhi_epi16(_mm_sub_epi16(ov, nv), wv);
    const __m128i r = _mm_add_epi16(nv, _mm_add_epi16(d, d));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(t), _mm_packus_epi16(r, r));
}
#endif

template <class Weight>
void BlendArea(IGBg* target, IGBg* from, IGBg* picture, const RECT& r, Weight weight) {
    uint32_t* const* out = target->GetLineTable();
    const uint32_t* const* old = from->GetLineTableConst();
    const uint32_t* const* now = picture->GetLineTableConst();
    for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t* o = old[y];
        const uint32_t* n = now[y];
        uint32_t* t = out[y];
        int x = r.left;
#if defined(__SSE2__)
        // Pairs go through SSE2; an odd last pixel, or every pixel without SSE2, takes MixPixel.
        for (; x + 1 < r.right; x += 2) MixTwo(o + x, n + x, t + x, weight(x, y), weight(x + 1, y));
#endif
        for (; x < r.right; ++x) t[x] = MixPixel(o[x], n[x], weight(x, y));
    }
}

}  // namespace

void SfCrossFade::DrawPlain(IGBg* target, const RECT* clip, IGBg* picture) {
    RECT r;
    if (!from_.Get() || !Area(clip, {target, from_.Get(), picture}, &r)) return;
    // Level 255 gives 32640, the same as kFullWeight, which shows the old picture; level 0 gives
    // weight 0, which shows the new picture.
    const int w = level_ * 128;
    BlendArea(target, from_.Get(), picture, r, [w](int, int) { return w; });
}

void SfCrossFade::DrawMasked(IGBg* target, const RECT* clip, IGBg* picture) {
    RECT r;
    if (!from_.Get() || !mask_.Get() || !Area(clip, {target, from_.Get(), picture}, &r)) return;
    const SIZE ms = *mask_->GetSize();
    // The mask may be smaller than the pictures, so the blend is cut to the mask and every lookup
    // stays inside it.
    r.right = std::min<int32_t>(r.right, ms.cx);
    r.bottom = std::min<int32_t>(r.bottom, ms.cy);
    if (r.left >= r.right || r.top >= r.bottom) return;
    const uint8_t* mask = mask_->GetBits();
    const size_t pitch = size_t(mask_->GetPitch());
    const int16_t* ramp = ramp_.data();
    BlendArea(target, from_.Get(), picture, r,
              [=](int x, int y) { return int(ramp[mask[size_t(y) * pitch + size_t(x)]]); });
}
