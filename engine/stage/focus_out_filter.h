// Picture filters of the stage. BgFocusOutFilter makes a defocused copy of a picture:
// every pixel becomes, per colour channel, the mean of the tone weights W[value] of the
// source pixels inside an open disk of the radius around it (clipped at the picture's
// edges), limited to 255. The weights let bright areas spread and dark ones sink. The
// director blurs the backgrounds of the letterbox zoom mode with radius 7.
#pragma once
#include <array>

#include "engine/base/ref_ptr.h"
#include "engine/image/i_bg.h"

class BgFilter {
public:
    explicit BgFilter(IGBg* source) : source_(source) {}
    virtual ~BgFilter() = default;
    // Writes the filtered source into dest; the base does nothing.
    virtual void Apply(IGBg* dest) { (void)dest; }

protected:
    ref_ptr<IGBg> source_;
};

class BgFocusOutFilter : public BgFilter {
public:
    // A negative radius counts as 0 (a plain copy).
    BgFocusOutFilter(IGBg* source, int radius) : BgFilter(source), radius_(radius < 0 ? 0 : radius) {}
    // dest is made anew at the source's size, without alpha, in plain memory.
    void Apply(IGBg* dest) override;

    // The tone weights.
    static const std::array<int, 256>& Weights();

private:
    int radius_;
};
