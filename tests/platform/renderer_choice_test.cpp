/*
 * Checks ChooseRenderer against a table of GraphicsProbe values, each of seven flags, that must
 * map to Software or Accelerated. The table expects a renderer the user named to be used as asked,
 * whether accelerated or software. Under X11 with none named, drawing is accelerated only where
 * direct rendering comes with a local render device, or the card maker's GL with a vendor device.
 * A card present without either (the second Xvfb case) stays in software. Any other window system
 * is accelerated without a probe.
 */
#include "platform/sdl/renderer_choice.h"

#include <gtest/gtest.h>

namespace {

using plat::GraphicsProbe;
using plat::RendererChoice;

TEST(RendererChoice, TheGraphicsCardIsAskedOnlyWhereItDrawsForTheDisplayOrTheUserNamedARenderer) {
    struct Case {
        const char* what;
        GraphicsProbe probe;
        RendererChoice choice;
    };
    // Fields: driverNamed, softwareNamed, x11, directRendering, vendorGl, renderDevice, vendorDevice.
    const Case cases[] = {
        {"a server without a card (Xvfb)",
         {false, false, true, false, false, false, false},
         RendererChoice::Software},
        {"a server without a card on a machine with one",
         {false, false, true, false, false, true, true},
         RendererChoice::Software},
        {"a local server with direct rendering",
         {false, false, true, true, false, true, false},
         RendererChoice::Accelerated},
        {"direct rendering on another machine",
         {false, false, true, true, false, false, false},
         RendererChoice::Software},
        {"the card maker's own GL",
         {false, false, true, false, true, false, true},
         RendererChoice::Accelerated},
        {"the card maker's GL on another machine",
         {false, false, true, false, true, false, false},
         RendererChoice::Software},
        {"a renderer the user named",
         {true, false, true, false, false, false, false},
         RendererChoice::Accelerated},
        {"the software renderer the user named, on a local card",
         {true, true, true, true, false, true, false},
         RendererChoice::Software},
        {"another window system, not asked",
         {false, false, false, false, false, false, false},
         RendererChoice::Accelerated},
    };
    // Each case's label is streamed into its failure message, so a mismatch names the case rather
    // than only the two enum values.
    for (const Case& c : cases) EXPECT_EQ(plat::ChooseRenderer(c.probe), c.choice) << c.what;
}

}  // namespace
