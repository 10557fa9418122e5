/*
 * Builds the portable pixel-blend rows for blend types 0..15 and installs them, or the MMX-form
 * rows, into a RasterRoutineTable. Each type has up to four row slots: plain, hold, opacity and
 * both. The Row and RowOpacity templates apply one pixel function in place over count pixels. Most
 * pixel functions here are built from small byte operations through Colour, which applies an
 * operation to the three colour channels under a chosen alpha, and AllFour, which applies it to
 * all four bytes; the other types use pixel functions from raster_px. Install copies only non-null
 * slots, so the portable fill has to run before the MMX selection if slots the MMX grid lacks are
 * to stay portable.
 */
#include "engine/raster/blend_basic.h"

#include "engine/raster/blend_pixel.h"
#include "engine/raster/pixel_rows.h"
#include "engine/raster/raster_lookup.h"
#include "engine/raster/raster_table.h"

using namespace raster_px;

namespace {

// f(d.c, s.c) on the three colour channels, with the alpha byte given.
template <class F>
inline uint32_t Colour(uint32_t d, uint32_t s, uint32_t alpha, F f) {
    // Only the colour channels go through f; the alpha byte is whatever the caller passes, so a
    // type's plain and hold forms differ only in that argument.
    return Pack(alpha, f(Ch(d, 16), Ch(s, 16)), f(Ch(d, 8), Ch(s, 8)), f(Ch(d, 0), Ch(s, 0)));
}
// f on all four bytes.
template <class F>
inline uint32_t AllFour(uint32_t d, uint32_t s, F f) {
    return Pack(f(A(d), A(s)), f(Ch(d, 16), Ch(s, 16)), f(Ch(d, 8), Ch(s, 8)), f(Ch(d, 0), Ch(s, 0)));
}

// The sum runs 0..510 before Sat bounds it.
inline uint32_t AddSat(uint32_t d, uint32_t s) { return Sat(d + s); }
// Linear burn: d + s - 255 floored at 0, so 200 and 100 give 45, while 100 and 100 give 0.
inline uint32_t Burn(uint32_t d, uint32_t s) { return d + s > 255 ? d + s - 255 : 0; }
inline uint32_t Min(uint32_t d, uint32_t s) { return d < s ? d : s; }
inline uint32_t Max(uint32_t d, uint32_t s) { return d > s ? d : s; }
// The shift by 8 divides by 256, so 255 times 255 gives 254.
inline uint32_t Multiply(uint32_t d, uint32_t s) { return (d * s) >> 8; }
inline uint32_t Dodge(uint32_t d, uint32_t s) { return Sat((d * ReciprocalTable[255 - s]) >> 8); }
// Because of the shift by 8, 0 screened with 0 gives 255 - 254 = 1.
inline uint32_t Screen(uint32_t d, uint32_t s) { return 255 - (((255 - d) * (255 - s)) >> 8); }
// The source faded toward white, or toward black, by the opacity.
inline uint32_t TowardWhite(uint32_t s, uint32_t o) { return 255 - (((255 - s) * o) >> 8); }
// At o = 255 a byte of 200 becomes 199, and at o = 0 it becomes 0.
inline uint32_t TowardBlack(uint32_t s, uint32_t o) { return (s * o) >> 8; }

// Pixel functions, one per (type, variant); Hold keeps the destination alpha.
template <bool Hold>
inline uint32_t KeptOr(uint32_t d, uint32_t other) {
    // The non-hold forms use a fixed alpha instead: 0 for multiply, dodge, and darken or lighten
    // at an opacity, and 255 for screen.
    return Hold ? A(d) : other;
}

uint32_t Add4(uint32_t d, uint32_t s) { return AllFour(d, s, AddSat); }
uint32_t AddHold(uint32_t d, uint32_t s) { return Colour(d, s, A(d), AddSat); }
uint32_t AddOpacity(uint32_t d, uint32_t s, uint32_t o) {
    // This routine keeps the destination alpha itself, so the same routine fills both the opacity
    // slot and the both slot.
    return Colour(d, s, A(d), [o](uint32_t dc, uint32_t sc) { return Sat(dc + TowardBlack(sc, o)); });
}
uint32_t Burn4(uint32_t d, uint32_t s) { return AllFour(d, s, Burn); }
uint32_t BurnHold(uint32_t d, uint32_t s) { return Colour(d, s, A(d), Burn); }
uint32_t BurnOpacity(uint32_t d, uint32_t s, uint32_t o) {
    return Colour(d, s, A(d), [o](uint32_t dc, uint32_t sc) { return Burn(dc, TowardWhite(sc, o)); });
}
template <bool Hold>
uint32_t MultiplyPx(uint32_t d, uint32_t s) {
    return Colour(d, s, KeptOr<Hold>(d, 0), Multiply);
}
template <bool Hold>
uint32_t MultiplyOpacity(uint32_t d, uint32_t s, uint32_t o) {
    return Colour(d, s, KeptOr<Hold>(d, 0), [o](uint32_t dc, uint32_t sc) { return Multiply(dc, TowardWhite(sc, o)); });
}
template <bool Hold>
uint32_t DodgePx(uint32_t d, uint32_t s) {
    return Colour(d, s, KeptOr<Hold>(d, 0), Dodge);
}
template <bool Hold>
uint32_t DodgeOpacity(uint32_t d, uint32_t s, uint32_t o) {
    return Colour(d, s, KeptOr<Hold>(d, 0), [o](uint32_t dc, uint32_t sc) { return Dodge(dc, TowardBlack(sc, o)); });
}
template <uint32_t (*Pick)(uint32_t, uint32_t)>
uint32_t Pick4(uint32_t d, uint32_t s) {
    return AllFour(d, s, Pick);
}
template <uint32_t (*Pick)(uint32_t, uint32_t)>
uint32_t PickHold(uint32_t d, uint32_t s) {
    return Colour(d, s, A(d), Pick);
}
template <uint32_t (*Pick)(uint32_t, uint32_t), bool Hold>
uint32_t PickOpacity(uint32_t d, uint32_t s, uint32_t o) {
    // The picked value is mixed into the destination by o through Mix, rather than the source
    // being faded first.
    return Colour(d, s, KeptOr<Hold>(d, 0), [o](uint32_t dc, uint32_t sc) { return Mix(dc, Pick(dc, sc), o); });
}
template <bool Hold>
uint32_t ScreenPx(uint32_t d, uint32_t s) {
    return Colour(d, s, KeptOr<Hold>(d, 255), Screen);
}
template <bool Hold>
uint32_t ScreenOpacity(uint32_t d, uint32_t s, uint32_t o) {
    return Colour(d, s, KeptOr<Hold>(d, 255), [o](uint32_t dc, uint32_t sc) { return Screen(dc, TowardBlack(sc, o)); });
}
uint32_t PremulOpacity(uint32_t d, uint32_t s, uint32_t o) {
    // Adapts the unsigned opacity of the row template to the signed parameter of
    // BlendPixelPremulOpacity.
    return BlendPixelPremulOpacity(d, s, static_cast<int32_t>(o));
}

template <uint32_t (*Px)(uint32_t, uint32_t)>
void Row(uint32_t* dst, const uint32_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = Px(dst[i], src[i]);
}
template <uint32_t (*Px)(uint32_t, uint32_t, uint32_t)>
void RowOpacity(uint32_t* dst, const uint32_t* src, int32_t count, int32_t opacity) {
    // The opacity is converted once and passed unchanged to every pixel; this row does no
    // clamping.
    const uint32_t o = static_cast<uint32_t>(opacity);
    for (int32_t i = 0; i < count; ++i) dst[i] = Px(dst[i], src[i], o);
}

}  // namespace

