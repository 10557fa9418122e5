#include "engine/sprite/sprite.h"

#include <cstring>

#include "engine/base/win_types.h"
#include "engine/image/multi_rects.h"
#include "engine/sprite/sprite_math.h"

GearSprite::GearSprite() {
    current_.valid = previous_.valid = true;
    GearJob::SetFlags(GEAR_JOB_DRAW);
}

void GearSprite::SetPosition(const float position[3]) { std::memcpy(local_.position, position, 3 * sizeof(float)); }

void GearSprite::SetPosition(int x, int y, int z) {
    local_.position[0] = float(x), local_.position[1] = float(y), local_.position[2] = float(z);
}

void GearSprite::SetOrigin(const float origin[3]) { std::memcpy(local_.origin, origin, 3 * sizeof(float)); }

void GearSprite::SetOrigin(int x, int y) {
    local_.origin[0] = float(x), local_.origin[1] = float(y), local_.origin[2] = 0;
}

void GearSprite::GetOrigin(int* x, int* y) {
    if (x) *x = int(local_.origin[0]);
    if (y) *y = int(local_.origin[1]);
}

void GearSprite::SetSize(int width, int height) {
    local_.size[0] = width;
    local_.size[1] = height;
}

void GearSprite::GetSize(int* width, int* height) {
    if (width) *width = local_.size[0];
    if (height) *height = local_.size[1];
}

void GearSprite::SetMatrix(const float matrix[16]) {
    local_.hasMatrix = matrix != nullptr;
    if (matrix) std::memcpy(local_.matrix, matrix, sizeof local_.matrix);
}

void GearSprite::SetClipRect(const RECT* clip) {
    local_.hasClip = clip != nullptr;
    if (clip) local_.clip = *clip;
}

HRESULT GearSprite::SetAnchorPoint(const float point[3]) {
    std::memcpy(local_.anchorPoint, point, 3 * sizeof(float));
    local_.anchorMode = GEAR_SPRITE_ANCHOR_POINT;
    return S_OK;
}

HRESULT GearSprite::SetAnchorPoint(float x, float y, float z) {
    const float p[3] = {x, y, z};
    return SetAnchorPoint(p);
}

HRESULT GearSprite::SetAnchorPoint(int x, int y, int z) {
    local_.anchorPoint[0] = float(x), local_.anchorPoint[1] = float(y), local_.anchorPoint[2] = float(z);
    local_.anchorMode = GEAR_SPRITE_ANCHOR_POINT;
    return S_OK;
}

const float* GearSprite::GetAnchorOffset() {
    const int32_t mode = local_.anchorMode;
    const float w = float(local_.size[0]), h = float(local_.size[1]);
    if (mode & GEAR_SPRITE_ANCHOR_LEFT)
        anchorOffset_[0] = 0;
    else if (mode & GEAR_SPRITE_ANCHOR_CENTER)
        anchorOffset_[0] = w * 0.5f;
    else if (mode & GEAR_SPRITE_ANCHOR_RIGHT)
        anchorOffset_[0] = w;
    else
        anchorOffset_[0] = local_.anchorPoint[0];
    if (mode & GEAR_SPRITE_ANCHOR_TOP)
        anchorOffset_[1] = 0;
    else if (mode & GEAR_SPRITE_ANCHOR_MIDDLE)
        anchorOffset_[1] = h * 0.5f;
    else if (mode & GEAR_SPRITE_ANCHOR_BOTTOM)
        anchorOffset_[1] = h;
    else
        anchorOffset_[1] = local_.anchorPoint[1];
    anchorOffset_[2] = local_.anchorPoint[2];
    return anchorOffset_;
}

HRESULT GearSprite::GetAnchorPoint(int* x, int* y, int* z) {
    if (x) *x = int(local_.anchorPoint[0]);
    if (y) *y = int(local_.anchorPoint[1]);
    if (z) *z = int(local_.anchorPoint[2]);
    return S_OK;
}

HRESULT GearSprite::GetAnchorPoint(int* x, int* y) { return GetAnchorPoint(x, y, nullptr); }

