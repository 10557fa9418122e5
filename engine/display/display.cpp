#include "engine/display/display.h"

#include <algorithm>

#include "engine/frame/menubar.h"
#include "engine/frame/window.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/logs/log_file.h"
#include "engine/job/root_job.h"
#include "platform/clock.h"

namespace {

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT Intersect(const RECT& a, const RECT& b) {
    RECT out;
    GearRectIntersect(&out, &a, &b);
    return out;
}

template <class T>
ref_ptr<T> Create(const GUID& clsid) {
    ref_ptr<T> made;
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->CreateInstance(clsid, made.ReceiveUnknown());
    return made;
}

}  // namespace

namespace {
GearSceneFaderMaker g_faderMaker = nullptr;
}  // namespace

void GearSetSceneFaderMaker(GearSceneFaderMaker maker) { g_faderMaker = maker; }
GearSceneFaderMaker GearGetSceneFaderMaker() { return g_faderMaker; }

GearDisplayDx9::GearDisplayDx9() = default;

GearDisplayDx9::~GearDisplayDx9() {
    presenter_.reset();
    surface_.reset();
    if (window_.Get() && hook_.Get()) window_->RemoveHook(hook_.Get());
    window_.Release();
    fader_.Release();
    rootJob_.Release();
    hook_.Release();
}

HRESULT GearDisplayDx9::Init(IGWindow* window, int width, int height, int bpp, bool fullScreen, int bufferWidth,
                             int bufferHeight, int bufferBpp, int renderType) {
    if (window) {
        window_ = ref_ptr<IGWindow>(window);
        window_->GetPos(&current_.windowX, &current_.windowY);
    } else {
        window_ = Create<IGWindow>(CLSID_GearWindow);
        if (!window_.Get()) window_ = ref_ptr<IGWindow>(new GearWindow());
        window_->Create("", GEAR_WS_MAIN, 0, 0, width, height, nullptr);
    }
    if (renderType == 1 || renderType == 2) {
        presenter_ = std::make_unique<GD3D9>();
        if (!presenter_->Init(window_->GetHWND())) presenter_.reset();
    }
    borderlessFullScreen_ = renderType == 2;
    if (auto* gw = dynamic_cast<GearWindow*>(window_.Get())) savedStyle_ = gw->Style();
    if (presenter_) {
        // Only a window whose picture is scaled can be resized by the user.
        savedStyle_ |= GEAR_WS_THICKFRAME;
        window_->ModifyStyle(0, GEAR_WS_THICKFRAME, 0x27);
    } else {
        borderlessFullScreen_ = false;
    }
    hook_ = ref_ptr<IGWindowHook>(new GearWindowHook(this, &GearDisplayDx9::WindowHook));
    window_->AddHook(hook_.Get());

    requestedBuffer_ = Buffer{bufferWidth, bufferHeight, bufferBpp};
    requested_ = GearScreenMode{width, height, bpp, fullScreen, current_.windowX, current_.windowY};
    // The first Present always switches.
    current_.fullScreen = !fullScreen;
    requestedView_ = RECT{0, 0, width, height};
    Invalidate(nullptr);
    return Present(false);
}

HRESULT GearDisplayDx9::Restore() {
    GearScreenMode request = current_;
    request.fullScreen = false;
    if (window_.Get()) window_->GetPos(&request.windowX, &request.windowY);
    if (current_.fullScreen || request.width != current_.width || request.height != current_.height ||
        request.bpp != current_.bpp)
        ChangeScreenMode(request, current_);
    presenter_.reset();
    surface_.reset();
    return S_OK;
}

HRESULT GearDisplayDx9::SetScreenMode(int width, int height, int bpp, bool fullScreen) {
    requested_.width = width;
    requested_.height = height;
    requested_.bpp = bpp;
    requested_.fullScreen = fullScreen;
    // A request taken back within the frame (back to the current mode) leaves nothing
    // pending, so the window's moves are followed again.
    modeChangePending_ = width != current_.width || height != current_.height || bpp != current_.bpp ||
                         fullScreen != current_.fullScreen;
    return S_OK;
}

