// GearBg, the engine's one picture type (IGBg), in plain memory; its blits, fills and
// blurs run on the raster library's row routines.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/base/win_types.h"
#include "engine/image/i_bg.h"
#include "platform/large_block.h"

// Clipping and stepping of one blit. The nearest form keeps source width and
// destination width as error modulus; the smooth form steps in 16.16.
struct GearBltGeometry {
    RECT src;
    RECT dst;
    bool unscaled = true;
    int32_t xError = 0;
    int32_t yError = 0;
    int32_t xRemainder = 0;
    int32_t yRemainder = 0;
    int32_t xStep = 0;
    int32_t yStep = 0;
    int32_t dstWidth = 0;   // column error modulus
    int32_t dstHeight = 0;  // row error modulus

    GearBltGeometry() = default;
};

class GearBg final : public GearUnknownImpl<IGBg> {
public:
    GearBg();
    ~GearBg() override;
    GearBg(const GearBg&) = delete;
    GearBg& operator=(const GearBg&) = delete;

    HRESULT Create(int width, int height, bool alpha, bool dibSection) override;
    HRESULT Resize(int width, int height) override;
    HRESULT SetHasAlpha(bool alpha) override;
    void SetColorKey(int key) override { colorKey_ = key; }
    int GetColorKey() override { return colorKey_; }
    HRESULT Fill(uint32_t colour, const RECT* rect) override;
    HRESULT Copy(IGBg* source) override;
    void FreeBitmap() override;
    const SIZE* GetSize() override { return &size_; }
    HRESULT GetWidthHeight(int* width, int* height) override;
    const RECT* GetRect() override { return &rect_; }
    uint32_t* GetBits() override { return bits_; }
    const uint32_t* GetBitsConst() override { return bits_; }
    bool HasAlpha() override { return alpha_; }
    int GetPitch() override { return pitch_; }
    uint32_t* const* GetLineTable() override { return lines_.data(); }
    const uint32_t* const* GetLineTableConst() override { return lines_.data(); }
    IGCDBNode* GetInfo() override;
    HRESULT GetInfoBufferAt(int index, IGBuffer** name, IGBuffer** data) override;
    HRESULT FindInfoBuffer(const char* name, IGBuffer** data) override;
    HRESULT AddInfoBuffer(const char* name, IGBuffer* data) override;
    HRESULT ClearInfoBuffers() override;
    HRESULT GetInfoBufferCount(int* count) override;
    HDC GetDC() override { return nullptr; }
    HBITMAP GetBitmap() override { return nullptr; }

    HRESULT Blt(IGBg* source, int x, int y, int opacity, const RECT* sourceRect, const SIZE* size, const RECT* clip,
                int mode) override;
    HRESULT QuadBlt(IGBg* source, const POINT sourcePoints[4], const POINT destinationPoints[4], int opacity,
                    const RECT* clip, bool fullWidthDivisor, int mode) override;
    HRESULT PlgBlt(IGBg* source, const RECT* sourceRect, const POINT points[3], int opacity, const RECT* clip,
                   int mode) override;
    HRESULT FillRect(uint32_t colour, int opacity, const RECT* rect, const RECT* clip, int mode) override;
    HRESULT FillQuad(const POINT points[4], uint32_t colour, int opacity, const RECT* clip, int mode) override;
    HRESULT FillAlpha(IGBg* mask, int x, int y, uint32_t colour, int opacity, const RECT* maskRect,
                      const SIZE* size, const RECT* clip) override;
    HRESULT Blur(int left, int top, int right, int bottom, const RECT* rect) override;

    // Clipping and nearest stepping of a blit of source into this picture:
    // 0, or E_FAIL when nothing is to be drawn.
    HRESULT CalcBltGeometry(GearBltGeometry* out, IGBg* source, int x, int y, const RECT* sourceRect,
                            const SIZE* size, const RECT* clip);

    // The flag given to Create; it changes nothing on this platform.
    bool IsDibSection() const { return dib_; }

private:
    HRESULT FillAlphaMask(IGBg* mask, int x, int y, uint32_t colour, int opacity, const RECT* maskRect,
                          const SIZE* size, const RECT* clip);

    bool dib_ = false;
    bool alpha_ = false;
    uint32_t* bits_ = nullptr;
    plat::LargeBlock block_;  // aligned storage of the pixels
    RECT rect_;
    SIZE size_;
    int32_t pitch_ = 0;
    std::vector<uint32_t*> lines_;
    int32_t colorKey_ = -1;
    GearBltGeometry geometry_;  // scratch of the additive blit and the mask fill
    std::map<std::string, ref_ptr<IGBuffer>> infoBuffers_;
    ref_ptr<IGCDBNode> info_;
};

// Fills the product table T1[b][a] = a * b / 255 and the inverse table
// T2[b][a] = a * (255 - b) / 255 (truncating). Called once at registration,
// before the first picture is made; later calls change nothing.
void InitBlendTables();
