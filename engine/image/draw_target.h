// GearDrawTarget2D, the two-dimensional draw target (IGDrawTarget).
#pragma once

#include "engine/base/ref_ptr.h"
#include "engine/image/i_draw_target.h"
#include "engine/image/multi_rects.h"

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
    // Defaults to opaque black, so Clear on a fresh target fills with 0x000000 at opacity 255.
    uint32_t clearColor_ = 0xFF000000u;
    // Made in the constructor, so GetRects is never null; SetSize only re-initialises it.
    ref_ptr<GearMultiRects> rects_;
    // Stays empty until SetSize succeeds in creating a picture.
    ref_ptr<IGBg> bg_;
};
