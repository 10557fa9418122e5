/*
 * Helpers for 4x4 float matrices stored as 16-element arrays in row-vector layout: a point
 * multiplies as a row from the left, and translation sits in elements 12 to 14. Multiply and
 * Inverse build the result in locals before writing out, so out may be the same array as an input.
 * Transform ends with a divide by w.
 */
#include "engine/sprite/sprite_math.h"

#include <cmath>
#include <cstring>
#include <utility>

void GearMatrixMultiply(float out[16], const float a[16], const float b[16]) {
    float r[16];
    // r[i][j] is the dot product of row i of a with column j of b, so out = a * b.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    std::memcpy(out, r, sizeof r);
}

void GearMatrixTransform(float out[3], const float m[16], const float in[3]) {
    float r[4];
    // The point is taken as (x, y, z, 1) and multiplied by m.
    for (int j = 0; j < 4; ++j) r[j] = in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + m[12 + j];
    // Divides by w to go back to three components.
    out[0] = r[0] / r[3];
    out[1] = r[1] / r[3];
    out[2] = r[2] / r[3];
}

void GearMatrixIdentity(float m[16]) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void GearMatrixTranslation(float m[16], float x, float y, float z) {
    // A point (1,2,3) under a translation of (5,0,0) becomes (6,2,3).
    GearMatrixIdentity(m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

// LU-decomposes in place with partial pivoting, then solves for one column of the inverse at a
// time.
void GearMatrixInverse(float out[16], const float m[16]) {
    float a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = m[i * 4 + j];
    // Crout decomposition; each row weighted by its largest element so the pivot is
    // chosen by relative size.
    int index[4];
    float scale[4];
    for (int i = 0; i < 4; ++i) {
        float big = 0.0f;
        for (int j = 0; j < 4; ++j) big = std::fmax(big, std::fabs(a[i][j]));
        scale[i] = 1.0f / big;  // a zero row gives an infinite weight
    }
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < j; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        float big = 0.0f;
        int pivot = j;
        for (int i = j; i < 4; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const float weighted = scale[i] * std::fabs(sum);
            if (weighted >= big) {  // on a tie the later row wins
                big = weighted;
                pivot = i;
            }
        }
        if (pivot != j) {
            for (int k = 0; k < 4; ++k) std::swap(a[pivot][k], a[j][k]);
            // Only the swapped-in row's weight is needed later; the weight for row j is no longer
            // used.
            scale[pivot] = scale[j];
        }
        index[j] = pivot;
        // A zero pivot is replaced by a tiny value, so a singular matrix gives huge entries
        // instead of dividing by zero.
        if (a[j][j] == 0.0f) a[j][j] = 1.0e-20f;
        if (j != 3) {
            const float inv = 1.0f / a[j][j];
            // Entries below the diagonal become L's multipliers, with L's diagonal taken as 1.
            for (int i = j + 1; i < 4; ++i) a[i][j] *= inv;
        }
    }
    // Column c of the inverse solves a x = e_c.
    for (int c = 0; c < 4; ++c) {
        float b[4] = {0, 0, 0, 0};
        b[c] = 1.0f;
        // Forward substitution through L, applying the row swaps recorded in index along the way.
        for (int i = 0; i < 4; ++i) {
            const int p = index[i];
            float sum = b[p];
            b[p] = b[i];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * b[k];
            b[i] = sum;
        }
        // Back substitution through U, whose diagonal holds the pivots.
        for (int i = 3; i >= 0; --i) {
            float sum = b[i];
            for (int k = i + 1; k < 4; ++k) sum -= a[i][k] * b[k];
            b[i] = sum / a[i][i];
        }
        // The solution vector b is written as column c.
        for (int i = 0; i < 4; ++i) out[i * 4 + c] = b[i];
    }
}
