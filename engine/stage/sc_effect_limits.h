// Bounds on the parameters of the stage's effects and transitions, held as a row is read
// like its times and volumes (sc_limits.h). Every value a scenario would use passes
// unchanged; beyond these, offsets, block and mesh counts and products of times leave
// their types, or a mesh costs seconds a frame.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/scenario/sc_limits.h"
#include "platform/c_locale.h"

// Distances and positions on the screen, in pixels, either way: shake amplitudes, the
// block transition's block side, slide and drift, standing-picture positions. A dozen
// screens.
inline constexpr int32_t kScPixelsMax = 10000;
// The rule cross fade's softness, either sign (the sign runs the rule the other way):
// the transition keeps it in 8 bits.
inline constexpr int32_t kScRuleRangeMax = 255;
// The rotate transition's whole turn in degrees, either way: a hundred turns.
inline constexpr double kScTurnDegreesMax = 36000.0;
// Cells of the wave distortion: each is a blit every frame, and finer ones only cost.
inline constexpr int32_t kScWaveCellMin = 16;

inline int32_t ScIntIn(const std::string& text, int32_t low, int32_t high) {
    return std::clamp(ScIntOf(text), low, high);
}
inline int32_t ScPixelsOf(const std::string& text) { return ScIntIn(text, -kScPixelsMax, kScPixelsMax); }
// A real in the "C" form held to low..high. NaN and the infinities (also a number too
// large for a double) are no number and read as 0, held likewise.
inline double ScRealIn(const std::string& text, double low, double high) {
    const double value = plat::ParseDoubleC(text.c_str());
    return std::clamp(std::isfinite(value) ? value : 0.0, low, high);
}
// A wave cell side: 0 or less stays (one cell of the whole picture), finer than the
// minimum is raised to it.
inline int32_t ScWaveCellOf(const std::string& text) {
    const int32_t side = ScIntOf(text);
    return side <= 0 ? 0 : std::clamp(side, kScWaveCellMin, kScPixelsMax);
}
