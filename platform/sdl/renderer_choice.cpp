#include "platform/sdl/renderer_choice.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace plat {

namespace {

bool Offered(Display* display, const char* name) {
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, name, &opcode, &event, &error) != 0;
}

bool MayOpen(const std::string& path) { return access(path.c_str(), R_OK | W_OK) == 0; }

// A render node or a card node of the kernel's direct rendering.
bool RenderDeviceOpen() {
    DIR* dir = opendir("/dev/dri");
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if ((std::strncmp(name, "renderD", 7) == 0 || std::strncmp(name, "card", 4) == 0) &&
            MayOpen(std::string("/dev/dri/") + name)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

RendererChoice ChooseRenderer(const GraphicsProbe& probe) {
    // The software renderer named: its window surface must not go through a GL either.
    if (probe.softwareNamed) return RendererChoice::Software;
    // A renderer the user named is made as asked; on a window system not asked, trying is the only way to know.
    if (probe.driverNamed || !probe.x11) return RendererChoice::Accelerated;
    // The server hands this process a device to draw on only where it runs on the same machine.
    const bool card = (probe.directRendering && probe.renderDevice) || (probe.vendorGl && probe.vendorDevice);
    return card ? RendererChoice::Accelerated : RendererChoice::Software;
}

GraphicsProbe ProbeGraphics(SDL_Window* window) {
    GraphicsProbe probe;
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    probe.driverNamed = named != nullptr;
    probe.softwareNamed = named && SDL_strcasecmp(named, "software") == 0;
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!window || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return probe;
    Display* display = wm.info.x11.display;
    probe.x11 = true;
    probe.directRendering = Offered(display, "DRI3") || Offered(display, "DRI2");
    probe.vendorGl = Offered(display, "NV-GLX");
    probe.renderDevice = RenderDeviceOpen();
    probe.vendorDevice = MayOpen("/dev/nvidiactl");
    return probe;
}

}  // namespace plat
