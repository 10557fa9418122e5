/*
 * Evaluates the motion curves: an ease-out, and a uniform cubic B-spline over a borrowed list of
 * points. TweenByCurve maps a time within a duration onto an integer between two ends through any
 * of them.
 */
#include "engine/stage/motion_curves.h"

#include <algorithm>
#include <cmath>

float mv_ip::GetValue(float x) const { return 1.0f - (1.0f - x) * (1.0f - x); }

float mv_bspline::GetValue(float x) const {
    const int m = points_ ? static_cast<int>(points_->size()) : 0;
    if (m == 0) return offset_;
    // This maps x so that x = 0 gives u = −1 and x = 1 gives u = m. At each end, the three knots
    // nearest u all clamp to the end point, and their weights 1/6 + 4/6 + 1/6 give that point
    // exactly.
    const double u = static_cast<double>(m + 1) * x - 1.0;
    const int f = static_cast<int>(std::floor(u));
    double sum = 0.0;
    for (int i = f - 2; i <= f + 2; ++i) {
        const double d = std::fabs(u - i);
        double w = 0.0;
        if (d < 1.0)
            w = (3.0 * d * d * d - 6.0 * d * d + 4.0) / 6.0;
        else if (d < 2.0)
            w = (2.0 - d) * (2.0 - d) * (2.0 - d) / 6.0;
        // Indices below 0 or above m − 1 reuse the end points. Only knots within distance 2 of u
        // carry any weight.
        if (w != 0.0) sum += static_cast<double>((*points_)[static_cast<size_t>(std::clamp(i, 0, m - 1))]) * w;
    }
    return static_cast<float>(static_cast<double>(scale_) * sum + static_cast<double>(offset_));
}

int TweenByCurve(const mv_base* curve, int duration, int time, int from, int to) {
    if (from == to) return from;
    if (time >= duration) return to;
    if (time < 0) return from;
    const float x = static_cast<float>(time) / static_cast<float>(duration);
    return static_cast<int>(curve->GetValue(x) * static_cast<float>(to - from) + static_cast<float>(from));
}
