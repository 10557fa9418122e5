// The two painting sprites. GearSpriteBg draws a rectangle of a picture (given directly,
// as a cell of the picture's pattern strip or as a named layer rectangle) stretched to
// its size, through its absolute matrix when it has one. GearSpriteBox fills its
// rectangle or quad with one colour.
//
// Setters write pending values; UpdateState takes them in once a frame, so a change made
// during a frame shows whole in the next one, and the change test sees it.
#pragma once
#include "engine/base/counted_ptr.h"
#include "engine/config/cdb_node.h"
#include "engine/image/bg.h"
#include "engine/image/gear_color.h"
#include "engine/sprite/image_source.h"
#include "engine/sprite/sprite.h"

inline constexpr GUID CLSID_GearSpriteBg = MakeGUID("{16A247B5-6F7E-4570-BBFF-86EB531A8480}");
inline constexpr GUID CLSID_GearSpriteBox = MakeGUID("{D47985D6-FFF0-4C32-9621-84E0B2B49BAE}");

class GearSpriteBg : public GearSprite {
public:
    GearFrameDue FrameDue() override {
        return GearIsExactly<GearSpriteBg>(this) ? GearFrameDue::None() : GearFrameDue::EveryFrame();
    }
    GearSpriteBg();
    // Its setters take effect in the drawing pass; a step has nothing to do, so the walk lists
    // it without stepping it.
    void Step() override {
        if (GearIsExactly<GearSpriteBg>(this)) RestInWalk();
    }

    bool HitTest(const POINT* point) override { return GearSprite::HitTest(point); }
    void Draw(IGBg* target, const GearSpriteState* state, const RECT* rect) override;
    bool CoversWhole(IGBg* target, const GearSpriteState* state, const RECT& rect) override;
    bool UpdateState(const GearSpriteState* parent, IGDrawTarget* target) override;

    // Each sets the picture (null drops it and the image source, and answers 0), then
    // selects a layer rectangle, a rectangle or the first pattern.
    virtual HRESULT SetBgLayer(IGBg* image, const char* layer, int index);
    virtual HRESULT SetBgRect(IGBg* image, const RECT* rect);
    virtual HRESULT SetBg(IGBg* image);
    // E_FAIL without a picture; else the picture (counted) and its rectangle.
    virtual HRESULT GetBg(IGBg** out, RECT* rect);
    // "LayerInfo/<layer>/<index>"; a missing one selects nothing (size 0 x 0).
    virtual HRESULT SelectLayer(const char* layer, int index);
    // Null: the whole picture. The sprite takes the rectangle's size. E_FAIL without a picture.
    virtual HRESULT SetSourceRect(const RECT* rect);
    // Cell of a horizontal strip of "PgxInfo/num" cells, limited to the last (and the
    // first); the whole picture when it is no strip.
    virtual HRESULT SelectPattern(int index);
    virtual HRESULT GetSourceRect(RECT* out);
    virtual HRESULT SetImageSource(IGImage* source);
    virtual IGImage* GetImageSource() { return source_.Get(); }
    // GEAR_BG_BLT_MODE.
    virtual HRESULT SetBlendMode(int mode) {
        if (mode != pendingMode_) Unsettle();
        pendingMode_ = mode;
        return S_OK;
    }
    virtual int GetBlendMode() { return pendingMode_; }
    virtual HRESULT SetHitTestFlag(bool flag) {
        hitTestFlag_ = flag;
        return S_OK;
    }
    virtual bool GetHitTestFlag() { return hitTestFlag_; }

private:
    void Hold(IGBg* image);
    IGCDBNode* Info();

    GearCountedPtr<IGImage> source_;
    GearCountedPtr<IGBg> drawnImage_;
    RECT drawnRect_{0, 0, 0, 0};
    int drawnMode_ = 0;
    GearCountedPtr<IGBg> pendingImage_;
    RECT pendingRect_{0, 0, 0, 0};
    int pendingMode_ = 0;
    bool hitTestFlag_ = false;
    GearCountedPtr<IGCDBNode> info_;
};

// A picture sprite made through the registry, where another class may stand in for it;
// a plain one where the registry makes none of that type.
ref_ptr<GearSpriteBg> GearMakeSpriteBg();

class GearSpriteBox : public GearSprite {
public:
    GearSpriteBox();

    void Draw(IGBg* target, const GearSpriteState* state, const RECT* rect) override;
    bool UpdateState(const GearSpriteState* parent, IGDrawTarget* target) override;

    // 0xAABBGGRR.
    virtual HRESULT SetColor(uint32_t colour) {
        if (colour != pendingColour_) Unsettle();
        pendingColour_ = colour;
        return S_OK;
    }
    virtual HRESULT GetColor(uint32_t* out) {
        if (out) *out = pendingColour_;
        return S_OK;
    }
    virtual HRESULT SetBlendMode(int mode) {
        if (mode != pendingMode_) Unsettle();
        pendingMode_ = mode;
        return S_OK;
    }
    virtual int GetBlendMode() { return pendingMode_; }

private:
    int drawnMode_ = 0;
    GearColor drawnColour_ = GearColor::FromWord(0xFFFFFFFFu);
    int pendingMode_ = 0;
    uint32_t pendingColour_ = 0xFFFFFFFFu;
};
