/*
 * Implements GearSprite's setters and its once-a-frame UpdateState, which folds the local state,
 * the parent's absolute state and the draw target into this sprite's absolute state. Setters
 * compare before they write and go through EditLocal or More, which mark the local state changed.
 * UpdateState skips the work while the local state, the parent's serial and the target stay the
 * same. When the result differs from the current record, the old record is kept as previous_ and
 * the state gets a new serial, by which children notice that their parent changed. HitTest,
 * ToLocal and ResetState read the absolute state.
 */
#include "engine/sprite/sprite.h"

#include <cstring>

#include "engine/base/win_types.h"
#include "engine/image/multi_rects.h"
#include "engine/sprite/sprite_math.h"

namespace {

// The current and previous state of a sprite that was never updated.
const GearSpriteState& InitialState() {
    // Shared by every sprite with no current_ record yet; it differs from a default
    // GearSpriteState only in being valid.
    static const GearSpriteState initial = [] {
        GearSpriteState s;
        s.valid = true;
        return s;
    }();
    return initial;
}

// Serials start at 1 and are counted for all sprites together, so 0 is not handed out and
// UpdateState can use it to mean an unknown parent serial.
uint64_t NextStateSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

}  // namespace

GearSprite::GearSprite() { GearJob::SetFlags(GEAR_JOB_DRAW); }

GearSprite::Extras& GearSprite::More() {
    // Touch comes first because the caller may write the extras, which belong to the local state.
    Touch();
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
}

const GearSpriteState* GearSprite::GetState() { return current_ ? current_.get() : &InitialState(); }

void GearSprite::LocalRecord(GearSpriteState& out) const {
    out.visible = local_.visible;
    out.dirty = local_.dirty;
    out.alpha = local_.alpha;
    std::memcpy(out.position, local_.position, sizeof out.position);
    std::memcpy(out.origin, local_.origin, sizeof out.origin);
    out.size[0] = local_.size[0];
    out.size[1] = local_.size[1];
    out.hasClip = local_.hasClip;
    out.hasMatrix = local_.hasMatrix;
    out.inputFlags = local_.inputFlags;
    // Without extras, the clip, matrix and anchor fields keep what out already held; UpdateState
    // passes a fresh record.
    if (extras_) {
        out.clip = extras_->clip;
        std::memcpy(out.matrix, extras_->matrix, sizeof out.matrix);
        out.anchorMode = extras_->anchorMode;
        std::memcpy(out.anchorPoint, extras_->anchorPoint, sizeof out.anchorPoint);
    }
}

namespace {

// Where a local record's three coordinates differ from those given, bit for bit.
bool Differs(const float (&have)[3], const float given[3]) { return std::memcmp(have, given, sizeof have) != 0; }

}  // namespace

void GearSprite::SetPosition(const float position[3]) {
    // Differs compares bits, so 0.0 written over -0.0 counts as a change, while an equal write
    // leaves the state settled.
    if (Differs(local_.position, position)) std::memcpy(EditLocal().position, position, sizeof local_.position);
}

void GearSprite::SetPosition(int x, int y, int z) {
    const float p[3] = {float(x), float(y), float(z)};
    if (Differs(local_.position, p)) std::memcpy(EditLocal().position, p, sizeof local_.position);
}

void GearSprite::SetOrigin(const float origin[3]) {
    if (Differs(local_.origin, origin)) std::memcpy(EditLocal().origin, origin, sizeof local_.origin);
}

void GearSprite::SetOrigin(int x, int y) {
    const float o[3] = {float(x), float(y), 0.0f};
    if (Differs(local_.origin, o)) std::memcpy(EditLocal().origin, o, sizeof local_.origin);
}

void GearSprite::GetOrigin(int* x, int* y) {
    if (x) *x = int(local_.origin[0]);
    if (y) *y = int(local_.origin[1]);
}

void GearSprite::SetSize(int width, int height) {
    // An unchanged size returns before EditLocal, so the state is not worked out again.
    if (local_.size[0] == width && local_.size[1] == height) return;
    EditLocal();
    local_.size[0] = width;
    local_.size[1] = height;
}

void GearSprite::GetSize(int* width, int* height) {
    if (width) *width = local_.size[0];
    if (height) *height = local_.size[1];
}

void GearSprite::SetMatrix(const float matrix[16]) {
    EditLocal();
    // A null matrix only clears hasMatrix; the old values stay in the extras, but GetMatrix and
    // UpdateState's own-matrix step skip them.
    local_.hasMatrix = matrix != nullptr;
    if (matrix) std::memcpy(More().matrix, matrix, sizeof Extras::matrix);
}

