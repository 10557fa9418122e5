/*
 * Portable row routines on 32-bit pixels whose top byte is alpha and whose lower three bytes are
 * the channels at shifts 16, 8 and 0. They cover copies, two-row mixes, constant-colour blends,
 * fills, premultiply and unpremultiply, tone curves, format conversions to packed words and to
 * bytes, greyscale, 2x up-sampling and averaging. The row routines walk their count in one pass
 * and keep no state between calls. The weighted forms read share, reciprocal and unpremultiply
 * values from the raster_lookup tables, which must already be built. raster_table installs each
 * routine here as an entry of the routine table.
 */
#include "engine/raster/pixel_rows.h"

#include <cmath>
#include <cstring>

#include "engine/raster/blend_pixel.h"
#include "engine/raster/raster_lookup.h"

using namespace raster_px;

// Source and destination must not overlap, as memcpy requires. The byte length count * 4 is formed
// in size_t, so a large count cannot overflow int32_t.
void CopyRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count) * 4);
}

// Forces the alpha byte to 255 and copies the channels unchanged. dst may be the very same row as
// src, since each pixel is read before its own write.
void CopyRowOpaque(uint32_t* dst, const uint32_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = src[i] | 0xFF000000u;
}

// Walk backwards when the destination lies after the source, so a row copied
// onto itself reads every pixel before overwriting it.
template <uint32_t KeepMask>
static void CopyRowMasked(uint32_t* dst, const uint32_t* src, int32_t count) {
    if (count <= 0) return;
    if (dst > src) {
        // KeepMask bits come from the old destination pixel and the rest from the source. For
        // example, with 0xFF000000 a destination 0x80112233 and a source 0xFFAABBCC give
        // 0x80AABBCC.
        for (int32_t i = count - 1; i >= 0; --i) dst[i] = (dst[i] & KeepMask) | (src[i] & ~KeepMask);
    } else {
        for (int32_t i = 0; i < count; ++i) dst[i] = (dst[i] & KeepMask) | (src[i] & ~KeepMask);
    }
}

void CopyRowKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count) {
    // Keeps each destination alpha and takes the three channels from the source.
    CopyRowMasked<0xFF000000u>(dst, src, count);
}
void CopyRowAlphaOnly(uint32_t* dst, const uint32_t* src, int32_t count) {
    // Keeps each destination's channels and takes only the source's alpha byte.
    CopyRowMasked<0x00FFFFFFu>(dst, src, count);
}

void MixRowsARGB(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w) {
    // Pixel i of dst depends only on pixel i of a and b, so dst may be the same row as either
    // source. The weight goes to MixArgb as given.
    for (int32_t i = 0; i < count; ++i) dst[i] = MixArgb(a[i], b[i], static_cast<uint32_t>(w));
}

void MixRowsRGB(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w) {
    // Same per-pixel weighting, but through MixColour, with 0 in the argument where
    // MixRowsComposite passes its mixed alpha.
    for (int32_t i = 0; i < count; ++i) dst[i] = MixColour(a[i], b[i], static_cast<uint32_t>(w), 0);
}

void MixRowsComposite(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w) {
    // Stretches 0..255 onto 0..256 by skipping 128, so the top weight is a full 256. For example,
    // w = 255 becomes 256, w = 128 becomes 129, and w = 0 stays 0.
    uint32_t wp = static_cast<uint32_t>(w > 127 ? w + 1 : w);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t pa = a[i], pb = b[i];
        // The result alpha is the plain weighted mix of the two alphas. The colour share is taken
        // from the table instead.
        uint32_t alpha = Mix(A(pa), A(pb), wp);
        // The indexes are b's alpha scaled by wp and a's alpha scaled by 256 - wp, both at most
        // 255 because wp never exceeds 256. With w = 255, wp = 256 makes the second index 0 and
        // the table gives 255. With w = 0 the first index is 0 and the table gives 0, or 255 when
        // a's alpha is also 0.
        uint32_t share = CompositeShareTable[(A(pb) * wp) >> 8][(A(pa) * (256 - wp)) >> 8];
        dst[i] = MixColour(pa, pb, share, alpha);
    }
}

void FlattenOverColorRow(uint32_t* row, uint32_t k, int32_t count) {
    // Each pixel's own alpha is the share passed to MixColour with k and the pixel. 255 takes the
    // place of the alpha that the composite rows compute.
    for (int32_t i = 0; i < count; ++i) row[i] = MixColour(k, row[i], A(row[i]), 255);
}

