#include "platform/sdl/sdl_presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sdl/renderer_choice.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/server_wait.h"

namespace plat {

namespace {

Rect Clip(const Rect& r, int width, int height) {
    return Rect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height)};
}

// A GL renderer whose driver draws on the processor: every present would redraw and send
// the whole window, where the software renderer sends only the changed rectangles.
bool RasterisesOnProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned kRenderer = 0x1F01;  // GL_RENDERER
    const auto* name = getString ? reinterpret_cast<const char*>(getString(kRenderer)) : nullptr;
    if (!name) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (std::strstr(name, software)) return true;
    return false;
}

// The window's surface to the window system, which is waited on for it.
void UpdateWindowRects(SDL_Window* window, const std::vector<SDL_Rect>& rects) {
    CallWaitingOnServer(
        [window, &rects] { SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size())); });
}

void UpdateWindow(SDL_Window* window) {
    CallWaitingOnServer([window] { SDL_UpdateWindowSurface(window); });
}

// A renderer for window, on the graphics card where one draws for the display.
SDL_Renderer* NewRenderer(SDL_Window* window) {
    SDL_Renderer* renderer = nullptr;
    if (ChooseRenderer(ProbeGraphics(window)) == RendererChoice::Accelerated) {
        // Frames are paced by the engine's own wait, never by the display's refresh.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        // Unless the user chose a renderer, one that only imitates a graphics card gives way.
        if (renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && RasterisesOnProcessor(renderer)) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
    }
    if (!renderer) {
        // The window's surface goes to the X server directly, not through a GL.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

}  // namespace

SdlPresenterBase::SdlPresenterBase(SdlPlatform& platform, SdlWindow& window) : platform_(platform), window_(&window) {
    platform_.AddPresenter(this);
}

SdlPresenterBase::~SdlPresenterBase() { platform_.RemovePresenter(this); }

int SdlPresenterBase::RefreshHz() const {
    if (refreshRead_) return refreshHz_;
    SDL_DisplayMode mode{};
    if (!window_ || !window_->sdl() || SDL_GetWindowDisplayMode(window_->sdl(), &mode) != 0) return 0;
    refreshHz_ = mode.refresh_rate;
    refreshRead_ = true;
    return refreshHz_;
}

SdlRendererPresenter::~SdlRendererPresenter() { Drop(); }

void SdlRendererPresenter::Drop() {
    // Without the window system, what was made on it goes with the connection: only let go.
    if (!IsServerConnectionLost()) {
        // What the overlay made on the renderer goes before the renderer does.
        if (renderer_ && window_) window_->overlay().OnRendererGone(renderer_);
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
    }
    texture_ = nullptr;
    renderer_ = nullptr;
}

bool SdlRendererPresenter::MakeRenderer() {
    if (renderer_) return true;
    SDL_Window* const window = window_ ? window_->sdl() : nullptr;
    if (!window) return false;
    // A GL renderer remakes the window for GL, waiting for its unmap and its map again.
    SDL_Renderer* made = nullptr;
    if (!CallWaitingOnMap(window, [window, &made] { made = NewRenderer(window); })) return false;
    renderer_ = made;
    SDL_RendererInfo info{};
    softwareRenderer_ = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    changed_.clear();
    return renderer_ != nullptr;
}

bool SdlRendererPresenter::MakeTexture() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
    scaleMode_ = -1;
    contentLost_ = true;
    return texture_ != nullptr;
}

bool SdlRendererPresenter::Init(int frameWidth, int frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0 || !MakeRenderer()) return false;
    if (texture_ && frameWidth == width_ && frameHeight == height_) return true;
    width_ = frameWidth;
    height_ = frameHeight;
    return MakeTexture();
}

void SdlRendererPresenter::Upload(const uint32_t* frame, int pitchPixels, const Rect& area) {
    if (!texture_ || !frame) return;
    Rect a = Clip(area, width_, height_);
    if (a.left >= a.right || a.top >= a.bottom) return;
    SDL_Rect r{a.left, a.top, a.Width(), a.Height()};
    const uint32_t* first = frame + static_cast<ptrdiff_t>(a.top) * pitchPixels + a.left;
    if (SDL_UpdateTexture(texture_, &r, first, pitchPixels * 4) != 0) contentLost_ = true;
    changed_.push_back(a);
    if (softwareRenderer_ && !CopyToWindowSurface(first, pitchPixels, a)) surfaceBehind_ = true;
}

