// The easing of transitions, the choice menu and layer cross-fades.
#pragma once

enum EaseType : int {
    EASE_LINEAR = 0,
    EASE_QUAD_OUT = 1,
    EASE_SINE_OUT = 2,
    EASE_SINE_IN = 3,
    EASE_SINE_IN_OUT = 4,
};

// The value between from and to at time of duration on the curve of type (an unknown
// type stays at from); from before the start, to from the end on.
int EaseValueInt(int type, int duration, int time, int from, int to);
// The same in floating point (the shake's decay).
float EaseValue(int type, int duration, int time, float from, float to);

// The transitions' π.
inline constexpr double kFaderPi = 3.141592;
inline constexpr float kFaderPiF = static_cast<float>(kFaderPi);
