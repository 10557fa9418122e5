// Bounds on what scenario rows and tables may ask for. Values are clamped where a row or
// a table is read, so the stage's arithmetic (fades, mixing, timers, placements, effects)
// never sees a number it cannot hold; every value a scenario would use passes unchanged.
// Nesting and run-length bounds keep a looping or recursing story from taking the game
// down with it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/c_locale.h"

// Volumes in hundredths of a decibel: silent to full.
inline constexpr int32_t kScVolumeMin = -10000;
inline constexpr int32_t kScVolumeMax = 0;
// Durations of fades, waits and text timing, in ms: ten minutes is longer than any
// sensible effect and far from overflowing the fades' products.
inline constexpr int32_t kScDurationMax = 600000;

// Runs nested inside runs (macros, macro effects, scene replays).
inline constexpr int32_t kScRunNestingMax = 32;
// Frames on one run's call stack (gosub, macro).
inline constexpr size_t kScCallDepthMax = 256;
// Condition blocks open at once that a saved game may hold: far more than any story nests.
inline constexpr int32_t kScScopeDepthMax = 1024;
// Pages the backlog keeps, and so the most a saved game may hold.
inline constexpr int32_t kScBacklogPages = 200;
// Rows run without a page before the loop gives the application one frame.
inline constexpr int32_t kScRowsPerFrame = 4096;

// The integer of a cell, saturated to 32 bits (0 when it holds no number).
inline int32_t ScIntOf(const std::string& text) {
    return static_cast<int32_t>(
        std::clamp<long long>(plat::ParseIntegerC(text.c_str()), INT32_MIN, INT32_MAX));
}
inline int32_t ScVolumeOf(const std::string& text) {
    return std::clamp(ScIntOf(text), kScVolumeMin, kScVolumeMax);
}
inline int32_t ScDurationOf(const std::string& text) {
    return std::clamp(ScIntOf(text), 0, kScDurationMax);
}

// Distances and positions on the screen, in pixels, either way: plane and standing-picture
// positions, shake amplitudes, the block transition's slide and drift, wipe widths and
// bands, raster waves. A dozen screens.
inline constexpr int32_t kScPixelsMax = 10000;
// Opacity of a plane.
inline constexpr int32_t kScAlphaMax = 255;
// A plane's zoom factor, and a table's default zoom, either sign: a hundred times keeps a
// picture's size times both far inside 32 bits.
inline constexpr double kScZoomMax = 100.0;
// The plane zoom's unit in a page.
inline constexpr int32_t kScZoomUnit = 4096;
inline constexpr int32_t kScZoomUnitsMax = static_cast<int32_t>(kScZoomMax) * kScZoomUnit;
// The rule cross fade's softness, either sign (the sign runs the rule the other way):
// the transition keeps it in 8 bits.
inline constexpr int32_t kScRuleRangeMax = 255;
// The rotate transition's whole turn in degrees, either way: a hundred turns.
inline constexpr double kScTurnDegreesMax = 36000.0;
// Cells of the wave distortion and blocks of the block transition: each is a blit every
// frame. At 8 pixels an 800 x 600 frame of either costs a few milliseconds (bench/fader.cpp:
// about a fifth of a 16 ms frame); at 4 nearly half, at 1 several frames.
inline constexpr int32_t kScWaveCellMin = 8;
inline constexpr int32_t kScBlockSizeMin = 8;

inline int32_t ScIntIn(const std::string& text, int32_t low, int32_t high) {
    return std::clamp(ScIntOf(text), low, high);
}
inline int32_t ScPixelsOf(const std::string& text) { return ScIntIn(text, -kScPixelsMax, kScPixelsMax); }
inline int32_t ScAlphaOf(const std::string& text) { return ScIntIn(text, 0, kScAlphaMax); }
// A real in the "C" form held to low..high. NaN and the infinities (also a number too
// large for a double) are no number and read as 0, held likewise.
inline double ScRealIn(const std::string& text, double low, double high) {
    const double value = plat::ParseDoubleC(text.c_str());
    return std::clamp(std::isfinite(value) ? value : 0.0, low, high);
}
inline double ScZoomOf(const std::string& text) { return ScRealIn(text, -kScZoomMax, kScZoomMax); }
// A zoom in the page's units, truncated.
inline int32_t ScZoomUnitsOf(const std::string& text) { return static_cast<int32_t>(ScZoomOf(text) * kScZoomUnit); }
// A side of a cell or block: finer than the minimum is raised to it. For a wave cell, 0 or
// less stays (one cell of the whole picture).
inline int32_t ScSideOf(const std::string& text, int32_t minimum) {
    return std::clamp(ScIntOf(text), minimum, kScPixelsMax);
}
inline int32_t ScWaveCellOf(const std::string& text) {
    const int32_t side = ScIntOf(text);
    return side <= 0 ? 0 : ScSideOf(text, kScWaveCellMin);
}