HRESULT GearDisplayDx9::SetBufferSize(int width, int height, int bpp) {
    requestedBuffer_ = Buffer{width, height, bpp};
    return S_OK;
}

HRESULT GearDisplayDx9::SetViewRect(const RECT* rect) {
    requestedView_ = rect ? *rect : RECT{0, 0, requestedBuffer_.width, requestedBuffer_.height};
    return S_OK;
}

HRESULT GearDisplayDx9::GetViewRect(RECT* rect) {
    if (rect) *rect = requestedView_;
    return S_OK;
}

HRESULT GearDisplayDx9::GetScreenMode(int* width, int* height, int* bpp, bool* fullScreen) {
    if (width) *width = requested_.width;
    if (height) *height = requested_.height;
    if (bpp) *bpp = requested_.bpp;
    if (fullScreen) *fullScreen = requested_.fullScreen;
    return S_OK;
}

HRESULT GearDisplayDx9::GetBufferSize(int* width, int* height, int* bpp) {
    if (width) *width = buffer_.width;
    if (height) *height = buffer_.height;
    if (bpp) *bpp = buffer_.bpp;
    return S_OK;
}

HRESULT GearDisplayDx9::Invalidate(const RECT* rect) {
    if (!anyInvalid_) {
        anyInvalid_ = true;
        if (rect) invalidBounds_ = *rect;
        else allInvalid_ = true;
    } else if (!allInvalid_) {
        if (!rect) {
            allInvalid_ = true;
        } else {
            invalidBounds_.left = std::min(invalidBounds_.left, rect->left);
            invalidBounds_.top = std::min(invalidBounds_.top, rect->top);
            invalidBounds_.right = std::max(invalidBounds_.right, rect->right);
            invalidBounds_.bottom = std::max(invalidBounds_.bottom, rect->bottom);
        }
    }
    return S_OK;
}

HRESULT GearDisplayDx9::Capture(IGBg* out) {
    IGDrawTarget* target = GetDrawTarget();
    if (!target || !target->GetBg() || !out) return E_FAIL;
    out->Copy(target->GetBg());
    return S_OK;
}

IGDrawTarget* GearDisplayDx9::GetDrawTarget() { return rootJob_.Get() ? rootJob_->GetCurrentDrawTarget() : nullptr; }

RECT GearDisplayDx9::FittedRect(int menuHeight) {
    int cw = 0, ch = 0;
    if (window_.Get()) window_->GetClientSize(&cw, &ch);
    ch += menuHeight;
    const int w = current_.width, h = current_.height;
    if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return RECT{0, 0, w, h};
    const int fittedWidth = w * ch / h;
    const int fittedHeight = h * cw / w;
    int width = cw, height = fittedHeight;
    if (cw > fittedWidth) {
        width = fittedWidth;
        height = ch;
    }
    const int left = (cw - width) / 2;
    const int top = (ch - height) / 2;
    return RECT{left, top, left + width, top + height - menuHeight};
}

