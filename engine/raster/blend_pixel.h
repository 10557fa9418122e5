// Per-pixel arithmetic shared by the row routines: the mixing and union
// operations and the pixel functions of the basic blend types that the scaled
// rows apply to their samples.
#pragma once

#include <cstdint>

#include "engine/raster/raster_lookup.h"

namespace raster_px {

inline uint32_t A(uint32_t p) { return p >> 24; }
inline uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 255u; }
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
inline uint32_t Sat(uint32_t v) { return v > 255 ? 255 : v; }

// x + floor((y - x) * w / 256); w may be 0..256.
inline uint32_t Mix(uint32_t x, uint32_t y, uint32_t w) { return (x * (256 - w) + y * w) >> 8; }

// Alpha of a layer a over da; 256 folds to 255.
inline uint32_t Union(uint32_t da, uint32_t a) {
    uint32_t t = da + a - ((a * da) >> 8);
    return t - (t >> 8);
}

// Colour channels mixed toward s by w, with the alpha byte given.
inline uint32_t MixColour(uint32_t d, uint32_t s, uint32_t w, uint32_t alpha) {
    return Pack(alpha, Mix(Ch(d, 16), Ch(s, 16), w), Mix(Ch(d, 8), Ch(s, 8), w), Mix(Ch(d, 0), Ch(s, 0), w));
}
// All four channels mixed.
inline uint32_t MixArgb(uint32_t d, uint32_t s, uint32_t w) {
    return Pack(Mix(A(d), A(s), w), Mix(Ch(d, 16), Ch(s, 16), w), Mix(Ch(d, 8), Ch(s, 8), w),
                Mix(Ch(d, 0), Ch(s, 0), w));
}
// sat(s.c + ((d.c * k) >> 8)) on the colour channels.
inline uint32_t OverColour(uint32_t d, uint32_t s, uint32_t k, uint32_t alpha) {
    return Pack(alpha, Sat(Ch(s, 16) + ((Ch(d, 16) * k) >> 8)), Sat(Ch(s, 8) + ((Ch(d, 8) * k) >> 8)),
                Sat(Ch(s, 0) + ((Ch(d, 0) * k) >> 8)));
}
// Every channel scaled by o / 256.
inline uint32_t ScaleArgb(uint32_t s, uint32_t o) {
    return Pack((A(s) * o) >> 8, (Ch(s, 16) * o) >> 8, (Ch(s, 8) * o) >> 8, (Ch(s, 0) * o) >> 8);
}

inline uint32_t Type0Hold(uint32_t d, uint32_t s) { return (s & 0x00FFFFFFu) | (d & 0xFF000000u); }
inline uint32_t Type0Opacity(uint32_t d, uint32_t s, uint32_t o) { return MixColour(d, s, o, 0); }
inline uint32_t Type0Both(uint32_t d, uint32_t s, uint32_t o) { return MixColour(d, s, o, A(d)); }
inline uint32_t Type1Plain(uint32_t s) { return s | 0xFF000000u; }
inline uint32_t Type1Opacity(uint32_t d, uint32_t s, uint32_t o) {
    return MixColour(d, s, CompositeShareTable[o][A(d)], CompositeAlphaTable[o][A(d)]);
}
inline uint32_t Type2Plain(uint32_t d, uint32_t s) { return MixColour(d, s, A(s), 0); }
inline uint32_t Type2Hold(uint32_t d, uint32_t s) { return MixColour(d, s, A(s), A(d)); }
inline uint32_t Type2Opacity(uint32_t d, uint32_t s, uint32_t o) { return MixColour(d, s, (A(s) * o) >> 8, 0); }
inline uint32_t Type2Both(uint32_t d, uint32_t s, uint32_t o) { return MixColour(d, s, (A(s) * o) >> 8, A(d)); }
inline uint32_t Type3Alpha(uint32_t d, uint32_t s, uint32_t sa) {
    return MixColour(d, s, CompositeShareTable[sa][A(d)], CompositeAlphaTable[sa][A(d)]);
}
inline uint32_t Type3Plain(uint32_t d, uint32_t s) { return Type3Alpha(d, s, A(s)); }
inline uint32_t Type3Opacity(uint32_t d, uint32_t s, uint32_t o) { return Type3Alpha(d, s, (A(s) * o) >> 8); }
inline uint32_t Type11Plain(uint32_t d, uint32_t s) { return OverColour(d, s, 255 - A(s), A(s)); }
inline uint32_t BlendPixelPremulHold(uint32_t d, uint32_t s) { return OverColour(d, s, 255 - A(s), A(d)); }
inline uint32_t Type11Both(uint32_t d, uint32_t s, uint32_t o) {
    uint32_t sp = ScaleArgb(s, o);
    return OverColour(d, sp, 255 - A(sp), A(d));
}
inline uint32_t BlendPixelPremulUnion(uint32_t d, uint32_t s) {
    return OverColour(d, s, 255 - A(s), Union(A(d), A(s)));
}
inline uint32_t Type12Opacity(uint32_t d, uint32_t s, uint32_t o) { return BlendPixelPremulUnion(d, ScaleArgb(s, o)); }
inline uint32_t Type14Alpha(uint32_t d, uint32_t s, uint32_t a) {
    uint32_t p = Pack(0, (Ch(s, 16) * a) >> 8, (Ch(s, 8) * a) >> 8, (Ch(s, 0) * a) >> 8);
    return OverColour(d, p, 255 - a, Union(A(d), a));
}
inline uint32_t Type14Plain(uint32_t d, uint32_t s) { return Type14Alpha(d, s, A(s)); }
inline uint32_t BlendPixelAlphaUnionOpacity(uint32_t d, uint32_t s, uint32_t o) {
    return Type14Alpha(d, s, (A(s) * o) >> 8);
}
inline uint32_t Type15Opacity(uint32_t d, uint32_t s, uint32_t o) { return OverColour(d, s, 255 - o, Union(A(d), o)); }

}  // namespace raster_px