bool SdlRendererPresenter::CopyToWindowSurface(const uint32_t* first, int pitchPixels, const Rect& area) {
    // Only where a present of the changed rectangles can follow; any other present draws
    // the whole texture over the surface.
    if (!presented_ || contentLost_ || overlayDrawn_ || lastDest_.Width() != width_ ||
        lastDest_.Height() != height_ || !window_ || !window_->sdl())
        return false;
    SDL_Window* const window = window_->sdl();
    SDL_Surface* screen = nullptr;
    if (!CallWaitingOnServer([window, &screen] { screen = SDL_GetWindowSurface(window); }) || !screen)
        return false;
    const SDL_Rect to{area.left + lastDest_.left, area.top + lastDest_.top, area.Width(), area.Height()};
    const Uint32 format = screen->format->format;
    if ((format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) || to.x < 0 || to.y < 0 ||
        to.x + to.w > screen->w || to.y + to.h > screen->h)
        return false;
    for (int y = 0; y < to.h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) +
                                                static_cast<ptrdiff_t>(to.y + y) * screen->pitch) +
                    to.x;
        std::copy_n(first + static_cast<ptrdiff_t>(y) * pitchPixels, to.w, row);
    }
    return true;
}

bool SdlRendererPresenter::CheckDevice() {
    if (IsServerConnectionLost()) return false;
    if (deviceLost_) {
        // Everything made on the old device is gone; make it anew.
        Drop();
        deviceLost_ = false;
        if (!MakeRenderer() || !MakeTexture()) return false;
    }
    return renderer_ && texture_;
}

bool SdlRendererPresenter::TakeContentLost() {
    bool lost = contentLost_;
    contentLost_ = false;
    return lost;
}

bool SdlRendererPresenter::Present(const Rect* dest) {
    if (!CheckDevice()) return false;
    int cw = 0, ch = 0;
    SDL_GetRendererOutputSize(renderer_, &cw, &ch);
    Rect d = dest ? *dest : Rect{0, 0, cw, ch};
    // Whole-number scales stay sharp.
    int mode = SDL_ScaleModeLinear;
    if (d.Width() > 0 && d.Width() % width_ == 0) mode = SDL_ScaleModeNearest;
    if (mode != scaleMode_) {
        SDL_SetTextureScaleMode(texture_, static_cast<SDL_ScaleMode>(mode));
        scaleMode_ = mode;
    }
    if (PresentChanged(d)) return !contentLost_;
    changed_.clear();
    surfaceBehind_ = false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect r{d.left, d.top, d.Width(), d.Height()};
    if (SDL_RenderCopy(renderer_, texture_, nullptr, &r) != 0) return false;
    lastDest_ = d;
    presented_ = true;
    overlayDrawn_ = window_ && window_->overlay().NeedsFrames();
    if (window_) window_->overlay().Render(renderer_);
    // The picture goes to the window system, which a GL renderer waits on.
    if (!CallWaitingOnServer([this] { SDL_RenderPresent(renderer_); })) return false;
    return !contentLost_;
}

bool SdlRendererPresenter::PresentChanged(const Rect& dest) {
    // Only where the last present left the whole picture 1:1 in the same place, and no
    // overlay is drawn now or was last time; a renderer on the graphics card always
    // presents the whole window.
    const bool overlay = window_ && window_->overlay().NeedsFrames();
    if (!softwareRenderer_ || !presented_ || overlay || overlayDrawn_ || contentLost_ || !(dest == lastDest_) ||
        dest.Width() != width_ || dest.Height() != height_ || !window_ || !window_->sdl())
        return false;
    sent_.clear();
    for (const Rect& c : changed_) {
        const SDL_Rect from{c.left, c.top, c.Width(), c.Height()};
        const SDL_Rect to{c.left + dest.left, c.top + dest.top, c.Width(), c.Height()};
        // Uploads that reached the window surface are there already.
        if (surfaceBehind_ && SDL_RenderCopy(renderer_, texture_, &from, &to) != 0) return false;
        sent_.push_back(to);
    }
    changed_.clear();
    if (surfaceBehind_) SDL_RenderFlush(renderer_);
    surfaceBehind_ = false;
    if (!sent_.empty()) UpdateWindowRects(window_->sdl(), sent_);
    return true;
}

bool SdlRendererPresenter::PresentAgain() {
    if (!presented_) return false;
    const Rect dest = lastDest_;
    return Present(&dest);
}

void SdlRendererPresenter::OnReset(bool device) {
    contentLost_ = true;
    if (device) deviceLost_ = true;
}

void SdlRendererPresenter::OnWindowGone() {
    Drop();
    window_ = nullptr;
}

