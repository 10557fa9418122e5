// One-dimensional motion curves on 0..1: the ease-out of the gallery and the uniform
// cubic B-spline that standing-picture moves follow through their keyframes. Curves are
// small value objects handed around by pointer; nothing deletes one through its base.
#pragma once
#include <vector>

class mv_base {
public:
    virtual float GetValue(float x) const = 0;

protected:
    mv_base() = default;
    mv_base(const mv_base&) = default;
    mv_base& operator=(const mv_base&) = default;
    ~mv_base() = default;
};

// 1 − (1 − x)².
class mv_ip final : public mv_base {
public:
    float GetValue(float x) const override;
};

// Starts exactly at the first point (x = 0), ends exactly at the last (x = 1) and passes
// near, not through, the points between; scale × value + offset. No points give offset.
class mv_bspline final : public mv_base {
public:
    mv_bspline(const std::vector<float>* points, float scale, float offset)
        : points_(points), scale_(scale), offset_(offset) {}
    float GetValue(float x) const override;

private:
    const std::vector<float>* points_;
    float scale_;
    float offset_;
};

// from when from = to or time < 0, to from duration on, else the curve's value at
// time / duration between them, truncated toward zero.
int TweenByCurve(const mv_base* curve, int duration, int time, int from, int to);
