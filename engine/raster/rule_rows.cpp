/*
 * Portable rule-transition rows and the table setup that installs them. Each row looks up a 32-bit
 * weight by the pixel's rule byte, clamps it to 256 and mixes from and to through MixPixel. Kind
 * picks the channels: ARGB mixes four bytes, RGB mixes colour and writes alpha as zero, and Over
 * weights colour by a share derived from both alphas. FillPortableRuleAndRampRows has to run
 * before SelectMmxRuleRows, which overwrites three of the entries it sets.
 */
#include "engine/raster/rule_rows.h"

#include "engine/raster/alpha_ramp.h"
#include "engine/raster/raster_lookup.h"
#include "engine/raster/raster_table.h"

namespace {

enum class Kind { ARGB, RGB, Over };

inline uint32_t Weight(const void* ramp, uint8_t r) {
    // A weight above 256 would push the mix outside its byte and the
    // composite indexes outside their tables.
    const uint32_t w = static_cast<const uint32_t*>(ramp)[r];
    // An entry of 300 becomes 256, so that pixel takes the to pixel unchanged.
    return w > 256 ? 256 : w;
}

// F + floor(k * (T - F) / 256) for each byte set in lanes (bit n = byte n).
// Red and blue share one word, alpha and green another: each 16-bit field
// holds at most 255 * 256, so no field carries into the next.
inline uint32_t MixBytes(uint32_t f, uint32_t t, uint32_t k, uint32_t lanes) {
    // With k = 128, a from byte of 0 and a to byte of 255 give (0 * 128 + 255 * 128) >> 8 = 127. k
    // = 0 returns the from byte and k = 256 returns the to byte exactly.
    const uint32_t rb = ((((f & 0x00FF00FFu) * (256 - k) + (t & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu);
    // Alpha and green are shifted down before the multiply, so each product already sits one byte
    // up and masking alone puts it back in place.
    const uint32_t ag = ((((f >> 8) & 0x00FF00FFu) * (256 - k) + ((t >> 8) & 0x00FF00FFu) * k) & 0xFF00FF00u);
    uint32_t keep = 0;
    for (int n = 0; n < 4; ++n)
        if (lanes >> n & 1) keep |= 0xFFu << (8 * n);
    // Bytes outside lanes come out zero rather than unchanged: lanes 0x7 gives keep = 0x00FFFFFF,
    // so the RGB kind writes alpha 0.
    return (rb | ag) & keep;
}

template <Kind K, bool CompositeAlpha>
inline uint32_t MixPixel(uint32_t f, uint32_t t, uint32_t w) {
    if constexpr (K == Kind::ARGB) return MixBytes(f, t, w, 0xF);
    if constexpr (K == Kind::RGB) return MixBytes(f, t, w, 0x7);
    // j is the to alpha scaled by w, and i is the from alpha scaled by 256 - w. With w <= 256 both
    // stay within 0 to 255; for example, w = 128 with both alphas 255 gives j = i = 127.
    const uint32_t j = (w * (t >> 24)) >> 8, i = ((256 - w) * (f >> 24)) >> 8;
    const uint32_t colour = MixBytes(f, t, CompositeShareTable[j][i], 0x7);
    // Only the threshold Over row takes alpha from the table. The plain Over row mixes alpha
    // linearly by w on the next line.
    if constexpr (CompositeAlpha) return colour | uint32_t{CompositeAlphaTable[j][i]} << 24;
    return colour | MixBytes(f, t, w, 0x8);
}

template <Kind K>
void Rows(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule, const void* ramp,
          int32_t count) {
    // Each pixel reads from[i] and to[i] before dst[i] is written, so dst may be either source
    // row. A count <= 0 writes nothing.
    for (int32_t i = 0; i < count; ++i) dst[i] = MixPixel<K, false>(from[i], to[i], Weight(ramp, rule[i]));
}

template <Kind K>
void ThresholdRows(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule, const void* ramp,
                   int32_t count, int32_t upper, int32_t lower) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t r = rule[i];
        // upper is tested first, so when lower exceeds upper a byte that meets both tests keeps
        // the from pixel.
        if (r >= upper)
            dst[i] = from[i];
        else if (r < lower)
            dst[i] = to[i];
        else
            dst[i] = MixPixel<K, K == Kind::Over>(from[i], to[i], Weight(ramp, rule[i]));
    }
}

}  // namespace

void RuleRowMixARGB(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule, const void* ramp,
                    int32_t count) {
    Rows<Kind::ARGB>(dst, from, to, rule, ramp, count);
}
void RuleRowMixRGB(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule, const void* ramp,
                   int32_t count) {
    Rows<Kind::RGB>(dst, from, to, rule, ramp, count);
}
void RuleRowMixOver(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule, const void* ramp,
                    int32_t count) {
    Rows<Kind::Over>(dst, from, to, rule, ramp, count);
}
void RuleRowMixARGBThreshold(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                             const void* ramp, int32_t count, int32_t upper, int32_t lower) {
    ThresholdRows<Kind::ARGB>(dst, from, to, rule, ramp, count, upper, lower);
}
void RuleRowMixRGBThreshold(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                            const void* ramp, int32_t count, int32_t upper, int32_t lower) {
    ThresholdRows<Kind::RGB>(dst, from, to, rule, ramp, count, upper, lower);
}
void RuleRowMixOverThreshold(uint32_t* dst, const uint32_t* from, const uint32_t* to, const uint8_t* rule,
                             const void* ramp, int32_t count, int32_t upper, int32_t lower) {
    ThresholdRows<Kind::Over>(dst, from, to, rule, ramp, count, upper, lower);
}

void FillPortableRuleAndRampRows(RasterRoutineTable& t) {
    t.scaleAlphaRow = ScaleAlphaRow;
    t.scaleAlphaMask64Row = ScaleAlphaMask64Row;
    t.scaleAlphaMask64StrengthRow = ScaleAlphaMask64StrengthRow;
    t.scaleAlphaMaskRow = ScaleAlphaMaskRow;
    t.scaleAlphaMaskStrengthRow = ScaleAlphaMaskStrengthRow;
    t.reverseRow32 = ReverseRow32;
    t.reverseRow8 = ReverseRow8;
    t.buildRampTable = BuildRampTable;
    t.buildRampTableB = BuildRampTableForward;
    t.buildRampTableC = BuildRampTableForward;
    t.ruleRowMixRGB = RuleRowMixRGB;
    t.ruleRowMixRGBThreshold = RuleRowMixRGBThreshold;
    t.ruleRowMixOver = RuleRowMixOver;
    t.ruleRowMixOverThreshold = RuleRowMixOverThreshold;
    t.ruleRowMixARGB = RuleRowMixARGB;
    t.ruleRowMixARGBThreshold = RuleRowMixARGBThreshold;
}

// The ramp builder is swapped together with the two RGB rows because those forms read the 16-bit
// ramp. The ARGB and Over entries keep their portable forms.
void SelectMmxRuleRows(RasterRoutineTable& t, bool secondForms) {
    t.buildRampTable = BuildRampTable16;
    t.ruleRowMixRGB = secondForms ? RuleRowMixRGBMmx2 : RuleRowMixRGBMmx;
    t.ruleRowMixRGBThreshold = secondForms ? RuleRowMixRGBThresholdMmx2 : RuleRowMixRGBThresholdMmx;
}
