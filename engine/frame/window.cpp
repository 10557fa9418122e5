/*
 * Wraps one platform window, either made and owned here (Create, CreateEx) or taken over (Attach),
 * and sends each of its messages through a list of hooks before the platform's default handler or
 * the handler it replaced. Hooks run newest first, and the first to mark a message handled ends
 * the walk. Destroy undoes whichever setup was made. The style flags kept here reach the platform
 * only through ApplyStyle. The window also holds the menu bar and the client-area cursor state
 * that its own cursor hook applies.
 */
#include "engine/frame/window.h"

#include <algorithm>

#include "engine/base/format_string.h"
#include "engine/frame/menubar.h"
#include "engine/frame/menubar_mng.h"
#include "engine/image/i_bg.h"
#include "engine/job/root_job.h"
#include "engine/registry/if_singleton.h"
#include "engine/registry/service.h"
#include "platform/clock.h"

GearWindow::GearWindow() = default;

GearWindow::~GearWindow() {
    // Destroy clears the hooks and the platform handler first, so no message reaches this object
    // while it goes.
    Destroy();
    menubar_.Release();
}

HRESULT GearWindow::Create(const char* titleSjis, uint32_t style, int x, int y, int width, int height,
                           const char* className) {
    return CreateEx(0, titleSjis, style, x, y, width, height, className);
}

HRESULT GearWindow::CreateEx(uint32_t exStyle, const char* titleSjis, uint32_t style, int x, int y, int width,
                             int height, const char* className) {
    GearWindowClass windowClass;
    // The class is set up only on the first creation; later calls reuse className_.
    const bool registering = className_.empty();
    if (registering) {
        if (className && *className)
            windowClass.name = className;
        else
            windowClass.name = GearFormatString("GW%08X%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)),
                                                static_cast<unsigned>(plat::CurrentClock().NowMs()));
        // OnRegisterClass may fill in more of the class; only its name and icon are used here.
        OnRegisterClass(windowClass);
        className_ = windowClass.name;
    }
    style_ = style;
    exStyle_ = exStyle;
    plat::WindowDesc desc;
    desc.titleSjis = titleSjis ? titleSjis : "";
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    // Of the style bits, only visible and resizable reach the platform.
    desc.visible = (style & GEAR_WS_VISIBLE) != 0;
    desc.resizable = (style & GEAR_WS_THICKFRAME) != 0;
    ownWindow_ = plat::CurrentPlatform().CreateWindow(desc);
    window_ = ownWindow_.get();
    if (!window_) return S_OK;  // creation failures are not reported; the window stays null
    InstallHandler();
    if (registering && windowClass.icon) SetIcon(windowClass.icon);
    // The handler is already installed, so WindowProc and its hooks see this Create message.
    window_->Dispatch(plat::Message{plat::Msg::Create});

    // Added at creation, so any hook added later runs before it.
    cursorHook_ = ref_ptr<IGWindowHook>(new GearWindowHook(this, &GearWindow::CursorHook));
    AddHook(cursorHook_.Get());
    return S_OK;
}

void GearWindow::InstallHandler() {
    window_->SetHandler([this](plat::Window& w, const plat::Message& m) -> intptr_t {
        intptr_t result = WindowProc(m);
        // A window is gone after its Destroy message: the own window is let go by Destroy,
        // one taken over is given back.
        if (m.kind == plat::Msg::Destroy && &w == window_) {
            if (subclassed_) Destroy();
            else window_ = nullptr;
        }
        return result;
    });
}

HRESULT GearWindow::SetStyle(uint32_t style) {
    style_ = style;
    ApplyStyle();
    return S_OK;
}

HRESULT GearWindow::SetStyleEx(uint32_t exStyle, uint32_t style) {
    exStyle_ = exStyle;
    style_ = style;
    ApplyStyle();
    return S_OK;
}

void GearWindow::ApplyStyle() {
    if (!window_) return;
    window_->SetResizable((style_ & GEAR_WS_THICKFRAME) != 0);
    if (((style_ & GEAR_WS_VISIBLE) != 0) != window_->IsVisible()) window_->Show((style_ & GEAR_WS_VISIBLE) != 0);
}