void GearSprite::SetClipRect(const RECT* clip) {
    EditLocal();
    local_.hasClip = clip != nullptr;
    if (clip) More().clip = *clip;
}

HRESULT GearSprite::SetAnchorPoint(const float point[3]) {
    Extras& more = More();
    // Setting a point also sets mode 0, so GetAnchorOffset takes both coordinates from the point.
    std::memcpy(more.anchorPoint, point, 3 * sizeof(float));
    more.anchorMode = GEAR_SPRITE_ANCHOR_POINT;
    return S_OK;
}

HRESULT GearSprite::SetAnchorPoint(float x, float y, float z) {
    const float p[3] = {x, y, z};
    return SetAnchorPoint(p);
}

HRESULT GearSprite::SetAnchorPoint(int x, int y, int z) {
    Extras& more = More();
    more.anchorPoint[0] = float(x), more.anchorPoint[1] = float(y), more.anchorPoint[2] = float(z);
    more.anchorMode = GEAR_SPRITE_ANCHOR_POINT;
    return S_OK;
}

const float* GearSprite::GetAnchorOffset() {
    Extras& more = More();
    float* offset = more.anchorOffset;
    const int32_t mode = more.anchorMode;
    const float w = float(local_.size[0]), h = float(local_.size[1]);
    // Horizontal bits are tested left, center, right, and the first one set wins. For example, the
    // default center and middle on a 100×40 sprite gives (50, 20, z of the point). Calling this
    // creates the extras and marks the local state changed.
    if (mode & GEAR_SPRITE_ANCHOR_LEFT)
        offset[0] = 0;
    else if (mode & GEAR_SPRITE_ANCHOR_CENTER)
        offset[0] = w * 0.5f;
    else if (mode & GEAR_SPRITE_ANCHOR_RIGHT)
        offset[0] = w;
    else
        offset[0] = more.anchorPoint[0];
    if (mode & GEAR_SPRITE_ANCHOR_TOP)
        offset[1] = 0;
    else if (mode & GEAR_SPRITE_ANCHOR_MIDDLE)
        offset[1] = h * 0.5f;
    else if (mode & GEAR_SPRITE_ANCHOR_BOTTOM)
        offset[1] = h;
    else
        offset[1] = more.anchorPoint[1];
    offset[2] = more.anchorPoint[2];
    return offset;
}

HRESULT GearSprite::GetAnchorPoint(int* x, int* y, int* z) {
    // Without extras the point reads as zero, and none are made.
    const float* point = extras_ ? extras_->anchorPoint : nullptr;
    if (x) *x = point ? int(point[0]) : 0;
    if (y) *y = point ? int(point[1]) : 0;
    if (z) *z = point ? int(point[2]) : 0;
    return S_OK;
}

HRESULT GearSprite::GetAnchorPoint(int* x, int* y) { return GetAnchorPoint(x, y, nullptr); }

