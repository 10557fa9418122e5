/*
 * Builds and draws two fades between an old and a new picture. SfWipe cuts the new picture into
 * one-pixel strips in Prepare, each with its own time window. Update then sets every strip's alpha
 * from the elapsed time, and Draw lays the strips over From(). SfRasterFade keeps no per-line
 * state: Update derives a level from 0 to 255 and a wave phase, and Draw computes every amplitude,
 * opacity and flash value from those two. Prepare must run before Update, and Update before Draw,
 * for the strips to carry current alphas.
 */
#include "engine/fader/sf_wipe.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>

#include "engine/fader/ease.h"

namespace {

struct DirectionName {
    const char* name;
    int value;
};
constexpr DirectionName kDirections[] = {
    {"up", SF_WIPE_UP},         {"left", SF_WIPE_LEFT},       {"right", SF_WIPE_RIGHT},
    {"down", SF_WIPE_DOWN},     {"both_h", SF_WIPE_BOTH_H},   {"both_v", SF_WIPE_BOTH_V},
    {"both_h2", SF_WIPE_BOTH_H2}, {"both_v2", SF_WIPE_BOTH_V2},
};

// Folds only ASCII capitals. The names match only if both end at the same place, so "up" does not
// match "upper".
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

// A time past the ends of int stays at the end instead of wrapping.
int SaturatedInt(float value) {
    // The comparison is negated so that NaN also lands on INT_MIN. float(INT_MAX) rounds up to
    // 2^31, so the >= catches every value whose int cast would overflow.
    if (!(value > float(INT_MIN))) return INT_MIN;
    if (value >= float(INT_MAX)) return INT_MAX;
    return int(value);
}

}  // namespace

SfWipe::SfWipe(int width, const char* direction, int sudare)
    : width_(width < 1 ? 1 : width), sudare_(sudare), direction_(DirectionOf(direction)) {}

// A null or unknown name falls back to SF_WIPE_DEFAULT instead of failing.
int SfWipe::DirectionOf(const char* name) {
    if (!name) return SF_WIPE_DEFAULT;
    for (const DirectionName& d : kDirections)
        if (SameName(name, d.name)) return d.value;
    return SF_WIPE_DEFAULT;
}

void SfWipe::Prepare(int ms, IGBg* from, IGBg*) {
    strips_.clear();
    if (!from) return;
    const int w = from->GetSize()->cx, h = from->GetSize()->cy;
    // The default direction adds one whole-picture strip whose window starts and ends at ms. It
    // stays at alphaStart until the time is over and then shows the full picture at once.
    if (direction_ == SF_WIPE_DEFAULT) {
        SfWipeStrip whole;
        whole.start = whole.end = ms;
        whole.source = RECT{0, 0, w, h};
        strips_.push_back(whole);
    }
    const int dir = direction_ == SF_WIPE_DEFAULT ? SF_WIPE_RIGHT : direction_;
    const bool rows = dir == SF_WIPE_UP || dir == SF_WIPE_DOWN || dir == SF_WIPE_BOTH_V || dir == SF_WIPE_BOTH_V2;
    const int lines = rows ? h : w;
    int n = lines;
    // Two-sided directions run from both ends, or from the middle outward, so each side covers
    // half the lines.
    if (dir >= SF_WIPE_BOTH_H) n = lines / 2;
    // g is each line's fade length; successive lines start g / width apart, so about width lines
    // are fading at once. Example: ms 1000, width 10 and n 90 give g 100, so line i fades from 10i
    // to 10i + 100, and the last line, 89, fades from 890 to 990.
    const float g = float(ms) * float(width_) / (float(n) + float(width_));
    // Reverses the line order inside each band of sudare lines; the last band may be shorter.
    // Example: with sudare 4 and 10 lines, p 9 falls in the band at 8 of size 2 and maps to 8,
    // while p 1 maps to 2.
    auto band = [&](int p) {
        if (sudare_ <= 0) return p;
        const int b = sudare_ * (p / sudare_);
        const int size = int(std::min<int64_t>(lines, int64_t{b} + sudare_) - b);
        return b + size - 1 - (p % size);
    };
    auto add = [&](int line, int start, int end) {
        line = band(line);
        SfWipeStrip strip;
        strip.start = start;
        strip.end = end;
        if (rows) {
            strip.source = RECT{0, line, w, line + 1};
            strip.y = line;
        } else {
            strip.source = RECT{line, 0, line + 1, h};
            strip.x = line;
        }
        strips_.push_back(strip);
    };
    for (int i = 0; i < n; ++i) {
        const int start = SaturatedInt(float(i) * g / float(width_));
        const int end = SaturatedInt(float(start) + g);
        switch (dir) {
        case SF_WIPE_UP: add(h - 1 - i, start, end); break;
        case SF_WIPE_DOWN: add(i, start, end); break;
        case SF_WIPE_LEFT: add(w - 1 - i, start, end); break;
        case SF_WIPE_RIGHT: add(i, start, end); break;
        case SF_WIPE_BOTH_H:
            add(i, start, end);
            add(w - 1 - i, start, end);
            break;
        case SF_WIPE_BOTH_H2:
            add(w / 2 - 1 - i, start, end);
            add(w / 2 + i, start, end);
            break;
        case SF_WIPE_BOTH_V:
            add(i, start, end);
            add(h - 1 - i, start, end);
            break;
        default:  // both_v2
            add(h / 2 - 1 - i, start, end);
            add(h / 2 + i, start, end);
            break;
        }
    }
}

