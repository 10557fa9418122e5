// Presenters of the SDL backend. The renderer one keeps the frame in one streaming
// texture (changed rectangles uploaded, the quad scaled into the client area: nearest
// at a whole-number scale, linear otherwise); the surface one copies the frame 1:1
// into the window's own surface.
#pragma once
#include <vector>

#include "platform/window.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace plat {

class SdlPlatform;
class SdlWindow;

class SdlPresenterBase : public Presenter {
public:
    SdlPresenterBase(SdlPlatform& platform, SdlWindow& window);
    ~SdlPresenterBase() override;
    SdlPresenterBase(const SdlPresenterBase&) = delete;
    SdlPresenterBase& operator=(const SdlPresenterBase&) = delete;

    // The renderer's targets (true: the whole device) were reset: content is gone.
    virtual void OnReset(bool device) = 0;
    // The window is going: let go of everything made for it.
    virtual void OnWindowGone() = 0;
    // Whether the window's overlay is drawn over the picture here.
    virtual bool DrawsOverlay() const { return false; }
    // Shows the last picture again (with the overlay): the frames of a box.
    virtual bool PresentAgain() { return false; }
    int RefreshHz() const override;
    // The window went to another display, or a display changed its mode: the rate is read anew.
    void ForgetRefresh() { refreshRead_ = false; }
    SdlWindow* window() const { return window_; }

protected:
    SdlPlatform& platform_;
    SdlWindow* window_;

private:
    // Asked of SDL once: the frame loop asks for it several times a frame. A display that
    // tells no rate (0, as a virtual X server) is not asked again either.
    mutable int refreshHz_ = 0;
    mutable bool refreshRead_ = false;
};

class SdlRendererPresenter final : public SdlPresenterBase {
public:
    using SdlPresenterBase::SdlPresenterBase;
    ~SdlRendererPresenter() override;

    bool Init(int frameWidth, int frameHeight) override;
    void Upload(const uint32_t* frame, int pitchPixels, const Rect& area) override;
    bool Present(const Rect* dest) override;
    bool CheckDevice() override;
    bool TakeContentLost() override;
    void OnReset(bool device) override;
    void OnWindowGone() override;
    bool DrawsOverlay() const override { return renderer_ && texture_; }
    bool PresentAgain() override;

private:
    bool MakeRenderer();
    bool MakeTexture();
    void Drop();
    // The renderer draws on the window's surface: only the changed rectangles go out.
    bool PresentChanged(const Rect& dest);
    // A software renderer's window surface takes an upload where the last present put the
    // picture 1:1, so that a present of the changed rectangles only sends them; false
    // where it could not.
    bool CopyToWindowSurface(const uint32_t* first, int pitchPixels, const Rect& area);

    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool softwareRenderer_ = false;
    std::vector<Rect> changed_;
    std::vector<SDL_Rect> sent_;  // the window rectangles of a present, kept for the next
    bool surfaceBehind_ = false;  // an upload since the last present missed the window surface
    bool overlayDrawn_ = false;  // the last present drew the overlay
    int width_ = 0, height_ = 0;
    bool contentLost_ = false;
    bool deviceLost_ = false;
    int scaleMode_ = -1;
    Rect lastDest_{};
    bool presented_ = false;
};

class SdlSurfacePresenter final : public SdlPresenterBase {
public:
    using SdlPresenterBase::SdlPresenterBase;
    ~SdlSurfacePresenter() override;

    bool Init(int frameWidth, int frameHeight) override;
    void Upload(const uint32_t* frame, int pitchPixels, const Rect& area) override;
    bool Present(const Rect* dest) override;
    bool Accelerated() const override { return false; }
    void OnReset(bool) override {}
    void OnWindowGone() override;
    bool DrawsOverlay() const override { return frame_ != nullptr; }
    bool PresentAgain() override;

private:
    // The overlay draws with a renderer on the window's surface, made anew with it.
    SDL_Renderer* OverlayRenderer(SDL_Surface* screen);
    void DropOverlayRenderer();

    SDL_Surface* frame_ = nullptr;
    std::vector<Rect> changed_;
    Rect lastDest_{};
    bool presented_ = false;
    bool overlayDrawn_ = false;  // the overlay is on the screen: the next frame covers all of it
    SDL_Renderer* overlayRenderer_ = nullptr;
    SDL_Surface* overlaySurface_ = nullptr;
};

}  // namespace plat
