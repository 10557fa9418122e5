// A picture: a block of 32-bit 0xAARRGGBB pixels (rows top-down, no padding, 8-byte
// aligned), an alpha flag that says whether the alpha byte is coverage, a colour key,
// named information blocks from the picture file and the information tree built from
// the block named "info".
//
// Pictures are made through the registry (CLSID_GearBg) without pixels, and their maker
// holds them; Create gives them pixels. Every blit, fill and blur reaches other pictures
// only through IGBg, so any IGBg can be a source. Pointers handed out (pixels, row
// table, rectangle, size) stay valid until the pixels are freed or re-created; the
// information tree until an "info" block is added again.
//
// On this platform every picture is plain memory; the "DIB section" flag of Create is
// kept and reported, and GetDC and GetBitmap answer null.
#pragma once
#include <cstdint>

#include "engine/base/object.h"
#include "engine/base/win_types.h"

inline constexpr GUID CLSID_GearBg = MakeGUID("{977A5FBD-0528-4B8C-8F02-1C7BDB71A05D}");

struct IGBuffer;
struct IGCDBNode;

using HDC = void*;
using HBITMAP = void*;

// Create's failures: a width or height below 1; pixels that cannot be had.
inline constexpr HRESULT GEAR_E_BG_EMPTY_SIZE = static_cast<HRESULT>(0x80010001u);
inline constexpr HRESULT GEAR_E_BG_NO_BITMAP = static_cast<HRESULT>(0x80010301u);

enum GEAR_BG_BLT_MODE : int {
    GEAR_BLT_NORMAL = 0,
    GEAR_BLT_ADD = 1,
    GEAR_BLT_SMOOTH = 2,
    GEAR_BLT_OVERLAY = 14,
};

struct IGBg : IUnknown {
    virtual HRESULT Create(int width, int height, bool alpha, bool dibSection) = 0;
    virtual HRESULT Resize(int width, int height) = 0;
    virtual HRESULT SetHasAlpha(bool alpha) = 0;
    virtual void SetColorKey(int key) = 0;
    virtual int GetColorKey() = 0;
    virtual HRESULT Fill(uint32_t colour, const RECT* rect) = 0;
    virtual HRESULT Copy(IGBg* source) = 0;
    virtual void FreeBitmap() = 0;
    virtual const SIZE* GetSize() = 0;
    virtual HRESULT GetWidthHeight(int* width, int* height) = 0;
    virtual const RECT* GetRect() = 0;
    virtual uint32_t* GetBits() = 0;
    virtual const uint32_t* GetBitsConst() = 0;
    virtual bool HasAlpha() = 0;
    virtual int GetPitch() = 0;
    virtual uint32_t* const* GetLineTable() = 0;
    virtual const uint32_t* const* GetLineTableConst() = 0;
    virtual IGCDBNode* GetInfo() = 0;
    virtual HRESULT GetInfoBufferAt(int index, IGBuffer** name, IGBuffer** data) = 0;
    virtual HRESULT FindInfoBuffer(const char* name, IGBuffer** data) = 0;
    virtual HRESULT AddInfoBuffer(const char* name, IGBuffer* data) = 0;
    virtual HRESULT ClearInfoBuffers() = 0;
    virtual HRESULT GetInfoBufferCount(int* count) = 0;
    virtual HDC GetDC() = 0;
    virtual HBITMAP GetBitmap() = 0;

    // Draws sourceRect (null: the whole source) of source with its top-left
    // corner at (x, y), stretched to size when size is given and differs,
    // with opacity (low 8 bits; 0 draws nothing), inside clip (null: the whole
    // picture), in a GEAR_BG_BLT_MODE. E_FAIL for a null source, else 0.
    virtual HRESULT Blt(IGBg* source, int x, int y, int opacity, const RECT* sourceRect, const SIZE* size,
                        const RECT* clip, int mode) = 0;
    // Maps sourcePoints onto destinationPoints (order: top-left, top-right,
    // bottom-left, bottom-right). E_FAIL for an unknown mode into a picture
    // without alpha or a null source.
    virtual HRESULT QuadBlt(IGBg* source, const POINT sourcePoints[4], const POINT destinationPoints[4], int opacity,
                            const RECT* clip, bool fullWidthDivisor, int mode) = 0;
    // sourceRect onto the parallelogram points[0], points[1], points[2].
    virtual HRESULT PlgBlt(IGBg* source, const RECT* sourceRect, const POINT points[3], int opacity,
                           const RECT* clip, int mode) = 0;
    // Blends one 0x00RRGGBB colour over rect ∩ clip ∩ the picture.
    virtual HRESULT FillRect(uint32_t colour, int opacity, const RECT* rect, const RECT* clip, int mode) = 0;
    virtual HRESULT FillQuad(const POINT points[4], uint32_t colour, int opacity, const RECT* clip, int mode) = 0;
    // Paints colour through the alpha channel of mask placed at (x, y).
    virtual HRESULT FillAlpha(IGBg* mask, int x, int y, uint32_t colour, int opacity, const RECT* maskRect,
                              const SIZE* size, const RECT* clip) = 0;
    // Box blur of rect (null: the picture) reaching left, top, right and
    // bottom pixels around each pixel. Always 0.
    virtual HRESULT Blur(int left, int top, int right, int bottom, const RECT* rect) = 0;
};