void BlendColorPremulRow(uint32_t* row, int32_t count, uint32_t k, int32_t o) {
    uint32_t uo = static_cast<uint32_t>(o);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t p = row[i];
        // Each term is truncated on its own before the sum. For example, o = 128, a k channel of
        // 200 and a pixel channel of 100 give 100 + 49 = 149.
        auto c = [&](int sh) { return Sat(((Ch(k, sh) * uo) >> 8) + ((Ch(p, sh) * (255 - uo)) >> 8)); };
        // Alpha comes from Union of the pixel's alpha and o. The colour terms do not read the
        // pixel's alpha.
        row[i] = Pack(Union(A(p), uo), c(16), c(8), c(0));
    }
}

void MixColorRow(uint32_t* row, int32_t count, uint32_t k, int32_t o) {
    uint32_t uo = static_cast<uint32_t>(o);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t p = row[i];
        // One shift after the sum, so full weight falls just short of k: o = 255 and a k channel
        // of 255 give 255 * 255 >> 8 = 254. The pixel keeps its alpha.
        auto c = [&](int sh) { return (Ch(k, sh) * uo + Ch(p, sh) * (255 - uo)) >> 8; };
        row[i] = Pack(A(p), c(16), c(8), c(0));
    }
}

void CompositeColorRow(uint32_t* row, int32_t count, uint32_t k, int32_t a) {
    uint32_t ua = static_cast<uint32_t>(a);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t p = row[i];
        // This is the union of the two coverages. For example, pixel alpha 128 and a = 128 give
        // 255 - (127 * 127 >> 8) = 255 - 63 = 192.
        uint32_t alpha = 255 - (((255 - A(p)) * (255 - ua)) >> 8);
        // The constant colour is the source alpha and the pixel the destination in
        // CompositeShareTable. By its build, that table is 255 wherever the pixel alpha is 0.
        row[i] = MixColour(p, k, CompositeShareTable[ua][A(p)], alpha);
    }
}

void FillRow(uint32_t* row, int32_t count, uint32_t v) {
    for (int32_t i = 0; i < count; ++i) row[i] = v;
}
void FillColorKeepAlphaRow(uint32_t* row, int32_t count, uint32_t k) {
    // The alpha byte stays, and k's own alpha byte is dropped.
    for (int32_t i = 0; i < count; ++i) row[i] = (row[i] & 0xFF000000u) | (k & 0x00FFFFFFu);
}
void FillAlphaRow(uint32_t* row, int32_t count, uint32_t a) {
    // Only the low eight bits of a survive the shift into the top byte, and the channels stay.
    for (int32_t i = 0; i < count; ++i) row[i] = (row[i] & 0x00FFFFFFu) | (a << 24);
}

void PremultiplyRow(uint32_t* row, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t p = row[i], a = A(p);
        // Each channel is scaled by alpha and truncated. For example, alpha 128 and a channel of
        // 200 give 100, and alpha 255 turns 255 into 254.
        row[i] = Pack(a, (Ch(p, 16) * a) >> 8, (Ch(p, 8) * a) >> 8, (Ch(p, 0) * a) >> 8);
    }
}

static uint32_t Unpremultiply(uint32_t p) {
    // Row a of the table holds 255 * c / a capped at 255, and row 0 is all zero. For example,
    // alpha 128 and a channel of 100 give 199.
    const uint8_t* t = UnpremultiplyTable[A(p)];
    return Pack(A(p), t[Ch(p, 16)], t[Ch(p, 8)], t[Ch(p, 0)]);
}
void UnpremultiplyRow(uint32_t* row, int32_t count) {
    for (int32_t i = 0; i < count; ++i) row[i] = Unpremultiply(row[i]);
}
void UnpremultiplyCopyRow(uint32_t* dst, const uint32_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = Unpremultiply(src[i]);
}

static uint32_t ApplyCurves(uint32_t p, const uint8_t* curves) {
    // The curves are three 256-byte tables (red at 512, green at 256, blue at 0), each indexed by
    // the channel's own value. Alpha passes through.
    return Pack(A(p), curves[512 + Ch(p, 16)], curves[256 + Ch(p, 8)], curves[Ch(p, 0)]);
}
void ApplyCurveRow(uint32_t* row, int32_t count, const uint8_t* curves) {
    // Pixels with alpha 0 are left exactly as they are.
    for (int32_t i = 0; i < count; ++i)
        if (A(row[i]) != 0) row[i] = ApplyCurves(row[i], curves);
}