HRESULT GearWindow::Attach(plat::Window* window) {
    if (!window) return S_OK;
    // A window held before is let go first; the handler this one had is kept to pass on unhandled
    // messages.
    Destroy();
    window_ = window;
    previousHandler_ = window->Handler();
    subclassed_ = true;
    InstallHandler();
    return S_OK;
}

HRESULT GearWindow::Destroy() {
    if (cursorHook_.Get()) RemoveHook(cursorHook_.Get());
    cursorHook_.Release();
    hooks_.clear();
    // The own window is already past its Destroy message: only its stale handler is cleared.
    if (ownWindow_ && !window_) {
        ownWindow_->SetHandler(nullptr);
    } else if (window_) {
        // A taken-over window gets its old handler back and stays open.
        if (subclassed_) {
            window_->SetHandler(previousHandler_);
            previousHandler_ = nullptr;
        } else if (ownWindow_) {
            window_->SetHandler(nullptr);  // its Destroy message finds no object any more
            if (window_->IsOpen()) window_->Destroy();
        }
    }
    // Let the platform window go only when it is not dispatching to us right now.
    ownWindow_.reset();
    window_ = nullptr;
    subclassed_ = false;
    return S_OK;
}

bool GearWindow::SetPos(int x, int y) {
    if (!window_) return false;
    window_->SetPos(x, y);
    return true;
}

bool GearWindow::SetSize(int width, int height) {
    if (!window_) return false;
    // Borders are the platform's business: the client size changes by the same amount.
    int ow = 0, oh = 0, cw = 0, ch = 0;
    window_->GetSize(ow, oh);
    window_->GetClientSize(cw, ch);
    // The border is the outer size minus the client size: with 816x639 outer and 800x600 client,
    // SetSize(1040, 807) asks for a client of 1024x768.
    window_->SetClientSize(width - (ow - cw), height - (oh - ch));
    return true;
}

bool GearWindow::SetClientSize(int width, int height) {
    if (!window_) return false;
    window_->SetClientSize(width, height);
    return true;
}

bool GearWindow::SetTopMost(bool topMost) {
    if (!window_) return false;
    window_->SetTopMost(topMost);
    return true;
}

void GearWindow::GetPos(int* x, int* y) {
    int px = 0, py = 0;
    if (window_) window_->GetPos(px, py);
    if (x) *x = px;
    if (y) *y = py;
}

void GearWindow::GetSize(int* width, int* height) {
    int w = 0, h = 0;
    if (window_) window_->GetSize(w, h);
    if (width) *width = w;
    if (height) *height = h;
}

void GearWindow::GetClientSize(int* width, int* height) {
    int w = 0, h = 0;
    if (window_) window_->GetClientSize(w, h);
    if (width) *width = w;
    if (height) *height = h;
}

HRESULT GearWindow::SetTitle(const char* titleSjis) {
    if (window_) window_->SetTitle(titleSjis ? titleSjis : "");
    return S_OK;
}

HRESULT GearWindow::SetIcon(IGBg* icon) {
    if (!window_) return S_OK;
    int width = 0, height = 0;
    const uint32_t* bits = icon ? icon->GetBitsConst() : nullptr;
    if (bits) icon->GetWidthHeight(&width, &height);
    // A null icon, missing bits or an empty picture clears the window's icon.
    if (!bits || width <= 0 || height <= 0) {
        window_->SetIcon(nullptr, 0, 0);
        return S_OK;
    }
    // Rows as the platform takes them: width words each, whatever the picture's pitch.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The pitch is in bytes; divided by 4 it gives words per source row, so pitch 128 with width
    // 30 copies 30 of every 32 words.
    const int pitch = icon->GetPitch() / 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(bits + static_cast<ptrdiff_t>(y) * pitch, width, pixels.begin() + static_cast<ptrdiff_t>(y) * width);
    window_->SetIcon(pixels.data(), width, height);
    return S_OK;
}

