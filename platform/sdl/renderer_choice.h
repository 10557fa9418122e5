// Whether a window's renderer is asked of the graphics card, decided before any GL is
// loaded. Where no card draws for the display, GL would load its libraries, start its
// threads and remake the window, only to draw on the processor more slowly than the
// software renderer does.
#pragma once

struct SDL_Window;

namespace plat {

// What was found out about the display and the machine, without a GL context.
struct GraphicsProbe {
    bool driverNamed = false;      // the user named SDL's renderer (SDL_RENDER_DRIVER)
    bool softwareNamed = false;    // ... and named the software one
    bool x11 = false;              // the window lives on an X server, which was asked
    bool directRendering = false;  // the server offers direct rendering (DRI3 or DRI2)
    bool vendorGl = false;         // the server offers a card maker's own GL (NV-GLX)
    bool renderDevice = false;     // a direct-rendering device (/dev/dri) this user may open
    bool vendorDevice = false;     // the card maker's control device this user may open
};

enum class RendererChoice {
    Accelerated,  // asked of the graphics card (a GL one that draws on the processor still gives way)
    Software,     // drawn on the processor into the window's own surface
};

RendererChoice ChooseRenderer(const GraphicsProbe& probe);

// Asks the window's X server which extensions it offers and looks for the
// devices; on any other window system only the user's choices are known. Called inside a
// call waiting on the window system.
GraphicsProbe ProbeGraphics(SDL_Window* window);

}  // namespace plat
