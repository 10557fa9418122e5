// Portable copy, fill, conversion and colour rows of the routine table.
// A count of 0 or less does nothing in every routine.
#pragma once

#include <cstdint>

struct ToneCurveParams {
    struct Triple {
        float gamma;
        int32_t low;
        int32_t high;
    };
    Triple red, green, blue;
};

// Copies. The keep-alpha and alpha-only rows tolerate overlapping rows.
void CopyRow(uint32_t* dst, const uint32_t* src, int32_t count);
void CopyRowOpaque(uint32_t* dst, const uint32_t* src, int32_t count);
void CopyRowKeepAlpha(uint32_t* dst, const uint32_t* src, int32_t count);
void CopyRowAlphaOnly(uint32_t* dst, const uint32_t* src, int32_t count);

// Two sources.
void MixRowsARGB(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w);
void MixRowsRGB(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w);
void MixRowsComposite(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, int32_t w);

// Constant colour.
void FlattenOverColorRow(uint32_t* row, uint32_t k, int32_t count);
void BlendColorPremulRow(uint32_t* row, int32_t count, uint32_t k, int32_t o);
void MixColorRow(uint32_t* row, int32_t count, uint32_t k, int32_t o);
void CompositeColorRow(uint32_t* row, int32_t count, uint32_t k, int32_t a);

// Fills.
void FillRow(uint32_t* row, int32_t count, uint32_t v);
void FillColorKeepAlphaRow(uint32_t* row, int32_t count, uint32_t k);
void FillAlphaRow(uint32_t* row, int32_t count, uint32_t a);

// Alpha forms.
void PremultiplyRow(uint32_t* row, int32_t count);
void UnpremultiplyRow(uint32_t* row, int32_t count);
void UnpremultiplyCopyRow(uint32_t* dst, const uint32_t* src, int32_t count);

// Curves: 768 bytes, blue at 0, green at 256, red at 512.
void ApplyCurveRow(uint32_t* row, int32_t count, const uint8_t* curves);
void ApplyCurvePremulRow(uint32_t* row, int32_t count, const uint8_t* curves);
void BuildToneCurveTable(uint8_t* curves, const ToneCurveParams* params);

// Conversions to 32-bit pixels.
void Rgb555ToArgbRow(uint32_t* dst, const uint16_t* src, int32_t count);
void Rgb24ToArgbRow(uint32_t* dst, const uint8_t* src, int32_t count);
void GreyToArgbRow(uint32_t* dst, const uint8_t* src, int32_t count);
void Expand1bppRow(uint32_t* dst, const uint8_t* bits, int32_t count, const uint32_t* palette);
void Expand4bppRow(uint32_t* dst, const uint8_t* nibbles, int32_t count, const uint32_t* palette);
void Expand8bppRow(uint32_t* dst, const uint8_t* bytes, int32_t count, const uint32_t* palette);
void SetAlphaFromBytesRow(uint32_t* dst, const uint8_t* alpha, int32_t count);

// Conversions to 8-bit values.
void Rgb555ToGreyRow(uint8_t* dst, const uint16_t* src, int32_t count);
void Rgb24ToGreyRow(uint8_t* dst, const uint8_t* src, int32_t count);
void ArgbToGreyRow(uint8_t* dst, const uint32_t* src, int32_t count);
void Expand1bppToByteRow(uint8_t* dst, const uint8_t* bits, int32_t count, const uint32_t* palette);
void Unpack1bppRow(uint8_t* dst, const uint8_t* bits, int32_t count);
void Expand4bppToByteRow(uint8_t* dst, const uint8_t* nibbles, int32_t count, const uint32_t* palette);
void Unpack4bppRow(uint8_t* dst, const uint8_t* nibbles, int32_t count);
void Expand8bppToByteRow(uint8_t* dst, const uint8_t* bytes, int32_t count, const uint32_t* palette);

// Greyscale, up-sampling, averaging.
void GreyscaleRow(uint32_t* row, int32_t count);
void Upsample2xRow(uint32_t* dst, int32_t count, const uint32_t* src);
void Upsample2xMirroredRow(uint32_t* dst, int32_t count, const uint32_t* src);
void AverageRows(uint32_t* dst, int32_t count, const uint32_t* a, const uint32_t* b);

// Does nothing; fills the table's empty entry.
void EmptyRasterRoutine();

// Per-byte floor average of two words.
inline uint32_t AverageBytes(uint32_t x, uint32_t y) { return (x & y) + (((x ^ y) >> 1) & 0x7F7F7F7Fu); }