namespace {

bool LookSame(const GearSpriteState& a, const GearSpriteState& b) {
    if (!a.visible && !b.visible) return true;
    if (a.dirty) return false;
    // != on purpose: a NaN coordinate always counts as a change.
    if (a.target != b.target || a.visible != b.visible || a.position[0] != b.position[0] ||
        a.position[1] != b.position[1] || a.origin[0] != b.origin[0] || a.origin[1] != b.origin[1] ||
        a.alpha != b.alpha || a.size[0] != b.size[0] || a.size[1] != b.size[1] || a.hasClip != b.hasClip ||
        a.hasMatrix != b.hasMatrix)
        return false;
    if (a.hasClip && !(a.clip.left == b.clip.left && a.clip.top == b.clip.top && a.clip.right == b.clip.right &&
                       a.clip.bottom == b.clip.bottom))
        return false;
    return !a.hasMatrix || std::memcmp(a.matrix, b.matrix, sizeof a.matrix) == 0;
}

RECT Moved(const RECT& r, int32_t x, int32_t y) { return RECT{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

}  // namespace

bool GearSprite::UpdateState(const GearSpriteState* parent, IGDrawTarget* target) {
    previous_ = current_;
    current_ = local_;
    local_.dirty = false;
    current_.target = target;
    const int32_t flags = parent ? inherit_ : 0;
    if (flags & GEAR_SPRITE_INHERIT_VISIBLE) current_.visible = current_.visible && parent->visible;
    if (local_.visible) {
        if (flags & GEAR_SPRITE_INHERIT_ALPHA) current_.alpha = GearAlphaMultiply(local_.alpha, parent->alpha);
        float own[16];
        if (local_.hasMatrix) {
            float t[16];
            GearMatrixTranslation(t, local_.position[0], local_.position[1], local_.position[2]);
            GearMatrixMultiply(own, local_.matrix, t);
        } else {
            GearMatrixTranslation(own, local_.position[0], local_.position[1], local_.position[2]);
        }
        if (flags & (GEAR_SPRITE_INHERIT_POSITION | GEAR_SPRITE_INHERIT_MATRIX)) {
            if (parent->hasMatrix) {
                GearMatrixMultiply(current_.matrix, own, parent->matrix);
                current_.hasMatrix = true;
            } else if (local_.hasMatrix) {
                float p[16];
                GearMatrixTranslation(p, parent->position[0], parent->position[1], parent->position[2]);
                GearMatrixMultiply(current_.matrix, own, p);
                current_.hasMatrix = true;
            } else if (flags & GEAR_SPRITE_INHERIT_POSITION) {
                current_.position[0] += parent->position[0];
                current_.position[1] += parent->position[1];
            }
        } else if (local_.hasMatrix) {
            std::memcpy(current_.matrix, own, sizeof own);
        }
    }
    if (parent && current_.inputFlags == 0) current_.inputFlags = parent->inputFlags;
    if (current_.hasMatrix) {
        const float ox = current_.origin[0], oy = current_.origin[1], oz = current_.origin[2];
        const float w = float(current_.size[0]), h = float(current_.size[1]);
        const float points[4][3] = {{-ox, -oy, -oz}, {w - ox, -oy, -oz}, {-ox, h - oy, -oz}, {w - ox, h - oy, -oz}};
        for (int i = 0; i < 4; ++i) GearMatrixTransform(current_.corners[i], current_.matrix, points[i]);
    }
    if (local_.visible) {
        int32_t px = 0, py = 0;
        if (parent) {
            const float* p = parent->hasMatrix ? parent->corners[0] : parent->position;
            px = int32_t(p[0]), py = int32_t(p[1]);
        }
        if ((flags & GEAR_SPRITE_INHERIT_CLIP) && parent->hasClip) {
            if (!local_.hasClip) {
                current_.clip = parent->clip;
                current_.hasClip = true;
            } else {
                const RECT own = Moved(local_.clip, px, py);
                // An empty intersection leaves (0, 0, 0, 0): nothing of the sprite shows.
                GearRectIntersect(&current_.clip, &own, &parent->clip);
            }
        } else if (local_.hasClip) {
            current_.clip = Moved(local_.clip, px, py);
        }
    }
    current_.valid = true;
    return !LookSame(current_, previous_);
}

bool GearSprite::HitTest(const POINT* point) {
    if (!point) return false;
    const GearSpriteState& s = current_;
    const int32_t x = point->x, y = point->y;
    if (s.hasClip && !(s.clip.left <= x && x < s.clip.right && s.clip.top <= y && y < s.clip.bottom)) return false;
    if (!s.hasMatrix) {
        // The rectangle drawn: from position - origin (the two agree for origin 0).
        const int32_t left = int32_t(s.position[0] - s.origin[0]), top = int32_t(s.position[1] - s.origin[1]);
        return left <= x && x < left + s.size[0] && top <= y && y < top + s.size[1];
    }
    // Top-left, top-right, bottom-right, bottom-left: inside when the point lies on the
    // same side of every edge.
    const float* quad[4] = {s.corners[0], s.corners[1], s.corners[3], s.corners[2]};
    const float fx = float(x), fy = float(y);
    int negative = 0;
    for (int i = 0; i < 4; ++i) {
        const float* a = quad[i];
        const float* b = quad[(i + 1) % 4];
        const float dax = fx - a[0], day = fy - a[1], dbx = fx - b[0], dby = fy - b[1];
        if (dax * dby - day * dbx < 0) ++negative;
    }
    return negative == 0 || negative == 4;
}

float* GearSprite::ToLocal(float out[3], const float in[3]) {
    if (!current_.hasMatrix) {
        for (int i = 0; i < 3; ++i) out[i] = in[i] - current_.position[i];
        return out;
    }
    float inverse[16];
    GearMatrixInverse(inverse, current_.matrix);
    GearMatrixTransform(out, inverse, in);
    return out;
}

void GearSprite::ResetState(bool clear) {
    if (current_.visible && GetRoot() && current_.target)
        if (GearMultiRects* set = current_.target->GetRects()) set->AddSpriteBounds(&current_);
    if (clear) {
        current_ = GearSpriteState();
        previous_ = GearSpriteState();
    }
}
