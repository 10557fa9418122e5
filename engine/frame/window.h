// GearWindow, the engine's window (IGWindow), over a platform window made here or
// taken over, and the hook objects callers hang on it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/frame/i_window.h"
#include "engine/job/callback.h"
#include "platform/window.h"

// A hook made from a member function or any callable.
using GearWindowHook =
    GearClassCallBackProc_mr3<intptr_t, plat::Window*, const plat::Message&, GearWindowCallbackInfo&>;

// What a window made by CreateEx registers for itself; a derived window may change it.
struct GearWindowClass {
    std::string name;
    IGBg* icon = nullptr;  // borrowed for the call; set on the window once it exists
};

class GearWindow : public GearUnknownImpl<IGWindow> {
public:
    GearWindow();
    ~GearWindow() override;

    HRESULT Create(const char* titleSjis, uint32_t style, int x, int y, int width, int height,
                   const char* className) override;
    HRESULT CreateEx(uint32_t exStyle, const char* titleSjis, uint32_t style, int x, int y, int width, int height,
                     const char* className) override;
    HRESULT SetStyle(uint32_t style) override;
    HRESULT SetStyleEx(uint32_t exStyle, uint32_t style) override;
    HRESULT Attach(plat::Window* window) override;
    HRESULT Destroy() override;
    plat::Window* GetHWND() override { return window_; }
    bool SetPos(int x, int y) override;
    bool SetSize(int width, int height) override;
    bool SetClientSize(int width, int height) override;
    bool SetTopMost(bool topMost) override;
    void GetPos(int* x, int* y) override;
    void GetSize(int* width, int* height) override;
    void GetClientSize(int* width, int* height) override;
    HRESULT SetTitle(const char* titleSjis) override;
    HRESULT SetIcon(IGBg* icon) override;
    void Show(bool visible) override;
    bool IsVisible() override;
    HRESULT SetCursor(GearCursor cursor) override;
    HRESULT SetCursorVisible(bool visible) override;
    HRESULT ModifyStyle(uint32_t remove, uint32_t add, uint32_t posFlags) override;
    HRESULT SetMenubar(const ref_ptr<GearMenubar>& bar, GearMenubarMng* manager) override;
    GearMenubar* GetMenubar() override;
    HRESULT AddHook(IGWindowHook* hook) override;
    HRESULT RemoveHook(IGWindowHook* hook) override;
    intptr_t WindowProc(const plat::Message& message) override;
    // Lets a derived window change the class before it is registered; answers true.
    virtual bool OnRegisterClass(GearWindowClass& windowClass) {
        (void)windowClass;
        return true;
    }

    const std::string& ClassName() const { return className_; }
    uint32_t Style() const { return style_; }
    size_t HookCount() const { return hooks_.size(); }

private:
    intptr_t CursorHook(plat::Window*, const plat::Message& message, GearWindowCallbackInfo& info);
    void ApplyStyle();
    void InstallHandler();

    ref_ptr<IGWindowHook> cursorHook_;
    bool subclassed_ = false;
    plat::WindowHandler previousHandler_;
    plat::Window* window_ = nullptr;           // null when there is no window
    std::unique_ptr<plat::Window> ownWindow_;  // a window made here
    std::string className_;
    GearCursor cursor_ = GearCursor::Arrow;
    bool cursorVisible_ = true;
    uint32_t style_ = 0;
    uint32_t exStyle_ = 0;
    std::vector<ref_ptr<IGWindowHook>> hooks_;  // newest first
    ref_ptr<GearMenubar> menubar_;
};
