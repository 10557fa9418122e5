/*
 * Lists the sprite classes this module offers, each by name, class id and factory;
 * GearSpriteClasses returns the table as a read-only span.
 */
#include "engine/sprite/sprite_classes.h"

#include "engine/sprite/sprite_bg.h"
#include "engine/sprite/sprite_effector.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearSpriteBg", CLSID_GearSpriteBg, GearMakeFactory<GearSpriteBg>},
    {"GearSpriteBox", CLSID_GearSpriteBox, GearMakeFactory<GearSpriteBox>},
    {"GearSpriteEffector", CLSID_GearSpriteEffector, GearMakeFactory<GearSpriteEffector>},
};
}  // namespace

std::span<const GearFactoryRow> GearSpriteClasses() { return kRows; }
