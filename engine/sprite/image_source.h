// IGImage: a provider that feeds an image sprite its picture. Once a frame, while the
// sprite takes in its pending values, the provider may set new ones (they show in the
// next frame).
#pragma once
#include "engine/base/object.h"

class GearSpriteBg;

struct IGImage : IUnknown {
    virtual HRESULT Update(GearSpriteBg* sprite) = 0;
};
