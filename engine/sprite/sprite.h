// GearSprite: the drawable job. It carries the look of a rectangle (visibility, opacity,
// position, origin, size, an optional clip and an optional matrix) and, once a frame,
// derives its absolute state from its parent's. The base paints nothing: it is the
// container and transform node; painting sprites derive from it and add GEAR_JOB_PAINT.
//
// Setters write the local state only; the root job finds a change by comparing this
// frame's absolute state with the last one, and redraws the old and new areas.
//
// A text makes two sprites per character, so a sprite carries only what most sprites use:
// the clip, matrix, anchor and matrix builder are made when first set, the absolute state
// when the sprite is first updated, and the previous state is kept only while it differs
// from the current one.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/image/draw_target.h"
#include "engine/image/sprite_state.h"
#include "engine/job/job.h"
#include "engine/sprite/sprite_matrix.h"

// What a sprite takes from its parent.
enum GEAR_SPRITE_INHERIT : int32_t {
    GEAR_SPRITE_INHERIT_VISIBLE = 0x1,
    GEAR_SPRITE_INHERIT_POSITION = 0x2,
    GEAR_SPRITE_INHERIT_ALPHA = 0x4,
    GEAR_SPRITE_INHERIT_MATRIX = 0x8,
    GEAR_SPRITE_INHERIT_CLIP = 0x10,
    GEAR_SPRITE_INHERIT_ALL = -1,
};

// Where the anchor lies: one horizontal and one vertical bit; a coordinate without its
// bit comes from the anchor point (mode 0: the anchor point itself).
enum GEAR_SPRITE_ANCHOR : int32_t {
    GEAR_SPRITE_ANCHOR_LEFT = 0x1,
    GEAR_SPRITE_ANCHOR_CENTER = 0x2,
    GEAR_SPRITE_ANCHOR_RIGHT = 0x4,
    GEAR_SPRITE_ANCHOR_TOP = 0x10,
    GEAR_SPRITE_ANCHOR_MIDDLE = 0x20,
    GEAR_SPRITE_ANCHOR_BOTTOM = 0x40,
    GEAR_SPRITE_ANCHOR_POINT = 0,
};

class GearSprite : public GearJob {
public:
    // A plain sprite changes only through its setters.
    GearFrameDue FrameDue() override {
        return GearIsExactly<GearSprite>(this) ? GearFrameDue::None() : GearFrameDue::EveryFrame();
    }
    GearSprite();

    virtual void SetVisible(bool visible) {
        if (visible != local_.visible) EditLocal().visible = visible;
    }
    virtual bool IsVisible() { return local_.visible; }
    virtual void SetPosition(const float position[3]);
    virtual void SetPosition(int x, int y, int z);
    virtual const float* GetPosition() { return local_.position; }
    virtual void SetOrigin(const float origin[3]);
    virtual void SetOrigin(int x, int y);
    virtual const float* GetOrigin() { return local_.origin; }
    virtual void GetOrigin(int* x, int* y);
    virtual void SetSize(int width, int height);
    virtual void SetSize(const int size[2]) { SetSize(size[0], size[1]); }
    virtual void GetSize(int* width, int* height);
    virtual const int* GetSize() { return local_.size; }
    virtual void SetAlpha(uint8_t alpha) {
        if (alpha != local_.alpha) EditLocal().alpha = alpha;
    }
    virtual uint8_t GetAlpha() { return local_.alpha; }
    // Null: no matrix.
    virtual void SetMatrix(const float matrix[16]);
    virtual const float* GetMatrix() { return local_.hasMatrix ? extras_->matrix : nullptr; }
    // In the parent's coordinates, relative to its top-left; null: no clip.
    virtual void SetClipRect(const RECT* clip);
    virtual const RECT* GetClipRect() { return local_.hasClip ? &extras_->clip : nullptr; }
    virtual void SetInheritFlags(int32_t flags) {
        inherit_ = flags;
        Touch();
    }
    virtual int32_t GetInheritFlags() { return inherit_; }
    // On the absolute state: inside the clip and the rectangle (or the projected quad).
    bool HitTest(const POINT* point) override;
    // A screen point relative to the sprite's origin point.
    virtual float* ToLocal(float out[3], const float in[3]);
    // The next frame reports a change even when nothing visible changed.
    virtual void Invalidate() { EditLocal().dirty = true; }
    virtual HRESULT SetAnchorPoint(const float point[3]);
    virtual HRESULT SetAnchorPoint(float x, float y, float z);
    virtual HRESULT SetAnchorPoint(int x, int y, int z);
    virtual HRESULT SetAnchorMode(int32_t mode) {
        More().anchorMode = mode;
        return S_OK;
    }
    // The pivot of scale and rotation, relative to the origin, from the local state.
    virtual const float* GetAnchorOffset();
    virtual HRESULT GetAnchorPoint(int* x, int* y, int* z);
    virtual HRESULT GetAnchorPoint(int* x, int* y);

    bool UpdateState(const GearSpriteState* parent, IGDrawTarget* target) override;
    const GearSpriteState* GetState() override;
    const GearSpriteState* GetPrevState() override { return previous_ ? previous_.get() : GearSprite::GetState(); }
    // Marks the area the sprite covered for redrawing; clear forgets both states.
    void ResetState(bool clear) override;

    // The parameter block that Apply turns into this sprite's matrix.
    GearSpriteMatrix& MatrixBuilder() { return More().builder; }

protected:
    // The local state's common part; the rest is in the extras (defaults while there are none).
    struct Local {
        float position[3] = {0, 0, 0};
        float origin[3] = {0, 0, 0};
        int32_t size[2] = {0, 0};
        int32_t inputFlags = 0;  // GEAR_UI_FLAG
        uint8_t alpha = 255;
        bool visible = true;
        bool dirty = false;
        bool hasClip = false;
        bool hasMatrix = false;
    };
    const Local& LocalState() const { return local_; }
    // For writing: the next UpdateState computes the state afresh. The setters write only
    // what differs, bit for bit: many jobs set their sprites' places every frame, mostly to
    // where they are, and a state left as it was is not worked out again.
    Local& EditLocal() {
        Touch();
        return local_;
    }
    // The next UpdateState works the state out again.
    void Touch() {
        localChanged_ = true;
        Unsettle();
    }

private:
    struct Extras {
        GearSpriteMatrix builder;
        float matrix[16] = {};
        RECT clip{0, 0, 0, 0};
        int32_t anchorMode = GEAR_SPRITE_ANCHOR_CENTER | GEAR_SPRITE_ANCHOR_MIDDLE;
        float anchorPoint[3] = {0, 0, 0};
        float anchorOffset[3] = {0, 0, 0};
    };
    // Writing the extras changes the local state too.
    Extras& More();
    // The local state as a whole record, as UpdateState starts from it.
    void LocalRecord(GearSpriteState& out) const;

    // Gives the current state a new serial.
    void Renumber();

    Local local_;
    // The absolute state depends only on the local state, the parent's state and the
    // target: while none of them changes, UpdateState keeps the state it has (an idle
    // stage's sprites cost no work). The parent's state is known by its serial.
    bool localChanged_ = true;
    bool seenKnown_ = false;               // the inputs below were known when it was made
    GearJob* seenParent_ = nullptr;        // whose state it was made from (none: no parent state)
    uint64_t seenParentSerial_ = 0;
    int32_t inherit_ = GEAR_SPRITE_INHERIT_ALL;
    std::unique_ptr<Extras> extras_;
    std::unique_ptr<GearSpriteState> current_;   // none: the initial record
    std::unique_ptr<GearSpriteState> previous_;  // none: the same as the current one
};
