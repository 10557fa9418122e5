/*
 * Implements a picture sprite and a one-colour fill sprite. GearSpriteBg's setters store a pending
 * picture, source rectangle and blend mode and call Unsettle. UpdateState then copies the pending
 * values into the drawn ones once per frame and reports whether anything visible changed. Draw
 * reads only the drawn values and, from the shape of the projected corners, chooses a plain blit,
 * a parallelogram blit or a four-corner quad blit. CoversWhole tells the caller when one blit
 * alone decides every pixel of a rectangle. GearSpriteBox keeps the same pending/drawn split for
 * its colour and mode and fills a rectangle or a quad.
 */
#include "engine/sprite/sprite_bg.h"

#include <algorithm>
#include <cmath>

#include "engine/base/format_string.h"
#include "engine/config/cdb_data.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/sprite/sprite_math.h"

namespace {

// Field-by-field equality, used so that setting the same rectangle again does not unsettle the
// sprite.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The dirty rectangle inside the state's clip; false when nothing is left.
bool ClipOf(const GearSpriteState* state, const RECT* rect, RECT* out) {
    // Without a clip the dirty rectangle is used as it is, and an empty or inverted one (left >=
    // right or top >= bottom) means there is nothing to draw.
    if (!state->hasClip) {
        *out = *rect;
        return out->left < out->right && out->top < out->bottom;
    }
    return GearRectIntersect(out, rect, &state->clip);
}

// The box a blit at (x, y) of that size covers lies outside the clip: nothing to draw.
// Most sprites miss the few small rectangles of a frame; their blits need not be set up.
bool Misses(int32_t x, int32_t y, const SIZE& size, const RECT& clip) {
    // Widened to 64 bits so that x + size.cx cannot overflow int32. Edges are half-open: with x=10
    // and cx=5 the box covers 10..14, and a clip starting at left=15 gives 15 < 15, which is
    // false, so the blit misses.
    return !(int64_t(x) < clip.right && clip.left < int64_t(x) + size.cx && int64_t(y) < clip.bottom &&
             clip.top < int64_t(y) + size.cy);
}

// inner is not empty and lies inside outer.
bool Within(const RECT& inner, const RECT& outer) {
    // An empty inner never counts as inside, so an empty dirty rectangle can never let CoversWhole
    // claim coverage.
    return inner.left < inner.right && inner.top < inner.bottom && outer.left <= inner.left &&
           outer.top <= inner.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// Only x and y are used; the depth in p[2] is dropped.
POINT Truncated(const float* p) { return POINT{GearTruncateCoord(p[0]), GearTruncateCoord(p[1])}; }

// The projected corners (top-left, top-right, bottom-left, bottom-right) form an
// upright rectangle.
bool Upright(const float (*c)[3]) {
    // Exact float comparisons: both left corners share an x, both top corners share a y, and so
    // on. The last two tests reject mirrored shapes. For example, corners
    // (10,0),(0,0),(10,5),(0,5) fail c[1][0] >= c[0][0] and fall through to the parallelogram or
    // quad path.
    return c[0][0] == c[2][0] && c[0][1] == c[1][1] && c[1][0] == c[3][0] && c[2][1] == c[3][1] &&
           c[1][0] >= c[0][0] && c[2][1] >= c[0][1];
}

// Both pairs of opposite edges agree: a parallelogram, not a trapezoid.
bool Parallelogram(const float (*c)[3]) {
    // Compares the top and bottom edge vectors, and the left and right edge vectors, allowing less
    // than one unit per component. A top edge with dx 100 and a bottom edge with dx 100.4 differ
    // by 0.4 and still count as a parallelogram.
    return std::fabs((c[3][0] - c[2][0]) - (c[1][0] - c[0][0])) < 1 &&
           std::fabs((c[3][1] - c[2][1]) - (c[1][1] - c[0][1])) < 1 &&
           std::fabs((c[2][0] - c[0][0]) - (c[3][0] - c[1][0])) < 1 &&
           std::fabs((c[2][1] - c[0][1]) - (c[3][1] - c[1][1])) < 1;
}

}  // namespace

// An object from the registry is kept only if it casts to GearSpriteBg.
ref_ptr<GearSpriteBg> GearMakeSpriteBg() {
    ref_ptr<GearSpriteBg> sprite;
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) {
        ref_ptr<IUnknown> made;
        if (SUCCEEDED(mng->CreateInstance(CLSID_GearSpriteBg, made.ReceiveUnknown())))
            sprite = ref_ptr<GearSpriteBg>(dynamic_cast<GearSpriteBg*>(made.Get()));
    }
    // Covers three cases: no interface manager, a failed CreateInstance, or a registry object of
    // some other type.
    if (!sprite) sprite = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    return sprite;
}

