// GearDrawTarget2D: the picture sprites are drawn into (the back buffer of the
// root job, the private picture of a sprite effector): a picture without
// alpha made by SetSize, its clear colour and its dirty-rectangle set.
#pragma once

#include "engine/base/ref_ptr.h"
#include "engine/image/multi_rects.h"
#include "engine/image/bg.h"

inline constexpr GUID CLSID_GearDrawTarget2D = MakeGUID("{42FDD2D5-7FDA-45DA-B07A-0DE5AFC47CB1}");

struct IGDrawTarget : IUnknown {
    // 1: the two-dimensional target.
    virtual int GetType() = 0;
    // A new picture of that size (old content dropped) and a dirty set over it
    // with 16 x 32 cells.
    virtual HRESULT SetSize(const SIZE* size) = 0;
    virtual const SIZE* GetSize() = 0;
    // 0xAARRGGBB; alpha 0 makes Clear do nothing, otherwise it is the opacity.
    virtual HRESULT SetClearColor(uint32_t argb) = 0;
    virtual HRESULT Clear(const RECT* rect) = 0;
    virtual GearMultiRects* GetRects() = 0;
    // Null before SetSize.
    virtual IGBg* GetBg() = 0;
};

class GearDrawTarget2D final : public GearUnknownImpl<IGDrawTarget> {
public:
    GearDrawTarget2D();

    int GetType() override { return 1; }
    HRESULT SetSize(const SIZE* size) override;
    const SIZE* GetSize() override { return &size_; }
    HRESULT SetClearColor(uint32_t argb) override {
        clearColor_ = argb;
        return S_OK;
    }
    HRESULT Clear(const RECT* rect) override;
    GearMultiRects* GetRects() override { return rects_.Get(); }
    IGBg* GetBg() override { return bg_.Get(); }

private:
    SIZE size_;
    uint32_t clearColor_ = 0xFF000000u;
    ref_ptr<GearMultiRects> rects_;
    ref_ptr<IGBg> bg_;
};