void ApplyCurvePremulRow(uint32_t* row, int32_t count, const uint8_t* curves) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t p = row[i];
        // Only an all-zero word is skipped. Any other pixel, even one with alpha 0, goes through
        // the steps below.
        if (p == 0) continue;
        uint32_t a = A(p);
        // An opaque pixel is already unpremultiplied, so the curves apply directly.
        if (a == 255) {
            row[i] = ApplyCurves(p, curves);
            continue;
        }
        // f widens the alpha for the re-premultiply (f * t) >> 8: 128 becomes 129, while 127 stays
        // 127.
        uint32_t f = a + (a >> 7);
        // recip is 65536 / a capped at 32767, so v * recip >> 8 is about v * 256 / a, the
        // unpremultiplied channel. It is capped at 255 before the lookup.
        uint32_t recip = ReciprocalTable16[a];
        auto c = [&](int sh, const uint8_t* t) {
            uint32_t v = Ch(p, sh);
            // A channel above its alpha keeps its excess and adds the curve's top value,
            // re-premultiplied. At alpha 0, f is 0, so a nonzero channel passes unchanged and a
            // zero channel stays zero.
            if (v > a) return (v - a) + ((f * t[255]) >> 8);
            uint32_t q = (v * recip) >> 8;
            // Example: a = 128 gives f = 129 and recip = 512. Then v = 64 gives q = 128, and an
            // identity curve returns 129 * 128 >> 8 = 64.
            return (f * t[q > 255 ? 255 : q]) >> 8;
        };
        // A channel brighter than its alpha can pass 255: saturate rather than wrap.
        row[i] = Pack(a, Sat(c(16, curves + 512)), Sat(c(8, curves + 256)), Sat(c(0, curves)));
    }
}

void BuildToneCurveTable(uint8_t* curves, const ToneCurveParams* params) {
    // Each colour's triple fills its 256 bytes at the offset that ApplyCurves reads it from.
    const ToneCurveParams::Triple* triples[3] = {&params->red, &params->green, &params->blue};
    const int offsets[3] = {512, 256, 0};
    for (int n = 0; n < 3; ++n) {
        const auto& t = *triples[n];
        double inv = 1.0 / static_cast<double>(t.gamma);
        for (int k = 0; k < 256; ++k) {
            double x = k / 255.0;
            double v = std::pow(x, inv);
            // Computes trunc(low + 0.5 + (high - low) * (k / 255)^(1 / gamma)), which is later
            // clamped to 0..255. For example, gamma 2, low 0 and high 255 take k = 64 to
            // trunc(127.75 + 0.5) = 128.
            double value = std::trunc((v * (t.high - t.low) + 0.5) + t.low);
            if (!(value >= 0.0)) value = 0.0;  // also catches NaN from a zero gamma
            if (value > 255.0) value = 255.0;
            curves[offsets[n] + k] = static_cast<uint8_t>(value);
        }
    }
}

// Widens 5 bits to 8 by repeating the top bits in the low ones. So 31 becomes 255, 16 becomes 132,
// and 0 stays 0.
static uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

void Rgb555ToArgbRow(uint32_t* dst, const uint16_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t v = src[i];
        // Bits 10-14 go to shift 16, bits 5-9 to shift 8 and bits 0-4 to shift 0. Bit 15 is
        // ignored and alpha is set to 255.
        dst[i] = Pack(255, Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31));
    }
}
void Rgb24ToArgbRow(uint32_t* dst, const uint8_t* src, int32_t count) {
    // The three source bytes fill the channels low first: byte 0 goes to shift 0 and byte 2 to
    // shift 16.
    for (int32_t i = 0; i < count; ++i) dst[i] = Pack(255, src[3 * i + 2], src[3 * i + 1], src[3 * i]);
}
void GreyToArgbRow(uint32_t* dst, const uint8_t* src, int32_t count) {
    // Multiplying by 0x010101 repeats the byte in all three channels without carries, since the
    // product is at most 0xFFFFFF. Adding the alpha gives 255.
    for (int32_t i = 0; i < count; ++i) dst[i] = 0xFF000000u + src[i] * 0x010101u;
}

// Bits are read most significant first. For example, pixel 0 is bit 7 of byte 0, and pixel 9 is
// bit 6 of byte 1.
static uint32_t Bit(const uint8_t* bits, int32_t i) { return (bits[i >> 3] >> (7 - (i & 7))) & 1u; }
static uint32_t Nibble(const uint8_t* nibbles, int32_t i) {
    // Even pixels take the high nibble of byte i / 2, and odd pixels take the low one.
    return (i & 1) ? nibbles[i >> 1] & 15u : nibbles[i >> 1] >> 4;
}

void Expand1bppRow(uint32_t* dst, const uint8_t* bits, int32_t count, const uint32_t* palette) {
    // Indexes are not range-checked, so the palette must hold 2 entries here, 16 for the 4-bit row
    // and 256 for the 8-bit row.
    for (int32_t i = 0; i < count; ++i) dst[i] = palette[Bit(bits, i)];
}
void Expand4bppRow(uint32_t* dst, const uint8_t* nibbles, int32_t count, const uint32_t* palette) {
    for (int32_t i = 0; i < count; ++i) dst[i] = palette[Nibble(nibbles, i)];
}
void Expand8bppRow(uint32_t* dst, const uint8_t* bytes, int32_t count, const uint32_t* palette) {
    for (int32_t i = 0; i < count; ++i) dst[i] = palette[bytes[i]];
}
void SetAlphaFromBytesRow(uint32_t* dst, const uint8_t* alpha, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = (dst[i] & 0x00FFFFFFu) | (uint32_t{alpha[i]} << 24);
}

