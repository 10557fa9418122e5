// A draw target: the picture drawn jobs are drawn into (the root job's back buffer, or
// a job's own picture): a picture without alpha made by SetSize, its clear colour and
// its dirty-rectangle set. Made through the registry (CLSID_GearDrawTarget2D); the root
// job holds its main target. The picture and the set are the target's, lent out.
#pragma once
#include <cstdint>

#include "engine/base/object.h"
#include "engine/base/win_types.h"
#include "engine/image/i_bg.h"

inline constexpr GUID CLSID_GearDrawTarget2D = MakeGUID("{42FDD2D5-7FDA-45DA-B07A-0DE5AFC47CB1}");

class GearMultiRects;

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