HRESULT GearDisplayDx9::Present(bool drawFrame) {
    heldBack_ = false;
    // A new buffer size takes effect here: the root job gets a main target of that size.
    if (!(requestedBuffer_ == buffer_)) {
        buffer_ = requestedBuffer_;
        if (!rootJob_.Get()) {
            rootJob_ = Create<GearRootJob>(CLSID_GearRootJob);
            if (!rootJob_.Get()) rootJob_ = ref_ptr<GearRootJob>(new GearRootJob());
        }
        rootJob_->CreateDrawTarget(SIZE{buffer_.width, buffer_.height});
        fader_.Release();
        if (GearSceneFaderMaker make = GearGetSceneFaderMaker()) {
            IGSceneFader* made = make(this);
            if (made) {
                fader_ = ref_ptr<IGSceneFader>(made);
                made->Release();  // the reference ref_ptr added is the one kept
            }
        }
    }
    if (drawFrame && rootJob_.Get()) rootJob_->RunFrame();
    // SetScreenMode only records a request: the mode changes here, after the frame.
    if (requested_.width != current_.width || requested_.height != current_.height ||
        requested_.bpp != current_.bpp || requested_.fullScreen != current_.fullScreen) {
        modeChangePending_ = true;
        ChangeScreenMode(requested_, current_);
        modeChangePending_ = false;
        current_ = requested_;
    }
    // A new view shows other pixels everywhere: all of it is drawn again.
    if (!(requestedView_ == view_)) {
        view_ = requestedView_;
        Invalidate(nullptr);
    }
    // The menu bar is drawn over the top rows of the picture and takes no rows from the
    // client area, so the picture keeps its place and is fitted into the whole client
    // area; the presenter is told how many rows the bar covers.
    int menuHeight = 0;
    if (GearMenubar* bar = window_.Get() ? window_->GetMenubar() : nullptr; bar && bar->IsShown()) {
        GearMenubarStatus status;
        bar->GetStatus(&status);
        menuHeight = status.barHeight;
    }
    // Where the picture lies, for the mouse. Full screen without the presenter is
    // fitted too: the desktop keeps its mode here.
    if (drawFrame) {
        screenRect_ = presenter_ || current_.fullScreen ? FittedRect(0) : RECT{0, 0, current_.width, current_.height};
        if (rootJob_.Get()) {
            rootJob_->SetViewRects(&screenRect_, &view_);
        }
    } else if (Empty(screenRect_)) {
        screenRect_ = RECT{0, 0, current_.width, current_.height};
    }
    // A view that is not the buffer 1:1 is scaled: presented even when nothing changed.
    const bool stretched =
        view_.right - view_.left != current_.width || view_.bottom - view_.top != current_.height;
    // The frame's changed area is what must be shown.
    IGDrawTarget* target = rootJob_.Get() ? rootJob_->GetCurrentDrawTarget() : nullptr;
    if (!target) return S_OK;
    IGBg* picture = target->GetBg();
    if (GearMultiRects* dirty = rootJob_->GetDirtyRects())
        if (const RECT* bounds = dirty->GetBounds()) Invalidate(bounds);
    if (!picture) return S_OK;

    const bool accelerated = presenter_ && presenter_->CheckDevice();
    // A device that lost its copy of the picture gets all of it again.
    if (accelerated && presenter_->TakeContentLost()) Invalidate(nullptr);
    // A menu bar or a box over the picture moves with the pointer: shown every frame.
    plat::Window* hwnd = window_.Get() ? window_->GetHWND() : nullptr;
    // The frame after it went is shown too, so that nothing of it stays on the screen.
    const bool overlayNow = hwnd && hwnd->Ui() && hwnd->Ui()->NeedsFrames();
    const bool overlay = overlayNow || overlayShown_;
    if (!anyInvalid_ && !stretched && !overlay) return S_OK;
    // Changes of the frames in between are gathered into the next present.
    heldBack_ = drawFrame && !PresentDue();
    if (heldBack_) return S_OK;
    overlayShown_ = overlayNow;

    const RECT area = allInvalid_ ? *picture->GetRect() : anyInvalid_ ? invalidBounds_ : RECT{};
    anyInvalid_ = allInvalid_ = false;
    if (accelerated) {
        Draw(picture, area, stretched, [&](const uint32_t* bits, int pitch, const RECT& r) {
            presenter_->Upload(bits, pitch, r);
        });
        if (!presenter_->Present(menuHeight, screenRect_.bottom - screenRect_.top, 0, &screenRect_))
            Invalidate(nullptr);
        return S_OK;
    }
    // The window's own surface (also while the accelerated device is lost).
    if (!surface_ && window_.Get() && window_->GetHWND())
        surface_ = window_->GetHWND()->platform().CreateSoftwarePresenter(*window_->GetHWND());
    if (!surface_ || !surface_->Init(current_.width, current_.height)) return S_OK;
    if (surface_->TakeContentLost()) {
        Draw(picture, *picture->GetRect(), stretched, [&](const uint32_t* bits, int pitch, const RECT& r) {
            surface_->Upload(bits, pitch, plat::Rect{r.left, r.top, r.right, r.bottom});
        });
    } else {
        Draw(picture, area, stretched, [&](const uint32_t* bits, int pitch, const RECT& r) {
            surface_->Upload(bits, pitch, plat::Rect{r.left, r.top, r.right, r.bottom});
        });
    }
    plat::Rect dest{screenRect_.left, screenRect_.top, screenRect_.right, screenRect_.bottom};
    if (!surface_->Present(current_.fullScreen ? &dest : nullptr)) Invalidate(nullptr);
    return S_OK;
}

