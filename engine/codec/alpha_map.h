// An alpha map: a plain 8-bit grey picture, one byte per pixel, rows top to bottom; the
// rule image of the cross fade. Made from a picture's luminance (weighted by its alpha
// when it has one) or read from its "AMAP" file: a 20-byte header (magic, u16 width,
// u16 height, u32 bits per value 8, u32 packed size, u32 unpacked size) and the bytes
// packed with the engine's LZSS.
#pragma once
#include <cstdint>

#include "engine/base/object.h"
#include "engine/image/bg.h"
#include "engine/stream/i_stream.h"

inline constexpr GUID CLSID_GearAlphaMap = MakeGUID("{5EC3E3F9-F77E-4393-B566-0D97D2C6BD1E}");

struct IGAlphaMap : IUnknown {
    // A zeroed map of that size (the old bytes go); E_FAIL for a negative size.
    virtual HRESULT Create(int width, int height) = 0;
    // A map of the picture's size from its pixels; E_FAIL without a picture.
    virtual HRESULT CreateFromBg(IGBg* image) = 0;
    virtual HRESULT FreeBits() = 0;
    virtual HRESULT Clear() = 0;
    virtual const SIZE* GetSize() = 0;
    // The top-left byte; null for an empty map.
    virtual uint8_t* GetBits() = 0;
    virtual int GetPitch() = 0;
    // 0 when the whole file was written; E_FAIL otherwise.
    virtual HRESULT Save(IGStream* out) = 0;
    // 0 and the file's map, or E_FAIL with the old map kept.
    virtual HRESULT Load(IGStream* in) = 0;
    // Whether an AMAP header stands at the position, which is kept.
    virtual bool CanLoad(IGStream* in) = 0;
};