void SfWipe::Update(int, int elapsed, IGBg*) {
    for (SfWipeStrip& s : strips_) {
        // Testing elapsed >= end first means a strip with start equal to end never divides by
        // zero. It jumps straight from alphaStart to alphaEnd.
        if (s.alphaStart == s.alphaEnd || elapsed >= s.end) {
            s.alpha = s.alphaEnd;
        } else if (elapsed < s.start) {
            s.alpha = s.alphaStart;
        } else {
            const float t = float(elapsed - s.start) / float(s.end - s.start);
            s.alpha = uint8_t((1.0f - t) * float(s.alphaStart) + t * float(s.alphaEnd));
        }
    }
}

void SfWipe::Draw(IGBg* target, const RECT* clip, IGBg* picture) {
    if (!target) return;
    // The old picture is redrawn opaque every frame, so partly faded strips blend against it
    // rather than against the previous frame.
    if (From()) target->Blt(From(), 0, 0, 255, nullptr, nullptr, clip, GEAR_BLT_NORMAL);
    if (!picture) return;
    for (const SfWipeStrip& s : strips_)
        if (s.alpha > 0) target->Blt(picture, s.x, s.y, s.alpha, &s.source, nullptr, clip, GEAR_BLT_NORMAL);
}

SfRasterFade::SfRasterFade(int period, int wavelength, int oldAmplitude, int newAmplitude)
    // A period or wavelength of 0 would make every angle infinite: 1 stands for it.
    : period_(float(period > 0 ? period : 1)),
      wavelength_(float(wavelength > 0 ? wavelength : 1)),
      oldAmplitude_(oldAmplitude),
      newAmplitude_(newAmplitude) {}

void SfRasterFade::Update(int ms, int elapsed, IGBg*) {
    if (elapsed >= ms)
        level_ = 255.0f;
    else if (elapsed < 0)
        level_ = 0.0f;
    else
        level_ = 255.0f * float(elapsed) / float(ms);
    // The phase advances one full turn every period ms of elapsed time, independent of level.
    phase_ = float(uint32_t(elapsed)) / period_ * 2.0f * kFaderPiF;
}

namespace {
float Fraction(float value, float whole) { return (value * 1000.0f) / (whole * 1000.0f); }
}  // namespace

