// GearScSepiaSprite recolours in place what lies beneath it: each pixel of the dirty area
// becomes the tone-table entry of its grey level, which turns the screen sepia or
// monochrome. The overlay layer shows one for "#sep" and "#mono" over the whole screen.
// It never carries a matrix of its own; under an inherited matrix it draws nothing.
#pragma once
#include <array>
#include <cstdint>

#include "engine/image/i_bg.h"
#include "engine/sprite/sprite.h"

class GearScSepiaSprite : public GearSprite {
public:
    // The tone table from the picture (null: the grey ramp).
    explicit GearScSepiaSprite(IGBg* toneImage = nullptr);

    void SetMatrix(const float matrix[16]) override { (void)matrix; }
    void Draw(IGBg* dest, const GearSpriteState* state, const RECT* dirty) override;
    bool UpdateState(const GearSpriteState* parent, IGDrawTarget* target) override;
    // Entry i is the grey ramp i * 0x010101, then the picture's first min(w*h, 256) pixels
    // in memory order (alpha cleared) replace the entries they reach. 0.
    virtual HRESULT SetToneTable(IGBg* image);

    // Recolours rect of dest (clamped to the picture).
    void ApplyTone(IGBg* dest, const RECT& rect) const;
    const std::array<uint32_t, 256>& ToneTable() const { return toneTable_; }

private:
    std::array<uint32_t, 256> toneTable_{};
    bool toneChanged_ = false;
};