// Marked as both drawing and painting.
GearSpriteBg::GearSpriteBg() {
    GearJob::SetFlags(GEAR_JOB_DRAW | GEAR_JOB_PAINT);
    SetPaintsInsideState();
}

void GearSpriteBg::Hold(IGBg* image) {
    // Setting the same picture again changes nothing, so the cached info survives.
    if (image == pendingImage_.Get()) return;
    pendingImage_ = GearCountedPtr<IGBg>(image);
    Unsettle();
    // A new picture drops the cached node, so the next Info() call reads the new picture's node.
    info_.Release();
}

IGCDBNode* GearSpriteBg::Info() {
    // Fetched lazily and cached until Hold changes the picture. If the picture gives no node, the
    // lookup is repeated on every call.
    if (!info_.Get() && pendingImage_.Get()) info_ = GearCountedPtr<IGCDBNode>(pendingImage_->GetInfo());
    return info_.Get();
}

HRESULT GearSpriteBg::SetBgLayer(IGBg* image, const char* layer, int index) {
    // Drops both the picture and the image source. pendingRect_ keeps its last value.
    if (!image) {
        Hold(nullptr);
        source_.Release();
        return S_OK;
    }
    // Hold must come first, because SelectLayer reads Info() from pendingImage_.
    Hold(image);
    return SelectLayer(layer, index);
}

HRESULT GearSpriteBg::SetBgRect(IGBg* image, const RECT* rect) {
    // A null image goes down SetBgLayer's drop path.
    if (!image) return SetBgLayer(nullptr, nullptr, 0);
    Hold(image);
    return SetSourceRect(rect);
}

HRESULT GearSpriteBg::SetBg(IGBg* image) {
    if (!image) return SetBgLayer(nullptr, nullptr, 0);
    Hold(image);
    return SelectPattern(0);
}

HRESULT GearSpriteBg::GetBg(IGBg** out, RECT* rect) {
    if (!pendingImage_.Get()) return E_FAIL;
    // The caller receives its own reference and must release it.
    if (out) {
        pendingImage_->AddRef();
        *out = pendingImage_.Get();
    }
    // Reports the pending rectangle, which may not have been drawn yet.
    if (rect) *rect = pendingRect_;
    return S_OK;
}

HRESULT GearSpriteBg::SetSourceRect(const RECT* rect) {
    if (!pendingImage_.Get()) return E_FAIL;
    // A null rectangle selects the picture's own full rectangle.
    const RECT next = rect ? *rect : *pendingImage_->GetRect();
    // Many jobs set the same cell every frame.
    if (!SameRect(next, pendingRect_)) {
        pendingRect_ = next;
        Unsettle();
    }
    // Runs on every call, even when the rectangle is unchanged. For example, {32,0,64,48} gives a
    // size of 32 x 48.
    SetSize(pendingRect_.right - pendingRect_.left, pendingRect_.bottom - pendingRect_.top);
    return S_OK;
}

HRESULT GearSpriteBg::GetSourceRect(RECT* out) {
    if (!pendingImage_.Get()) return E_FAIL;
    if (out) *out = pendingRect_;
    return S_OK;
}

HRESULT GearSpriteBg::SelectPattern(int index) {
    if (!pendingImage_.Get()) return E_FAIL;
    IGCDBNode* info = Info();
    auto get = [info](const char* path) {
        IGCDBDataLong* v = info->FindLong(path);
        return v ? v->GetValue() : 0;
    };
    // A missing key reads as 0.
    const int32_t num = info ? get("PgxInfo/num") : 0;
    // A count of 0 or 1, or no info at all, means the picture is no strip, so the whole picture is
    // used.
    if (num < 2) return SetSourceRect(nullptr);
    // This line is reached only when num >= 2, which requires a non-null info, so the lambda never
    // reads through a null node.
    const int32_t width = get("PgxInfo/width"), height = get("PgxInfo/height");
    // A negative index would reach left of the picture.
    const int32_t i = std::clamp(index, 0, num - 1);
    // With num=4, width=32, height=48 and index=5, i becomes 3 and the cell is {96,0,128,48}.
    const RECT cell{i * width, 0, (i + 1) * width, height};
    return SetSourceRect(&cell);
}

