/*
 * Builds a sprite's 4 x 4 matrix from the first transform record. Apply appends scale, shear, the
 * three rotations, the second scale and an optional perspective as M := M x F, so a point meets
 * them in that order. The result is then wrapped in translations about the sprite's anchor, or,
 * for projection 2, about a point derived from the sprite's position. Apply stores it in composed
 * and passes it to SetMatrix. The setters only write the record; nothing changes until Apply runs.
 */
#include "engine/sprite/sprite_matrix.h"

#include <cmath>
#include <cstring>

#include "engine/sprite/sprite.h"
#include "engine/sprite/sprite_math.h"

GearSpriteMatrix::GearSpriteMatrix() { GearMatrixIdentity(composed); }

void GearSpriteMatrix::SetScale(float x, float y) {
    transform[0].scaleX = x;
    transform[0].scaleY = y;
}

void GearSpriteMatrix::SetPostScale(float x, float y) {
    transform[0].postScaleX = x;
    transform[0].postScaleY = y;
}

void GearSpriteMatrix::SetRotation(float z, float x, float y) {
    transform[0].zAngle = z;
    transform[0].xAngle = x;
    transform[0].yAngle = y;
    transform[0].axisOrder.clear();
}

namespace {

void Scale(float m[16], float x, float y) {
    GearMatrixIdentity(m);
    m[0] = x;
    m[5] = y;
}

float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }

// M := M x F, or M := F for the first factor.
void Append(float m[16], bool& identity, const float f[16]) {
    // While identity is set, m still holds the identity, so a copy gives the same result as the
    // product.
    if (identity)
        std::memcpy(m, f, 16 * sizeof(float));
    else
        GearMatrixMultiply(m, m, f);
    identity = false;
}

}  // namespace

HRESULT GearSpriteMatrix::Apply(GearSprite* sprite) {
    const GearSpriteTransform& t = transform[0];
    float m[16], f[16];
    GearMatrixIdentity(m);
    bool identity = true;
    if (t.scaleX != 1 || t.scaleY != 1) {
        Scale(f, t.scaleX, t.scaleY);
        Append(m, identity, f);
    }
    if (t.shearX != 0 || t.shearY != 0) {
        GearMatrixIdentity(f);
        // x' = x + shearX·y and y' = shearY·x + (shearX·shearY + 1)·y: a shear along x followed by
        // one along y, e.g. shearX = 1, shearY = 0 sends (0, 1) to (1, 1).
        f[1] = t.shearY;
        f[4] = t.shearX;
        f[5] = t.shearX * t.shearY + 1;
        Append(m, identity, f);
    }
    if (t.zAngle != 0 || t.xAngle != 0 || t.yAngle != 0) {
        float rz[16], rx[16], ry[16];
        GearMatrixIdentity(rz);
        const float cz = Cos(t.zAngle), sz = Sin(t.zAngle);
        rz[0] = cz, rz[1] = sz, rz[4] = -sz, rz[5] = cz;
        GearMatrixIdentity(rx);
        const float cx = Cos(t.xAngle), sx = Sin(t.xAngle);
        rx[5] = cx, rx[6] = sx, rx[9] = -sx, rx[10] = cx;
        GearMatrixIdentity(ry);
        const float cy = Cos(t.yAngle), sy = Sin(t.yAngle);
        ry[0] = cy, ry[2] = -sy, ry[8] = sy, ry[10] = cy;
        // rz x rx x ry: a point is turned about z first, then x, then y.
        GearMatrixMultiply(f, rz, rx);
        GearMatrixMultiply(f, f, ry);
        Append(m, identity, f);
    }
    if (t.postScaleX != 1 || t.postScaleY != 1) {
        Scale(f, t.postScaleX, t.postScaleY);
        Append(m, identity, f);
    }
    float perspective[16];
    GearMatrixIdentity(perspective);
    perspective[11] = 0.001f;  // w = 1 + 0.001 z
    if (t.projection == 1) Append(m, identity, perspective);
    // The anchor wrap needs at least one appended factor; projection 2 alone leaves it out.
    if (!identity && sprite) {
        const float* a = sprite->GetAnchorOffset();
        if (a[0] != 0 || a[1] != 0 || a[2] != 0) {
            GearMatrixTranslation(f, -a[0], -a[1], -a[2]);
            // T(-a) x M x T(a): the anchor is moved to the origin, transformed and moved back, so
            // it stays where it was.
            GearMatrixMultiply(m, f, m);
            GearMatrixTranslation(f, a[0], a[1], a[2]);
            GearMatrixMultiply(m, m, f);
        }
    }
    if (t.projection == 2 && sprite) {
        // The sprite's absolute matrix appends T(position) later: the vanishing point is
        // the centre of the 800 x 600 screen.
        const float* p = sprite->GetPosition();
        // Once the position p is appended, a transformed point q lands at c + (q + p - c) / w with
        // c = (400, 300); e.g. q + p at x = 600 with w = 2 lands at 500.
        const float v[3] = {p[0] - 400, p[1] - 300, p[2]};
        GearMatrixTranslation(f, v[0], v[1], v[2]);
        GearMatrixMultiply(m, m, f);
        GearMatrixMultiply(m, m, perspective);
        GearMatrixTranslation(f, -v[0], -v[1], -v[2]);
        GearMatrixMultiply(m, m, f);
    }
    std::memcpy(composed, m, sizeof composed);
    if (sprite) sprite->SetMatrix(m);
    return S_OK;
}
