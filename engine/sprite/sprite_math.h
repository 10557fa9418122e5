// 4 x 4 matrices of sprites and the opacity product. A matrix is 16 floats, row-major;
// points are row vectors (x, y, z, 1) multiplied on the left and divided by the fourth
// component, so the translation sits in elements 12 to 14 and applying A, then B, is A x B.
#pragma once
#include <cstdint>

// out = a x b; out may be a or b.
void GearMatrixMultiply(float out[16], const float a[16], const float b[16]);
// (x, y, z, 1) x m, divided by the fourth component (not tested for zero).
void GearMatrixTransform(float out[3], const float m[16], const float in[3]);
void GearMatrixIdentity(float m[16]);
// The identity moved by (x, y, z).
void GearMatrixTranslation(float m[16], float x, float y, float z);
// Inverse by LU decomposition with partial pivoting; a singular matrix gives
// non-finite elements, never an error.
void GearMatrixInverse(float out[16], const float m[16]);

// Opacity a applied to opacity b; a = 255 leaves b as it is.
inline uint8_t GearAlphaMultiply(uint32_t a, uint32_t b) {
    return static_cast<uint8_t>((b * (a + (a >> 7))) >> 8);
}
