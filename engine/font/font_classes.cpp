/*
 * Lists the font area's three classes, each with its name, class GUID and factory function, in a
 * constant table that the registration table reads as a span.
 */
#include "engine/font/font_classes.h"

#include "engine/font/gear_font.h"
#include "engine/font/gear_font_maker.h"
#include "engine/font/gear_image_effector.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearFont", CLSID_GearFont, GearMakeFactory<GearFont>},
    {"GearFontMaker", CLSID_GearFontMaker, GearMakeFactory<GearFontMaker>},
    {"GearImageEffector", CLSID_GearImageEffector, GearMakeFactory<GearImageEffector>},
};
}  // namespace

std::span<const GearFactoryRow> GearFontClasses() { return kRows; }
