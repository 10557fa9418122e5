// SfWipe: reveals the new picture line by line (rows or columns) in one of eight
// directions, each line fading in over a short window, optionally in bands whose lines
// run in reverse order. SfRasterFade: both pictures ripple sideways row by row on a sine
// wave while the new one fades in, with a white flash half way.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/fader/fader_pictures.h"

enum SfWipeDirection : int {
    SF_WIPE_DEFAULT = 0,  // as right, with the whole new picture once the time is over
    SF_WIPE_UP = 1,
    SF_WIPE_LEFT = 2,
    SF_WIPE_RIGHT = 3,
    SF_WIPE_DOWN = 4,
    SF_WIPE_BOTH_H = 5,
    SF_WIPE_BOTH_V = 6,
    SF_WIPE_BOTH_H2 = 7,
    SF_WIPE_BOTH_V2 = 8,
};

struct SfWipeStrip {
    int start = 0, end = 0;  // ms
    RECT source{};           // one row or column of the new picture
    int x = 0, y = 0;        // where it is drawn
    uint8_t alphaStart = 0, alphaEnd = 255, alpha = 0;
};

class SfWipe final : public SfHoldFrom<GearUnknownImpl<IGFaderPlugin>> {
public:
    // width: the soft edge in lines (0 acts as 1); direction by name, any case;
    // sudare: the band size in lines (0: no bands).
    SfWipe(int width, const char* direction, int sudare);

    void Prepare(int ms, IGBg* from, IGBg* to) override;
    void Update(int ms, int elapsed, IGBg* picture) override;
    void Draw(IGBg* target, const RECT* clip, IGBg* picture) override;

    static int DirectionOf(const char* name);
    int Direction() const { return direction_; }
    int Width() const { return width_; }
    int Sudare() const { return sudare_; }
    const std::vector<SfWipeStrip>& Strips() const { return strips_; }

private:
    int width_;
    int sudare_;
    int direction_;
    std::vector<SfWipeStrip> strips_;
};

class SfRasterFade final : public SfHoldFrom<GearUnknownImpl<IGFaderPlugin>> {
public:
    SfRasterFade(int period, int wavelength, int oldAmplitude, int newAmplitude);

    void Update(int ms, int elapsed, IGBg* picture) override;
    void Draw(IGBg* target, const RECT* clip, IGBg* picture) override;

    float Level() const { return level_; }
    float Period() const { return period_; }
    float Wavelength() const { return wavelength_; }
    float Phase() const { return phase_; }
    // The sideways shift of row index i of H rows at amplitude a.
    int Shift(int i, int rows, int amplitude) const;
    int OldAmplitude() const;
    int NewAmplitude() const;
    int NewOpacity() const;
    int Flash() const;

private:
    float period_;
    float wavelength_;
    int oldAmplitude_;
    int newAmplitude_;
    uint8_t flash_ = 80;
    float level_ = 0;
    float phase_ = 0;
};