uint64_t GearDisplayDx9::PeriodUs() const {
    int hz = presenter_ ? presenter_->RefreshHz() : surface_ ? surface_->RefreshHz() : 0;
    if (hz <= 0) hz = kUnknownRefreshHz;
    return 1000000u / static_cast<uint64_t>(hz);
}

bool GearDisplayDx9::NextPresentMs(uint32_t* dueMs, bool* changeHeld) {
    if (!presentedOnce_) return false;
    // The first millisecond at which PresentDue lets the next present go.
    const uint64_t dueUs = lastPresentUs_ + PeriodUs() - lateUs_;
    if (dueMs) *dueMs = static_cast<uint32_t>((dueUs + 999) / 1000);
    if (changeHeld) *changeHeld = heldBack_ || anyInvalid_;
    return true;
}

bool GearDisplayDx9::PresentDue() {
    const uint64_t period = PeriodUs();
    const uint64_t now = plat::CurrentClock().NowUs();
    if (presentedOnce_) {
        // How late the last present was counts, so that presents keep the refresh's
        // rate on average although frames come every few ms; after a rest the next
        // one goes out at once.
        const uint64_t since = now - lastPresentUs_ + lateUs_;
        if (since < period) return false;
        const uint64_t late = since - period;
        lateUs_ = late >= period ? 0 : std::min(late, period / 2);
    }
    presentedOnce_ = true;
    lastPresentUs_ = now;
    return true;
}

void GearDisplayDx9::Draw(IGBg* picture, const RECT& area, bool stretched,
                          const std::function<void(const uint32_t*, int, const RECT&)>& upload) {
    const int w = current_.width, h = current_.height;
    if (w <= 0 || h <= 0) return;
    const RECT screen{0, 0, w, h};
    const RECT pictureRect = *picture->GetRect();
    const int pitch = picture->GetPitch() / 4;
    const uint32_t* bits = picture->GetBitsConst();
    if (!bits) return;
    // The usual case: the whole buffer 1:1, straight from the picture.
    if (!stretched && view_.left == 0 && view_.top == 0 && pictureRect.right >= w && pictureRect.bottom >= h) {
        RECT r = Intersect(area, screen);
        if (!Empty(r)) upload(bits, pitch, r);
        return;
    }
    screen_.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const int vw = view_.right - view_.left, vh = view_.bottom - view_.top;
    // A view outside the buffer shows white.
    RECT shown = stretched ? Intersect(view_, pictureRect) : Intersect(view_, RECT{0, 0, w, h});
    const bool white = Empty(shown) || vw <= 0 || vh <= 0;
    // A stretched view is redrawn whole.
    const RECT r = stretched ? screen : Intersect(area, screen);
    if (Empty(r)) return;
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* row = screen_.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int x = r.left; x < r.right; ++x) {
            uint32_t pixel = 0xFF000000u;
            if (white) {
                pixel = 0xFFFFFFFFu;
            } else {
                int sx, sy;
                if (stretched) {
                    sx = view_.left + static_cast<int>(static_cast<int64_t>(x) * vw / w);
                    sy = view_.top + static_cast<int>(static_cast<int64_t>(y) * vh / h);
                } else {
                    sx = x + view_.left;
                    sy = y + view_.top;
                }
                if (sx >= pictureRect.left && sx < pictureRect.right && sy >= pictureRect.top &&
                    sy < pictureRect.bottom && sx >= view_.left && sx < view_.right && sy >= view_.top &&
                    sy < view_.bottom)
                    pixel = bits[static_cast<size_t>(sy) * static_cast<size_t>(pitch) + static_cast<size_t>(sx)];
            }
            row[x] = pixel;
        }
    }
    upload(screen_.data(), w, r);
}