HRESULT GearSpriteBg::SelectLayer(const char* layer, int index) {
    if (!pendingImage_.Get()) return E_FAIL;
    RECT r{0, 0, 0, 0};
    IGCDBNode* info = Info();
    // Layer "face" with index 2 looks up "LayerInfo/face/2". A null layer skips the lookup.
    IGCDBNode* node = info && layer ? info->FindNode(GearFormatString("LayerInfo/%s/%d", layer, index).c_str()) : nullptr;
    if (node) {
        IGCDBData* data = node->FindData("rect");
        // Only a long array is accepted, read as left, top, right, bottom. Anything else leaves r
        // at zero, which gives a 0 x 0 sprite.
        if (data && data->GetType() == GEAR_CDB_TYPE_LONGARRAY) {
            auto* v = static_cast<IGCDBDataLongArray*>(data);
            r = RECT{v->GetValue(0), v->GetValue(1), v->GetValue(2), v->GetValue(3)};
        }
    }
    return SetSourceRect(&r);
}

HRESULT GearSpriteBg::SetImageSource(IGImage* source) {
    // A null source clears it. Unsettle makes sure UpdateState runs again.
    source_ = GearCountedPtr<IGImage>(source);
    Unsettle();
    return S_OK;
}

bool GearSpriteBg::UpdateState(const GearSpriteState* parent, IGDrawTarget* target) {
    // The drawn values are kept before they are overwritten, so the change test can compare
    // against the last frame.
    const IGBg* oldImage = drawnImage_.Get();
    const RECT oldRect = drawnRect_;
    const int oldMode = drawnMode_;
    // Mostly the same picture frame after frame: no count taken and given back for it.
    if (drawnImage_.Get() != pendingImage_.Get()) drawnImage_ = pendingImage_;
    drawnRect_ = pendingRect_;
    drawnMode_ = pendingMode_;
    // Runs after the pending values have been copied, so anything the source sets now stays
    // pending until the next call.
    if (source_.Get()) source_->Update(this);
    const bool moved = GearSprite::UpdateState(parent, target);
    // Against what is drawn now, and against what the provider has just asked for.
    auto differs = [&](const IGBg* image, const RECT& rect, int mode) {
        return oldImage != image || !SameRect(oldRect, rect) || oldMode != mode;
    };
    // An image source may change the picture in any frame, and what it asked for now is
    // taken in at the next call.
    const bool taken = drawnImage_.Get() == pendingImage_.Get() && SameRect(drawnRect_, pendingRect_) &&
                       drawnMode_ == pendingMode_;
    // With a source the sprite stays unsettled in every frame, so UpdateState is called again in
    // the next one.
    if (source_.Get() || !taken) Unsettle();
    // Also true when the source's new request already differs from the last drawn frame, so that
    // change is reported one frame early rather than missed.
    return moved || differs(drawnImage_.Get(), drawnRect_, drawnMode_) ||
           differs(pendingImage_.Get(), pendingRect_, pendingMode_);
}

void GearSpriteBg::Draw(IGBg* target, const GearSpriteState* state, const RECT* rect) {
    IGBg* image = drawnImage_.Get();
    // Nothing is drawn until UpdateState has taken in a picture.
    if (!image || !target || !state || !rect) return;
    RECT clip;
    if (!ClipOf(state, rect, &clip)) return;
    const int alpha = state->alpha;
    if (!state->hasMatrix) {
        const SIZE size{state->size[0], state->size[1]};
        // Top-left corner is the position minus the origin, truncated to whole pixels.
        const int32_t x = GearTruncateCoord(state->position[0] - state->origin[0]);
        const int32_t y = GearTruncateCoord(state->position[1] - state->origin[1]);
        if (!Misses(x, y, size, clip)) target->Blt(image, x, y, alpha, &drawnRect_, &size, &clip, drawnMode_);
        return;
    }
    // Corner order is top-left, top-right, bottom-left, bottom-right.
    const float(*c)[3] = state->corners;
    const POINT tl = Truncated(c[0]), tr = Truncated(c[1]), bl = Truncated(c[2]), br = Truncated(c[3]);
    if (Upright(c)) {
        // The shape test uses the float corners, but the size comes from the truncated corners.
        const SIZE size{br.x - tl.x, br.y - tl.y};
        if (!Misses(tl.x, tl.y, size, clip)) target->Blt(image, tl.x, tl.y, alpha, &drawnRect_, &size, &clip, drawnMode_);
    } else if (Parallelogram(c)) {
        // Three points are enough, since the fourth follows from the parallelogram.
        const POINT points[3] = {tl, tr, bl};
        target->PlgBlt(image, &drawnRect_, points, alpha, &clip, drawnMode_);
    } else {
        // Each corner of the source rectangle is mapped to the matching projected corner.
        const RECT& s = drawnRect_;
        const POINT from[4] = {{s.left, s.top}, {s.right, s.top}, {s.left, s.bottom}, {s.right, s.bottom}};
        const POINT to[4] = {tl, tr, bl, br};
        target->QuadBlt(image, from, to, alpha, &clip, false, drawnMode_);
    }
}