HRESULT GearWindow::SetMenubar(const ref_ptr<GearMenubar>& bar, GearMenubarMng* manager) {
    // The manager is published even when null; one that has a parent already is not added to the
    // root job again.
    GearIfSingleton<GearMenubarMng>::SetInstance(IID_GearMenubarMng, manager);
    if (manager && !manager->HasParent()) {
        auto root = GearFindService<GearRootJob>(IID_GearRootJob);
        if (root.Get()) root->AddChild(manager, 0);
    }
    menubar_ = bar;
    return S_OK;
}

GearMenubar* GearWindow::GetMenubar() { return menubar_.Get(); }

void GearWindow::Show(bool visible) {
    if (!window_ || window_->IsVisible() == visible) return;
    window_->Show(visible);
}

bool GearWindow::IsVisible() { return window_ && window_->IsVisible(); }

HRESULT GearWindow::SetCursor(GearCursor cursor) {
    // Only recorded here; it takes effect at the next SetCursor message through CursorHook or the
    // next SetCursorVisible.
    cursor_ = cursor;
    return S_OK;
}

HRESULT GearWindow::SetCursorVisible(bool visible) {
    cursorVisible_ = visible;
    // Shown at once, not only at the next mouse move.
    if (window_) window_->SetClientCursorVisible(visible && cursor_ != GearCursor::None);
    return S_OK;
}

HRESULT GearWindow::ModifyStyle(uint32_t remove, uint32_t add, uint32_t posFlags) {
    uint32_t style = (style_ & ~remove) | add;
    // The window changes only when the style did and posFlags is non-zero; otherwise the style is
    // only recorded.
    if (style != style_) {
        style_ = style;
        if (posFlags) ApplyStyle();
    }
    return S_OK;
}

HRESULT GearWindow::AddHook(IGWindowHook* hook) {
    if (!hook) return S_OK;
    // Removing first keeps one entry per hook; inserting at the front makes the newest hook run
    // first.
    RemoveHook(hook);
    hooks_.insert(hooks_.begin(), ref_ptr<IGWindowHook>(hook));
    return S_OK;
}

HRESULT GearWindow::RemoveHook(IGWindowHook* hook) {
    std::erase_if(hooks_, [hook](const ref_ptr<IGWindowHook>& h) { return h.Peek() == hook; });
    return S_OK;
}

intptr_t GearWindow::WindowProc(const plat::Message& message) {
    plat::Window* window = window_;
    // Hooks may add or remove hooks while they run: walk a copy, skipping those taken out.
    std::vector<ref_ptr<IGWindowHook>> walk = hooks_;
    for (ref_ptr<IGWindowHook>& entry : walk) {
        IGWindowHook* hook = entry.Get();
        if (!hook) continue;
        bool stillThere = std::any_of(hooks_.begin(), hooks_.end(),
                                      [hook](const ref_ptr<IGWindowHook>& h) { return h.Peek() == hook; });
        if (!stillThere) continue;
        GearWindowCallbackInfo info{false, this};
        intptr_t result = hook->Invoke(window, message, info);
        // The first hook that marks the message handled supplies the answer, and the default
        // handler is skipped.
        if (info.handled) return result;
    }
    // Empty entries are pruned only after a walk that no hook handled.
    std::erase_if(hooks_, [](const ref_ptr<IGWindowHook>& h) { return h.Peek() == nullptr; });
    if (!window) return 0;
    // A taken-over window passes what no hook handled to the handler it had before.
    if (subclassed_ && previousHandler_) return previousHandler_(*window, message);
    return window->DefaultProc(message);
}

intptr_t GearWindow::CursorHook(plat::Window*, const plat::Message& message, GearWindowCallbackInfo& info) {
    // Only SetCursor messages over the client area are taken; the cursor shows only when visible
    // and its kind is not None.
    if (message.kind != plat::Msg::SetCursor || message.As<plat::SetCursorArgs>().hit != plat::kHitClient) return 0;
    if (window_) window_->SetClientCursorVisible(cursorVisible_ && cursor_ != GearCursor::None);
    // Marked handled, so later hooks and the default handler do not see it.
    info.handled = true;
    return 1;
}
