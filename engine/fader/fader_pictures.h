// Pictures and held references shared by the transitions.
#pragma once
#include "engine/base/ref_ptr.h"
#include "engine/display/i_fader_plugin.h"

// A new picture of that size through the registry, or null when it cannot be had.
ref_ptr<IGBg> FaderMakeBg(int width, int height, bool alpha);

// The part of the transition family that holds the old picture from Begin to End.
template <class Base>
class SfHoldFrom : public Base {
public:
    int32_t GetFlags() override { return 0x3001; }
    void Begin(int, IGBg* from) override { from_ = ref_ptr<IGBg>(from); }
    void Prepare(int, IGBg*, IGBg*) override {}
    void End() override { from_.Release(); }
    IGBg* From() { return from_.Get(); }

protected:
    ref_ptr<IGBg> from_;
};