// Blend type 11 at an opacity: source scaled by o / 256 in every channel, then
// laid over the destination; the destination alpha does not enter.
uint32_t BlendPixelPremulOpacity(uint32_t d, uint32_t s, int32_t o);
uint32_t BlendPixelPremulHold(uint32_t d, uint32_t s);
uint32_t BlendPixelPremulUnion(uint32_t d, uint32_t s);
uint32_t BlendPixelAlphaUnionOpacity(uint32_t d, uint32_t s, int32_t o);
// Premultiplied colour c (alpha byte ignored) at coverage a over d; callers pass k = 255 - a.
uint32_t BlendPixelCoverageUnion(uint32_t d, uint32_t a, uint32_t k, uint32_t c);

// The pixel functions the scaled rows' tables share: the sample as it is, made opaque, or
// premultiplied over at an opacity; and premultiplied over in the MMX form's arithmetic,
// on all four channels: sat(s + d - floor(d * sA / 256)).
namespace raster_px {

inline uint32_t SampleCopy(uint32_t, uint32_t s) { return s; }
inline uint32_t SampleOpaque(uint32_t, uint32_t s) { return Type1Plain(s); }
inline uint32_t SamplePremulOpacity(uint32_t d, uint32_t s, uint32_t o) {
    return BlendPixelPremulOpacity(d, s, static_cast<int32_t>(o));
}
inline uint32_t SamplePremulMmx(uint32_t d, uint32_t s) {
    uint32_t sa = A(s), out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        uint32_t dc = Ch(d, sh);
        out |= Sat(Ch(s, sh) + dc - ((dc * sa) >> 8)) << sh;
    }
    return out;
}

// A weight of 0..255 stretched to 0..256, so that the largest reaches the far pixel.
inline uint32_t Widen(uint32_t w) { return w + (w >> 7); }
// The bilinear sample between top[0], top[1] and the bottom pair: across by fx, then
// down by fy (weights 0..256).
inline uint32_t BilinearSample(const uint32_t* top, const uint32_t* bottom, uint32_t fx, uint32_t fy) {
    return MixArgb(MixArgb(top[0], top[1], fx), MixArgb(bottom[0], bottom[1], fx), fy);
}

}  // namespace raster_px

// The nearest-sample rows that the stretch and the affine tables both have: each entry's
// name after the table's prefix, with the pixel function it applies to every sample.
// PLAIN(name, pixel) lists the plain and hold entries, OPACITY(name, pixel) the opacity
// and both entries.
#define RASTER_NEAREST_PIXEL_ROWS(PLAIN, OPACITY)             \
    PLAIN(Type0Plain, raster_px::SampleCopy)                  \
    PLAIN(Type0Hold, raster_px::Type0Hold)                    \
    OPACITY(Type0Opacity, raster_px::Type0Opacity)            \
    OPACITY(Type0Both, raster_px::Type0Both)                  \
    PLAIN(Type1Plain, raster_px::SampleOpaque)                \
    OPACITY(Type1Opacity, raster_px::Type1Opacity)            \
    PLAIN(Type2Plain, raster_px::Type2Plain)                  \
    PLAIN(Type2Hold, raster_px::Type2Hold)                    \
    OPACITY(Type2Opacity, raster_px::Type2Opacity)            \
    OPACITY(Type2Both, raster_px::Type2Both)                  \
    PLAIN(Type3Plain, raster_px::Type3Plain)                  \
    OPACITY(Type3Opacity, raster_px::Type3Opacity)            \
    PLAIN(Type11Plain, raster_px::Type11Plain)                \
    PLAIN(Type11Hold, raster_px::BlendPixelPremulHold)        \
    OPACITY(Type11Opacity, raster_px::SamplePremulOpacity)    \
    OPACITY(Type11Both, raster_px::Type11Both)                \
    PLAIN(Type12Plain, raster_px::BlendPixelPremulUnion)      \
    OPACITY(Type12Opacity, raster_px::Type12Opacity)          \
    PLAIN(Type14Plain, raster_px::Type14Plain)                \
    OPACITY(Type14Opacity, raster_px::BlendPixelAlphaUnionOpacity) \
    OPACITY(Type15Opacity, raster_px::Type15Opacity)