// Rises from 0 to oldAmplitude with a 1 - cos ease that starts slowly, so the old picture ripples
// harder as the fade goes on.
int SfRasterFade::OldAmplitude() const {
    const float p = Fraction(level_, 255.0f);
    if (p >= 1.0f) return oldAmplitude_;
    if (p < 0.0f) return 0;
    return int(float(oldAmplitude_) * (1.0f - std::cos(p * kFaderPiF / 2.0f)));
}

// Falls from newAmplitude to 0 with 1 - sin, fastest at the start, so the new picture lies flat by
// the end.
int SfRasterFade::NewAmplitude() const {
    const float p = Fraction(level_, 255.0f);
    if (p >= 1.0f) return 0;
    return int(float(newAmplitude_) * (1.0f - std::sin(p * kFaderPiF / 2.0f)));
}

// The value is 0 at p 0, 127 at p 0.5 and 255 at p 1, easing at both ends.
int SfRasterFade::NewOpacity() const {
    const float p = Fraction(level_, 255.0f);
    if (p >= 1.0f) return 255;
    if (p < 0.0f) return 0;
    return int(255.0f * (std::cos(kFaderPiF - p * kFaderPiF) + 1.0f) / 2.0f);
}

// Rises to flash_ over levels 0 to 128 and falls back to 0 by 192. At level 128 the second branch
// takes cos(0), giving the full 80.
int SfRasterFade::Flash() const {
    if (level_ < 128.0f) return int(float(flash_) * (1.0f - std::cos(Fraction(level_, 128.0f) * kFaderPiF / 2.0f)));
    if (level_ < 192.0f) return int(float(flash_) * std::cos(Fraction(level_ - 128.0f, 64.0f) * kFaderPiF / 2.0f));
    return 0;
}

int SfRasterFade::Shift(int i, int rows, int amplitude) const {
    // Odd rows take the opposite phase, so neighbouring rows shift in opposite directions. Draw
    // counts i up from the bottom row, so the factor 0.1 + 0.9 * i / rows gives the bottom row a
    // tenth of the amplitude and rows near the top almost all of it.
    const float odd = (i & 1) ? kFaderPiF : 0.0f;
    const float s = std::sin(float(i) / wavelength_ * 2.0f * kFaderPiF + phase_ + odd);
    return int(float(amplitude) * s * (0.1f + 0.9f * float(i) / float(rows)));
}

void SfRasterFade::Draw(IGBg* target, const RECT*, IGBg* picture) {
    if (!target) return;
    // The clip is not used: every row moves, so the whole frame is drawn.
    if (IGBg* from = From()) {
        const int w = from->GetSize()->cx, h = from->GetSize()->cy;
        const int a = OldAmplitude();
        for (int i = 0; i < h; ++i) {
            const int r = h - 1 - i;
            const int shift = Shift(i, h, a);
            const RECT row{0, r, w, r + 1};
            target->Blt(from, shift, r, 255, &row, nullptr, nullptr, GEAR_BLT_NORMAL);
            // A shifted row uncovers columns on its other side: 0 to shift when it moves right, w
            // + shift to w when it moves left. Those columns are filled with colour 0 at full
            // opacity, so the previous frame does not show through.
            const RECT gap = shift >= 1 ? RECT{0, r, shift, r + 1} : RECT{w + shift, r, w, r + 1};
            if (gap.left < gap.right) target->FillRect(0, 255, &gap, nullptr, GEAR_BLT_NORMAL);
        }
        const int opacity = NewOpacity();
        if (picture && opacity > 0) {
            const int na = NewAmplitude();
            for (int i = 0; i < h; ++i) {
                const int r = h - 1 - i;
                const RECT row{0, r, w, r + 1};
                target->Blt(picture, Shift(i, h, na), r, opacity, &row, nullptr, nullptr, GEAR_BLT_NORMAL);
            }
        }
    } else if (picture) {
        target->Blt(picture, 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    }
    // Additive blending makes the flash brighten both pictures rather than cover them.
    if (const int f = Flash(); f > 0) target->FillRect(0xFFFFFF, f, nullptr, nullptr, GEAR_BLT_ADD);
}
