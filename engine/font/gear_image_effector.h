// GearImageEffector: IGImageEffector. Unlike the glyph decoration, the outline is a
// clamped sum of the alphas around each pixel, and the shadow comes before it.
#pragma once
#include "engine/font/image_effector.h"

class GearImageEffector final : public GearUnknownImpl<IGImageEffector> {
public:
    HRESULT Apply(const GearImageEffectParam* param, IGBg* source, IGBg** out) override;
};