uint32_t BlendPixelCoverageUnion(uint32_t d, uint32_t a, uint32_t k, uint32_t c) {
    // Colour c is laid over d with weight k, and the result alpha is the Union of the destination
    // alpha and a.
    return OverColour(d, c, k, Union(A(d), a));
}

BasicBlendRows PortableBasicBlendRows(int type) {
    // Each case lists plain, hold, opacity, both in BasicBlendRows order. Type 13 and any number
    // outside 0..15 fall to the default, with all four slots null.
    switch (type) {
    case BLEND_COPY: return {nullptr, nullptr, RowOpacity<Type0Opacity>, RowOpacity<Type0Both>};
    case BLEND_COPY_OPAQUE: return {CopyRowOpaque, nullptr, RowOpacity<Type1Opacity>, nullptr};
    case BLEND_ALPHA:
        return {Row<Type2Plain>, Row<Type2Hold>, RowOpacity<Type2Opacity>, RowOpacity<Type2Both>};
    case BLEND_ALPHA_COMPOSITE: return {Row<Type3Plain>, nullptr, RowOpacity<Type3Opacity>, nullptr};
    case BLEND_ADD: return {Row<Add4>, Row<AddHold>, RowOpacity<AddOpacity>, RowOpacity<AddOpacity>};
    case BLEND_LINEAR_BURN: return {Row<Burn4>, Row<BurnHold>, RowOpacity<BurnOpacity>, RowOpacity<BurnOpacity>};
    case BLEND_MULTIPLY:
        return {Row<MultiplyPx<false>>, Row<MultiplyPx<true>>, RowOpacity<MultiplyOpacity<false>>,
                RowOpacity<MultiplyOpacity<true>>};
    case BLEND_COLOR_DODGE:
        return {Row<DodgePx<false>>, Row<DodgePx<true>>, RowOpacity<DodgeOpacity<false>>,
                RowOpacity<DodgeOpacity<true>>};
    case BLEND_DARKEN:
        return {Row<Pick4<Min>>, Row<PickHold<Min>>, RowOpacity<PickOpacity<Min, false>>,
                RowOpacity<PickOpacity<Min, true>>};
    case BLEND_LIGHTEN:
        return {Row<Pick4<Max>>, Row<PickHold<Max>>, RowOpacity<PickOpacity<Max, false>>,
                RowOpacity<PickOpacity<Max, true>>};
    case BLEND_SCREEN:
        return {Row<ScreenPx<false>>, Row<ScreenPx<true>>, RowOpacity<ScreenOpacity<false>>,
                RowOpacity<ScreenOpacity<true>>};
    case BLEND_PREMUL:
        return {Row<Type11Plain>, Row<raster_px::BlendPixelPremulHold>, RowOpacity<PremulOpacity>,
                RowOpacity<Type11Both>};
    case BLEND_PREMUL_COMPOSITE:
        return {Row<raster_px::BlendPixelPremulUnion>, nullptr, RowOpacity<Type12Opacity>, nullptr};
    case BLEND_ALPHA_OVER_PREMUL:
        return {Row<Type14Plain>, nullptr, RowOpacity<raster_px::BlendPixelAlphaUnionOpacity>, nullptr};
    case BLEND_PREMUL_OPAQUE: return {nullptr, nullptr, RowOpacity<Type15Opacity>, nullptr};
    default: return {};
    }
}

namespace {

void Install(RasterRoutineTable& t, int type, const BasicBlendRows& rows) {
    // A null slot leaves whatever the table already stores in that position.
    if (rows.plain) t.blendPlain[type] = rows.plain;
    if (rows.hold) t.blendHold[type] = rows.hold;
    if (rows.opacity) t.blendOpacity[type] = rows.opacity;
    if (rows.both) t.blendBoth[type] = rows.both;
}

}  // namespace

void FillPortableBasicBlendRows(RasterRoutineTable& t) {
    // type indexes the four slot arrays directly, so each array must have at least 16 entries.
    for (int type = 0; type < 16; ++type) Install(t, type, PortableBasicBlendRows(type));
}

void SelectMmxBasicBlendRows(RasterRoutineTable& t, bool secondForms) {
    // secondForms picks the prefetching forms; both forms are expected to give the same results.
    for (int type = 0; type < 16; ++type)
        Install(t, type, MmxBasicBlendRows(type, secondForms ? BasicBlendForm::MmxSecond : BasicBlendForm::Mmx));
}
