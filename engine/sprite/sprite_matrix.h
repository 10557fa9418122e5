// GearSpriteMatrix: a parameter block (scale, shear, three angles, a second scale, a
// perspective) that Apply turns into one matrix and hands to a sprite's SetMatrix.
// Every sprite holds one; callers also copy a fresh one over it to start from the
// defaults. It keeps no link to the sprite between calls.
#pragma once
#include <string>

#include "engine/base/object.h"

class GearSprite;

struct GearSpriteTransform {
    float xAngle = 0, yAngle = 0, zAngle = 0;  // radians; a positive z turns clockwise on screen
    float scaleX = 1, scaleY = 1;              // before the rotation
    float postScaleX = 1, postScaleY = 1;      // after the rotation
    float shearX = 0, shearY = 0;
    int projection = 0;  // 0 none, 1 perspective about the pivot, 2 about the screen centre
    float reserved[2] = {0, 0};
    std::string axisOrder;
};

class GearSpriteMatrix : public GearObject {
public:
    GearSpriteMatrix();
    GearSpriteMatrix(const GearSpriteMatrix&) = default;
    GearSpriteMatrix& operator=(const GearSpriteMatrix&) = default;

    void SetScale(float x, float y);
    void SetPostScale(float x, float y);
    void SetRotation(float z, float x, float y);
    // Composes the matrix about the sprite's anchor and gives it to the sprite. Always 0.
    HRESULT Apply(GearSprite* sprite);

    // Only the first record is read by Apply.
    GearSpriteTransform transform[2];
    float composed[16];  // the result of the last Apply
};