namespace {

// Whether a viewer could tell the states apart: two invisible states look the same whatever else
// differs, and a dirty new state always looks changed. Corners, input flags and anchor are not
// compared.
bool LookSame(const GearSpriteState& a, const GearSpriteState& b) {
    if (!a.visible && !b.visible) return true;
    if (a.dirty) return false;
    // != on purpose: a NaN coordinate always counts as a change.
    if (a.target != b.target || a.visible != b.visible || a.position[0] != b.position[0] ||
        a.position[1] != b.position[1] || a.origin[0] != b.origin[0] || a.origin[1] != b.origin[1] ||
        a.alpha != b.alpha || a.size[0] != b.size[0] || a.size[1] != b.size[1] || a.hasClip != b.hasClip ||
        a.hasMatrix != b.hasMatrix)
        return false;
    // The clip is compared only when there is one; hasClip is already known to be equal. The
    // matrix works the same way.
    if (a.hasClip && !(a.clip.left == b.clip.left && a.clip.top == b.clip.top && a.clip.right == b.clip.right &&
                       a.clip.bottom == b.clip.bottom))
        return false;
    return !a.hasMatrix || std::memcmp(a.matrix, b.matrix, sizeof a.matrix) == 0;
}

RECT Moved(const RECT& r, int32_t x, int32_t y) { return RECT{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

template <class T, size_t N>
bool SameBits(const T (&a)[N], const T (&b)[N]) {
    return std::memcmp(a, b, sizeof a) == 0;
}

// Every field alike, bit for bit: the previous record need not be kept apart.
bool Identical(const GearSpriteState& a, const GearSpriteState& b) {
    return a.target == b.target && a.valid == b.valid && a.dirty == b.dirty && a.visible == b.visible &&
           a.alpha == b.alpha && SameBits(a.position, b.position) && SameBits(a.origin, b.origin) &&
           a.size[0] == b.size[0] && a.size[1] == b.size[1] && a.hasClip == b.hasClip &&
           a.clip.left == b.clip.left && a.clip.top == b.clip.top && a.clip.right == b.clip.right &&
           a.clip.bottom == b.clip.bottom && a.hasMatrix == b.hasMatrix && SameBits(a.matrix, b.matrix) &&
           SameBits(a.corners, b.corners) && a.inputFlags == b.inputFlags && a.anchorMode == b.anchorMode &&
           SameBits(a.anchorPoint, b.anchorPoint);
}

}  // namespace

void GearSprite::Renumber() { SetStateSerial(NextStateSerial()); }

bool GearSprite::UpdateState(const GearSpriteState* parent, IGDrawTarget* target) {
    // Without a parent state, up is null and parentSerial stays 0.
    GearJob* up = parent ? GetParent() : nullptr;
    // A parent state that is not its job's own record has no serial to follow.
    const uint64_t parentSerial = up && up->GetState() == parent ? up->StateSerial() : 0;
    // known is false when the parent state passed in is not its job's own record; such a state is
    // worked out again on every call.
    const bool known = !parent || parentSerial != 0;
    // Made from the same inputs, and the previous state already equal to it: the state
    // would come out the same, bit for bit, and report no change.
    if (known && seenKnown_ && !localChanged_ && !previous_ && current_ && current_->target == target &&
        seenParent_ == up && seenParentSerial_ == parentSerial) {
        Settle(up, parentSerial, target);
        return false;
    }
    // Record the inputs this state is made from, for the next call's comparison.
    localChanged_ = false;
    seenKnown_ = known;
    seenParent_ = up;
    seenParentSerial_ = parentSerial;
    GearSpriteState next;
    LocalRecord(next);
    // dirty is used once: it goes into this record and is cleared, so the next frame does not
    // report it again.
    local_.dirty = false;
    next.target = target;
    // hasMatrix is set only when SetMatrix stored a matrix through More, so extras_ exists here.
    const float* localMatrix = local_.hasMatrix ? extras_->matrix : nullptr;
    // Without a parent no flag applies, so the state comes from the local state alone.
    const int32_t flags = parent ? inherit_ : 0;
    if (flags & GEAR_SPRITE_INHERIT_VISIBLE) next.visible = next.visible && parent->visible;
    // This tests the local flag, so a sprite hidden only by its parent still gets its transform
    // and clip worked out.
    if (local_.visible) {
        if (flags & GEAR_SPRITE_INHERIT_ALPHA) next.alpha = GearAlphaMultiply(local_.alpha, parent->alpha);
        float own[16];
        // own is the local matrix combined with the translation to position; without a local
        // matrix it is the translation alone.
        if (localMatrix) {
            float t[16];
            GearMatrixTranslation(t, local_.position[0], local_.position[1], local_.position[2]);
            GearMatrixMultiply(own, localMatrix, t);
        } else {
            GearMatrixTranslation(own, local_.position[0], local_.position[1], local_.position[2]);
        }
        // A parent matrix is combined with own; a local matrix alone is combined with the parent's
        // translation; with neither, position inheritance only adds x and y. For example, local
        // (5, 5) under parent (100, 50) gives (105, 55), and z stays local.
        if (flags & (GEAR_SPRITE_INHERIT_POSITION | GEAR_SPRITE_INHERIT_MATRIX)) {
            if (parent->hasMatrix) {
                GearMatrixMultiply(next.matrix, own, parent->matrix);
                next.hasMatrix = true;
            } else if (localMatrix) {
                float p[16];
                GearMatrixTranslation(p, parent->position[0], parent->position[1], parent->position[2]);
                GearMatrixMultiply(next.matrix, own, p);
                next.hasMatrix = true;
            } else if (flags & GEAR_SPRITE_INHERIT_POSITION) {
                next.position[0] += parent->position[0];
                next.position[1] += parent->position[1];
            }
        } else if (localMatrix) {
            // Not inheriting: the matrix becomes own, which already holds the position; hasMatrix
            // is already set from the local record.
            std::memcpy(next.matrix, own, sizeof own);
        }
    }
    // Input flags of 0 mean none of the sprite's own, so it takes the parent's.
    if (parent && next.inputFlags == 0) next.inputFlags = parent->inputFlags;
    // The corners are the origin-relative rectangle corners mapped through the matrix, in the
    // order top-left, top-right, bottom-left, bottom-right; HitTest depends on that order.
    if (next.hasMatrix) {
        const float ox = next.origin[0], oy = next.origin[1], oz = next.origin[2];
        const float w = float(next.size[0]), h = float(next.size[1]);
        const float points[4][3] = {{-ox, -oy, -oz}, {w - ox, -oy, -oz}, {-ox, h - oy, -oz}, {w - ox, h - oy, -oz}};
        for (int i = 0; i < 4; ++i) GearMatrixTransform(next.corners[i], next.matrix, points[i]);
    }
    if (local_.visible) {
        int32_t px = 0, py = 0;
        if (parent) {
            // Clips are offset by the parent's top-left: its first corner when it has a matrix,
            // otherwise its position, truncated to integers.
            const float* p = parent->hasMatrix ? parent->corners[0] : parent->position;
            px = int32_t(p[0]), py = int32_t(p[1]);
        }
        // parent is not null here, because flags is 0 without one.
        if ((flags & GEAR_SPRITE_INHERIT_CLIP) && parent->hasClip) {
            if (!local_.hasClip) {
                next.clip = parent->clip;
                next.hasClip = true;
            } else {
                const RECT own = Moved(extras_->clip, px, py);
                // An empty intersection leaves (0, 0, 0, 0): nothing of the sprite shows.
                GearRectIntersect(&next.clip, &own, &parent->clip);
            }
        } else if (local_.hasClip) {
            // The own clip is in the parent's coordinates: clip (0, 0, 50, 50) under a parent at
            // (100, 20) becomes (100, 20, 150, 70).
            next.clip = Moved(extras_->clip, px, py);
        }
    }
    next.valid = true;
    // The record being replaced, or the initial record on the first update.
    const GearSpriteState& before = *GearSprite::GetState();
    const bool changed = !LookSame(next, before);
    // A change that LookSame sees, or any bit difference it ignores, keeps the old record as
    // previous_ and gives a new serial, so children made from the old serial work theirs out
    // again. Only an identical result drops previous_.
    if (changed || !Identical(next, before)) {
        if (!previous_) previous_ = std::make_unique<GearSpriteState>();
        *previous_ = before;
        Renumber();
    } else {
        previous_.reset();
    }
    // The first record gets a fresh serial too, even when it comes out identical to the initial
    // one.
    if (!current_) {
        current_ = std::make_unique<GearSpriteState>();
        Renumber();
    }
    *current_ = next;
    // The next call from the same inputs leaves at the test above.
    if (known && !previous_) Settle(up, parentSerial, target);
    else Unsettle();
    return changed;
}

bool GearSprite::HitTest(const POINT* point) {
    if (!point) return false;
    const GearSpriteState& s = *GearSprite::GetState();
    const int32_t x = point->x, y = point->y;
    // The clip is half-open: left and top are inside, right and bottom are outside.
    if (s.hasClip && !(s.clip.left <= x && x < s.clip.right && s.clip.top <= y && y < s.clip.bottom)) return false;
    if (!s.hasMatrix) {
        // The rectangle drawn: from position - origin (the two agree for origin 0).
        const int32_t left = int32_t(s.position[0] - s.origin[0]), top = int32_t(s.position[1] - s.origin[1]);
        // For example, position (10, 10), origin (5, 5) and size 20×10 cover x from 5 to 24 and y
        // from 5 to 14.
        return left <= x && x < left + s.size[0] && top <= y && y < top + s.size[1];
    }
    // Top-left, top-right, bottom-right, bottom-left: inside when the point lies on the
    // same side of every edge.
    const float* quad[4] = {s.corners[0], s.corners[1], s.corners[3], s.corners[2]};
    const float fx = float(x), fy = float(y);
    // Counts the edges whose cross product is negative; 0 or 4 means inside for either winding, so
    // a mirrored quad still hits, and a point exactly on an edge counts as inside.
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
    const GearSpriteState& s = *GearSprite::GetState();
    // Without a matrix only the position is taken off: in (30, 40) at position (10, 10) gives (20,
    // 30).
    if (!s.hasMatrix) {
        for (int i = 0; i < 3; ++i) out[i] = in[i] - s.position[i];
        return out;
    }
    float inverse[16];
    GearMatrixInverse(inverse, s.matrix);
    GearMatrixTransform(out, inverse, in);
    return out;
}

void GearSprite::ResetState(bool clear) {
    const GearSpriteState& s = *GearSprite::GetState();
    // Only a visible sprite with a root and a target adds its bounds to the target's rectangle
    // set, so the area it covered is redrawn.
    if (s.visible && GetRoot() && s.target)
        if (GearMultiRects* set = s.target->GetRects()) set->AddSpriteBounds(&s);
    if (clear) {
        // Both forgotten: the initial record, not yet filled.
        if (!current_) current_ = std::make_unique<GearSpriteState>();
        *current_ = GearSpriteState();
        previous_.reset();
        // Renumbering makes children built from the old state recompute, and Touch makes the next
        // UpdateState run in full.
        Renumber();
        Touch();
    }
}