HRESULT GearDisplayDx9::ChangeScreenMode(const GearScreenMode& requested, const GearScreenMode& current) {
    Invalidate(nullptr);
    plat::Window* window = window_.Get() ? window_->GetHWND() : nullptr;
    const int w = requested.width, h = requested.height, bpp = requested.bpp;
    const bool needSwitch =
        requested.fullScreen != current.fullScreen || (requested.fullScreen && current.fullScreen && requested.bpp != current.bpp);
    if (needSwitch) {
        if (!requested.fullScreen) {
            // Leaving full screen: the desktop never changed its mode, only the device follows.
            if (presenter_) presenter_->SetWindowed(w, h, bpp);
        } else if (borderlessFullScreen_) {
            if (presenter_) presenter_->SetWindowed(w, h, bpp, true);
        } else if (presenter_ && !presenter_->SetFullScreen(w, h, bpp, 0)) {
            return E_FAIL;
        }
    }
    if (!window) return S_OK;
    if (requested.fullScreen) {
        window->SetFullScreen(true);
        return S_OK;
    }
    // Window mode: back to the saved style, the requested place and the picture's size.
    window->SetFullScreen(false);
    if (window->IsMaximized()) window->Restore();
    window->SetResizable((savedStyle_ & GEAR_WS_THICKFRAME) != 0);
    window->SetPos(requested.windowX, requested.windowY);
    if (GearMenubar* bar = window_->GetMenubar()) bar->ShowOnMainWindow(false);
    int cw = w, ch = h;
    // On a small desktop the window is shrunk to the largest size of the same shape.
    const plat::Rect bounds = window->platform().ScreenBounds();
    const int sw = bounds.Width(), sh = bounds.Height();
    if (sw > 0 && sh > 0 && (w > sw || h > sh)) {
        cw = std::min(w, sw);
        ch = std::min(h, sh);
        if (static_cast<double>(w) / h > static_cast<double>(cw) / ch)
            ch = static_cast<int>(static_cast<double>(h) * cw / w);
        else
            cw = static_cast<int>(static_cast<double>(w) * ch / h);
    }
    window->SetClientSize(cw, ch);
    if (presenter_) {
        int rw = 0, rh = 0;
        window->GetClientSize(rw, rh);
        DeviceLog.Print("(%d,%d,%d,%d)", 0, 0, rw, rh);
        if (!presenter_->SetWindowed(w, h, bpp)) return E_FAIL;
    }
    return S_OK;
}

intptr_t GearDisplayDx9::WindowHook(plat::Window* window, const plat::Message& message,
                                    GearWindowCallbackInfo& info) {
    switch (message.kind) {
    case plat::Msg::Move:
        if (modeChangePending_ || current_.fullScreen || !window || window->IsMinimized() || window->IsMaximized())
            break;
        window->GetPos(current_.windowX, current_.windowY);
        requested_.windowX = current_.windowX;
        requested_.windowY = current_.windowY;
        break;
    case plat::Msg::Size:
        if (presenter_) presenter_->ResetWindowed();
        Invalidate(nullptr);
        break;
    case plat::Msg::Paint:
        Invalidate(nullptr);
        info.handled = true;
        break;
    case plat::Msg::Activate:
        if (!message.As<plat::ActivateArgs>().active && requested_.fullScreen) {
            SetScreenMode(requested_.width, requested_.height, requested_.bpp, false);
            if (presenter_) {
                if (window && window->IsMinimized()) window->Restore();
                anyInvalid_ = allInvalid_ = true;
            } else {
                info.handled = true;
            }
        }
        break;
    default:
        break;
    }
    return 0;
}
