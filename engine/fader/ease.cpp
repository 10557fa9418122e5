#include "engine/fader/ease.h"

#include <cmath>

namespace {

// The angle is rounded to single precision before the double-precision function sees it.
float SinOf(double angle) { return static_cast<float>(std::sin(static_cast<double>(static_cast<float>(angle)))); }
float CosOf(double angle) { return static_cast<float>(std::cos(static_cast<double>(static_cast<float>(angle)))); }

}  // namespace

int EaseValueInt(int type, int duration, int time, int from, int to) {
    if (from == to) return from;
    if (time >= duration) return to;
    if (time < 0) return from;
    const float x = static_cast<float>(time) / static_cast<float>(duration);
    float p;
    switch (type) {
    case EASE_LINEAR:
        p = x;
        break;
    case EASE_QUAD_OUT: {
        const float d = static_cast<float>(duration);
        const float t = static_cast<float>(time - duration);
        p = 1.0f - (1.0f / (d * d)) * (t * t);
        break;
    }
    case EASE_SINE_OUT:
        p = SinOf(static_cast<double>(x) * kFaderPi / 2.0);
        break;
    case EASE_SINE_IN:
        p = 1.0f - CosOf(static_cast<double>(x) * kFaderPi / 2.0);
        break;
    case EASE_SINE_IN_OUT:
        p = (CosOf(kFaderPi - static_cast<double>(x) * kFaderPi) + 1.0f) / 2.0f;
        break;
    default:
        return from;
    }
    return static_cast<int>((1.0f - p) * static_cast<float>(from) + p * static_cast<float>(to));
}