void Rgb555ToGreyRow(uint8_t* dst, const uint16_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t v = src[i];
        // The weights 187 (bits 5-9), 56 (bits 10-14) and 21 (bits 0-4) sum to 264. The shift by 5
        // takes an all-31 pixel to 264 * 31 >> 5 = 255, so the result fits a byte.
        dst[i] = static_cast<uint8_t>((187 * ((v >> 5) & 31) + 56 * ((v >> 10) & 31) + 21 * (v & 31)) >> 5);
    }
}
void Rgb24ToGreyRow(uint8_t* dst, const uint8_t* src, int32_t count) {
    // The weights 19, 183 and 54 for bytes 0, 1 and 2 sum to 256, so three 255s give exactly 255.
    for (int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<uint8_t>((19 * src[3 * i] + 183 * src[3 * i + 1] + 54 * src[3 * i + 2]) >> 8);
}
// Uses the same weights as the 24-bit row, with the channel at shift 0 taking the place of byte 0.
static uint32_t Grey(uint32_t p) { return (19 * Ch(p, 0) + 183 * Ch(p, 8) + 54 * Ch(p, 16)) >> 8; }
void ArgbToGreyRow(uint8_t* dst, const uint32_t* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(Grey(src[i]));
}
// Keeps only the low byte of the palette word, which is the channel at shift 0.
static uint8_t FirstByte(const uint32_t* palette, uint32_t n) { return static_cast<uint8_t>(palette[n] & 255); }
void Expand1bppToByteRow(uint8_t* dst, const uint8_t* bits, int32_t count, const uint32_t* palette) {
    for (int32_t i = 0; i < count; ++i) dst[i] = FirstByte(palette, Bit(bits, i));
}
void Unpack1bppRow(uint8_t* dst, const uint8_t* bits, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(Bit(bits, i));
}
void Expand4bppToByteRow(uint8_t* dst, const uint8_t* nibbles, int32_t count, const uint32_t* palette) {
    for (int32_t i = 0; i < count; ++i) dst[i] = FirstByte(palette, Nibble(nibbles, i));
}
void Unpack4bppRow(uint8_t* dst, const uint8_t* nibbles, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(Nibble(nibbles, i));
}
void Expand8bppToByteRow(uint8_t* dst, const uint8_t* bytes, int32_t count, const uint32_t* palette) {
    for (int32_t i = 0; i < count; ++i) dst[i] = FirstByte(palette, bytes[i]);
}

void GreyscaleRow(uint32_t* row, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t g = Grey(row[i]);
        // Alpha stays, and all three channels become the grey value.
        row[i] = Pack(A(row[i]), g, g, g);
    }
}

template <int Dir>
static void Upsample2x(uint32_t* dst, int32_t count, const uint32_t* src) {
    if (count <= 0) return;
    // Each pair emits a source sample and its average with the next one, and rows shorter than 3
    // get no pairs. For example, count 5 gives pairs 2 and the output s0, avg(s0,s1), s1,
    // avg(s1,s2), s2.
    int32_t pairs = count >= 3 ? (count - 1) / 2 : 0;
    for (int32_t i = 0; i < pairs; ++i) {
        // With Dir = -1 the source is walked leftwards, so src must point at its rightmost pixel
        // and reads go to src[0], src[-1], and so on.
        dst[2 * i] = src[Dir * i];
        dst[2 * i + 1] = AverageBytes(src[Dir * i], src[Dir * (i + 1)]);
    }
    // The tail repeats sample pairs: count 6 ends with two copies of s2, and count 1 or 2 gives
    // only copies of s0. Source reads never go past pairs + 1 samples.
    for (int32_t k = 2 * pairs; k < count; ++k) dst[k] = src[Dir * pairs];
}
void Upsample2xRow(uint32_t* dst, int32_t count, const uint32_t* src) { Upsample2x<1>(dst, count, src); }
void Upsample2xMirroredRow(uint32_t* dst, int32_t count, const uint32_t* src) { Upsample2x<-1>(dst, count, src); }

void AverageRows(uint32_t* dst, int32_t count, const uint32_t* a, const uint32_t* b) {
    // AverageBytes floors each byte on its own. For example, 0x00FF0001 and 0x00010003 give
    // 0x00800002.
    for (int32_t i = 0; i < count; ++i) dst[i] = AverageBytes(a[i], b[i]);
}

void EmptyRasterRoutine() {}