SdlSurfacePresenter::~SdlSurfacePresenter() {
    DropOverlayRenderer();
    if (frame_) SDL_FreeSurface(frame_);
}

void SdlSurfacePresenter::DropOverlayRenderer() {
    if (!overlayRenderer_) return;
    if (!IsServerConnectionLost()) {
        if (window_) window_->overlay().OnRendererGone(overlayRenderer_);
        SDL_DestroyRenderer(overlayRenderer_);
    }
    overlayRenderer_ = nullptr;
    overlaySurface_ = nullptr;
}

SDL_Renderer* SdlSurfacePresenter::OverlayRenderer(SDL_Surface* screen) {
    if (overlayRenderer_ && overlaySurface_ == screen) return overlayRenderer_;
    DropOverlayRenderer();
    overlayRenderer_ = SDL_CreateSoftwareRenderer(screen);
    overlaySurface_ = overlayRenderer_ ? screen : nullptr;
    return overlayRenderer_;
}

bool SdlSurfacePresenter::PresentAgain() {
    if (!presented_ || !frame_) return false;
    const Rect dest = lastDest_;
    return Present(&dest);
}

bool SdlSurfacePresenter::Init(int frameWidth, int frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0 || !window_ || !window_->sdl()) return false;
    if (frame_ && frame_->w == frameWidth && frame_->h == frameHeight) return true;
    if (frame_) SDL_FreeSurface(frame_);
    frame_ = SDL_CreateRGBSurfaceWithFormat(0, frameWidth, frameHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    changed_.clear();
    return frame_ != nullptr;
}

void SdlSurfacePresenter::Upload(const uint32_t* frame, int pitchPixels, const Rect& area) {
    if (!frame_ || !frame) return;
    Rect a = Clip(area, frame_->w, frame_->h);
    if (a.left >= a.right || a.top >= a.bottom) return;
    for (int y = a.top; y < a.bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(frame_->pixels) + y * frame_->pitch);
        std::copy_n(frame + static_cast<ptrdiff_t>(y) * pitchPixels + a.left, a.Width(), row + a.left);
    }
    changed_.push_back(a);
}

bool SdlSurfacePresenter::Present(const Rect* dest) {
    SDL_Window* const window = window_ ? window_->sdl() : nullptr;
    if (!frame_ || !window) return false;
    // Made on the window system (shared memory with it) the first time and after a resize.
    SDL_Surface* screen = nullptr;
    if (!CallWaitingOnServer([window, &screen] { screen = SDL_GetWindowSurface(window); }) || !screen) return false;
    Rect d = dest ? *dest : Rect{0, 0, frame_->w, frame_->h};
    lastDest_ = d;
    presented_ = true;
    // Over the overlay (drawn now or last frame) the whole picture goes out again.
    const bool overlay = window_->overlay().NeedsFrames();
    bool ok = true;
    if (overlay || overlayDrawn_) {
        if (d.Width() == frame_->w && d.Height() == frame_->h) {
            SDL_Rect to{d.left, d.top, d.Width(), d.Height()};
            if (SDL_BlitSurface(frame_, nullptr, screen, &to) != 0) ok = false;
        } else {
            SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
            SDL_Rect to{d.left, d.top, d.Width(), d.Height()};
            if (SDL_BlitScaled(frame_, nullptr, screen, &to) != 0) ok = false;
        }
        if (overlay)
            if (SDL_Renderer* renderer = OverlayRenderer(screen)) window_->overlay().Render(renderer);
        overlayDrawn_ = overlay;
        UpdateWindow(window);
    } else if (d.Width() == frame_->w && d.Height() == frame_->h && screen->w == d.Width() &&
               screen->h == d.Height() && d.left == 0 && d.top == 0) {
        std::vector<SDL_Rect> rects;
        for (const Rect& c : changed_) {
            SDL_Rect r{c.left, c.top, c.Width(), c.Height()};
            SDL_Rect to = r;
            if (SDL_BlitSurface(frame_, &r, screen, &to) != 0) ok = false;
            rects.push_back(r);
        }
        if (!rects.empty()) UpdateWindowRects(window, rects);
    } else {
        // A window larger than the picture (full screen): scaled, black around it.
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        SDL_Rect to{d.left, d.top, d.Width(), d.Height()};
        if (SDL_BlitScaled(frame_, nullptr, screen, &to) != 0) ok = false;
        UpdateWindow(window);
    }
    changed_.clear();
    return ok && !IsServerConnectionLost();
}

void SdlSurfacePresenter::OnWindowGone() {
    DropOverlayRenderer();
    window_ = nullptr;
}

}  // namespace plat
