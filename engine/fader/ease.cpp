#include "engine/fader/ease.h"

#include <cmath>

namespace {

// The angle is rounded to single precision before the double-precision function sees it.
float SinOf(double angle) { return static_cast<float>(std::sin(static_cast<double>(static_cast<float>(angle)))); }
float CosOf(double angle) { return static_cast<float>(std::cos(static_cast<double>(static_cast<float>(angle)))); }

// The curve's weight at x in 0..1; false for an unknown type.
bool EaseWeight(int type, float x, float* weight) {
    switch (type) {
    case EASE_LINEAR:
        *weight = x;
        return true;
    case EASE_QUAD_OUT:
        *weight = 1.0f - (x - 1.0f) * (x - 1.0f);
        return true;
    case EASE_SINE_OUT:
        *weight = SinOf(static_cast<double>(x) * kFaderPi / 2.0);
        return true;
    case EASE_SINE_IN:
        *weight = 1.0f - CosOf(static_cast<double>(x) * kFaderPi / 2.0);
        return true;
    case EASE_SINE_IN_OUT:
        *weight = (CosOf(kFaderPi - static_cast<double>(x) * kFaderPi) + 1.0f) / 2.0f;
        return true;
    default:
        return false;
    }
}

}  // namespace

int EaseValueInt(int type, int duration, int time, int from, int to) {
    if (from == to) return from;
    if (time >= duration) return to;
    if (time < 0) return from;
    const float x = static_cast<float>(time) / static_cast<float>(duration);
    float p;
    if (type == EASE_QUAD_OUT) {
        // Kept in this form: the integer results of the fades were fixed with it.
        const float d = static_cast<float>(duration);
        const float t = static_cast<float>(time - duration);
        p = 1.0f - (1.0f / (d * d)) * (t * t);
    } else if (!EaseWeight(type, x, &p)) {
        return from;
    }
    return static_cast<int>((1.0f - p) * static_cast<float>(from) + p * static_cast<float>(to));
}

float EaseValue(int type, int duration, int time, float from, float to) {
    if (from == to) return from;
    if (time >= duration) return to;
    if (time < 0) return from;
    float x = static_cast<float>(time) / static_cast<float>(duration);
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    float w;
    if (!EaseWeight(type, x, &w)) return from;
    return (1.0f - w) * from + w * to;
}
