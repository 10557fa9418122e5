/*
 * Builds the two-dimensional target. SetSize makes a fresh picture without alpha through the
 * registry and re-initialises the dirty set over that picture's rectangle. Clear fills with the
 * stored colour.
 */
#include "engine/image/draw_target.h"

#include "engine/registry/i_interface_mng.h"

GearDrawTarget2D::GearDrawTarget2D() : rects_(new GearMultiRects()) {}

HRESULT GearDrawTarget2D::SetSize(const SIZE* size) {
    if (!size) return E_FAIL;
    size_ = *size;
    // Released before creating, so a failed creation leaves GetBg null and the set initialised
    // over an empty area.
    bg_.Release();
    IGInterfaceMng* mng = GearGetInterfaceMng();
    ref_ptr<IGBg> bg;
    if (mng && SUCCEEDED(mng->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown())) && bg) {
        bg->Create(size->cx, size->cy, false, true);
        bg_ = bg;
    }
    const RECT area = bg_ ? *bg_->GetRect() : RECT{};
    const SIZE cell{16, 32};
    rects_->Init(&area, &cell);
    return S_OK;
}

HRESULT GearDrawTarget2D::Clear(const RECT* rect) {
    const uint32_t alpha = clearColor_ >> 24;
    if (alpha == 0) return S_OK;
    if (!bg_) return E_FAIL;
    // The picture's fills take 0x00RRGGBB, the clear colour's own layout.
    return bg_->FillRect(clearColor_ & 0x00FFFFFFu, int(alpha), rect, nullptr, GEAR_BLT_NORMAL);
}