bool GearSpriteBg::CoversWhole(IGBg* target, const GearSpriteState* state, const RECT& rect) {
    // An upright copy of an opaque picture at full opacity, one source pixel for each pixel
    // drawn, all of its source inside the picture: the blit writes each pixel it reaches
    // from the source alone.
    IGBg* image = drawnImage_.Get();
    // Any of these (invisible, translucent, transformed, a non-normal mode, a picture with alpha)
    // means the blit would not decide the pixels alone.
    if (!image || !target || !state || !state->visible || state->alpha != 255 || state->hasMatrix ||
        drawnMode_ != GEAR_BLT_NORMAL || image->HasAlpha())
        return false;
    const SIZE size{state->size[0], state->size[1]};
    // No stretching is allowed. drawnRect_ {0,0,64,64} with a sprite size of 64 x 32 fails here.
    if (drawnRect_.right - drawnRect_.left != size.cx || drawnRect_.bottom - drawnRect_.top != size.cy ||
        !Within(drawnRect_, *image->GetRect()))
        return false;
    // Parts of rect outside the clip would not be drawn at all.
    if (state->hasClip && !Within(rect, state->clip)) return false;
    const int32_t x = GearTruncateCoord(state->position[0] - state->origin[0]);
    const int32_t y = GearTruncateCoord(state->position[1] - state->origin[1]);
    // With x=10, y=20 and size 100 x 50, the blit covers 10..110 by 20..70. Rect {10,20,110,70}
    // passes; a rect starting at left=9 fails.
    return Within(rect, *target->GetRect()) && x <= rect.left && y <= rect.top &&
           rect.right <= int64_t(x) + size.cx && rect.bottom <= int64_t(y) + size.cy;
}

GearSpriteBox::GearSpriteBox() {
    // Marked as both drawing and painting, like the picture sprite.
    GearJob::SetFlags(GEAR_JOB_DRAW | GEAR_JOB_PAINT);
    SetPaintsInsideState();
}

bool GearSpriteBox::UpdateState(const GearSpriteState* parent, IGDrawTarget* target) {
    const int oldMode = drawnMode_;
    // Colours are compared as packed words.
    const uint32_t oldColour = drawnColour_.Word();
    drawnMode_ = pendingMode_;
    drawnColour_ = GearColor::FromWord(pendingColour_);
    const bool moved = GearSprite::UpdateState(parent, target);
    // A colour or mode change counts as a visible change, even when the sprite has not moved.
    return moved || oldMode != drawnMode_ || oldColour != drawnColour_.Word();
}

void GearSpriteBox::Draw(IGBg* target, const GearSpriteState* state, const RECT* rect) {
    if (!target || !state || !rect) return;
    RECT clip;
    if (!ClipOf(state, rect, &clip)) return;
    const uint32_t colour = drawnColour_.Rgb();
    // The sprite's alpha is combined with the colour's own alpha.
    const int opacity = GearAlphaMultiply(state->alpha, drawnColour_.alpha);
    if (!state->hasMatrix) {
        const int32_t x = GearTruncateCoord(state->position[0] - state->origin[0]);
        const int32_t y = GearTruncateCoord(state->position[1] - state->origin[1]);
        // Unlike the picture sprite, there is no Misses test, so the fill is always handed to the
        // target together with the clip.
        const RECT box{x, y, x + state->size[0], y + state->size[1]};
        target->FillRect(colour, opacity, &box, &clip, drawnMode_);
        return;
    }
    const float(*c)[3] = state->corners;
    const POINT tl = Truncated(c[0]), tr = Truncated(c[1]), bl = Truncated(c[2]), br = Truncated(c[3]);
    // There is no parallelogram case: any non-upright shape is filled as a quad.
    if (Upright(c)) {
        const RECT box{tl.x, tl.y, br.x, br.y};
        target->FillRect(colour, opacity, &box, &clip, drawnMode_);
    } else {
        const POINT points[4] = {tl, tr, bl, br};
        target->FillQuad(points, colour, opacity, &clip, drawnMode_);
    }
}
