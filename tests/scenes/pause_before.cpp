// Preloaded into the game by scripts/smoke-window: the game stops itself (SIGSTOP) just
// before its first call of the SDL function named in GEAR_PAUSE_BEFORE, so that the script
// can end the X server at that very point of the start and let the game go on.
#include <dlfcn.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// SDL's own declarations, which only need to agree in their arguments.
struct SDL_Window;
struct SDL_Renderer;
extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags);
extern "C" SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, uint32_t flags);

namespace {

void PauseBefore(const char* call) {
    static bool paused = false;
    const char* asked = std::getenv("GEAR_PAUSE_BEFORE");
    if (paused || !asked || std::strcmp(asked, call) != 0) return;
    paused = true;
    raise(SIGSTOP);
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags) {
    PauseBefore("SDL_CreateWindow");
    static const auto next = Next<decltype(&SDL_CreateWindow)>("SDL_CreateWindow");
    return next(title, x, y, w, h, flags);
}

extern "C" SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, uint32_t flags) {
    PauseBefore("SDL_CreateRenderer");
    static const auto next = Next<decltype(&SDL_CreateRenderer)>("SDL_CreateRenderer");
    return next(window, index, flags);
}
