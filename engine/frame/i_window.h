// The engine's window: wraps one platform window, made here or taken over, and offers
// each of its messages to a chain of hooks, newest first, until one declares it handled;
// what nobody handles goes to the platform's default procedure (or, for a window taken
// over, to the procedure it had). The application, the mouse and the display all hang
// on the main window this way.
//
// Made through the registry (CLSID_GearWindow); the application makes the main window,
// publishes it under IID_IGWindow and holds it for its whole life.
#pragma once
#include <cstdint>

#include "engine/base/object.h"
#include "engine/base/ref_ptr.h"
#include "engine/job/i_callback_proc.h"
#include "platform/window.h"

inline constexpr GUID CLSID_GearWindow = MakeGUID("{8C8C662B-6EF5-4FAC-8253-90E71920C43A}");

inline constexpr GUID IID_IGWindow = MakeGUID("{C157B014-5EBA-403D-957F-EC091A5AF0C4}");

// Style bits that matter here (the classic values, as callers pass them).
inline constexpr uint32_t GEAR_WS_VISIBLE = 0x10000000;
inline constexpr uint32_t GEAR_WS_THICKFRAME = 0x00040000;
inline constexpr uint32_t GEAR_WS_MAIN = 0x12CB0000;  // visible, caption, menus, min/max boxes

class GearWindow;
class GearMenubar;
class GearMenubarMng;
struct IGBg;

// The menu bar's manager job is published under this id.
inline constexpr GUID IID_GearMenubarMng = MakeGUID("{FFC7717B-6C7C-4E19-A822-707429411043}");

// Passed to every hook; a hook that sets handled stops the walk and its result is the answer.
struct GearWindowCallbackInfo {
    bool handled = false;
    GearWindow* window = nullptr;
};

// A hook sees the platform window (null once it is gone) and the message.
using IGWindowHook = IGCallbackProc_r3<intptr_t, plat::Window*, const plat::Message&, GearWindowCallbackInfo&>;

enum class GearCursor { Arrow, None };

struct IGWindow : IUnknown {
    virtual HRESULT Create(const char* titleSjis, uint32_t style, int x, int y, int width, int height,
                           const char* className) = 0;
    virtual HRESULT CreateEx(uint32_t exStyle, const char* titleSjis, uint32_t style, int x, int y, int width,
                             int height, const char* className) = 0;
    virtual HRESULT SetStyle(uint32_t style) = 0;
    virtual HRESULT SetStyleEx(uint32_t exStyle, uint32_t style) = 0;
    // Takes over an existing window (borrowed); Destroy gives it back.
    virtual HRESULT Attach(plat::Window* window) = 0;
    virtual HRESULT Destroy() = 0;
    virtual plat::Window* GetHWND() = 0;
    virtual bool SetPos(int x, int y) = 0;
    virtual bool SetSize(int width, int height) = 0;
    virtual bool SetClientSize(int width, int height) = 0;
    virtual bool SetTopMost(bool topMost) = 0;
    virtual void GetPos(int* x, int* y) = 0;
    virtual void GetSize(int* width, int* height) = 0;
    virtual void GetClientSize(int* width, int* height) = 0;
    virtual HRESULT SetTitle(const char* titleSjis) = 0;
    // The picture the desktop shows for the window (copied; null: the default one).
    virtual HRESULT SetIcon(IGBg* icon) = 0;
    virtual void Show(bool visible) = 0;
    virtual bool IsVisible() = 0;
    virtual HRESULT SetCursor(GearCursor cursor) = 0;
    // False shows no cursor over the client area.
    virtual HRESULT SetCursorVisible(bool visible) = 0;
    virtual HRESULT ModifyStyle(uint32_t remove, uint32_t add, uint32_t posFlags) = 0;
    // Publishes manager (the job that shows and hides the bar) and adds it to the root job
    // when it has no parent, then holds bar in place of the previous one (none for null).
    // Attaching the bar's hook is the caller's business.
    virtual HRESULT SetMenubar(const ref_ptr<GearMenubar>& bar, GearMenubarMng* manager) = 0;
    virtual GearMenubar* GetMenubar() = 0;
    // Puts the hook at the front (moving it there when already present).
    virtual HRESULT AddHook(IGWindowHook* hook) = 0;
    virtual HRESULT RemoveHook(IGWindowHook* hook) = 0;
    virtual intptr_t WindowProc(const plat::Message& message) = 0;
};
