// Bounds on what scenario rows may ask for. Values are clamped where a row is read, so
// the stage's arithmetic (fades, mixing, timers) never sees a number it cannot hold;
// nesting and run-length bounds keep a looping or recursing story from taking the game
// down with it.
#pragma once
#include <algorithm>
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
