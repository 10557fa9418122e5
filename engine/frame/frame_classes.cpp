/*
 * Lists the window, mouse and input classes, each with its name, class id and factory, as a span
 * over one constant table.
 */
#include "engine/frame/frame_classes.h"

#include "engine/frame/input.h"
#include "engine/frame/mouse.h"
#include "engine/frame/window.h"

namespace {
constexpr GearFactoryRow kRows[] = {
    {"GearWindow", CLSID_GearWindow, GearMakeFactory<GearWindow>},
    {"GearMouse", CLSID_GearMouse, GearMakeFactory<GearMouse>},
    {"GearInput", CLSID_GearInput, GearMakeFactory<GearInput>},
};
}  // namespace

std::span<const GearFactoryRow> GearFrameClasses() { return kRows; }
