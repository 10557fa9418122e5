// The interfaces of the input devices that drive a job tree: the keyboard and pad
// state by input code (IGInput) and the mouse (IGMouse). The root job holds both and
// hands them to its jobs; the application frame makes the devices through the registry
// (CLSID_GearInput, CLSID_GearMouse), whose classes live in engine/frame.
#pragma once
#include <cstdint>

#include "engine/base/object.h"

struct IGWindow;

inline constexpr GUID CLSID_GearInput = MakeGUID("{5CC98B75-F00A-42DA-95B7-C0D614A99420}");
inline constexpr GUID IID_IGInput = MakeGUID("{6A50209B-BA6F-4C2E-8961-777D075B1DA7}");

enum GEAR_INPUT_CODE : int32_t {
    GEAR_INPUT_WHEEL_UP = 136,
    GEAR_INPUT_WHEEL_DOWN = 137,
    GEAR_INPUT_UP = 0x1000,
    GEAR_INPUT_DOWN = 0x1001,
    GEAR_INPUT_LEFT = 0x1002,
    GEAR_INPUT_RIGHT = 0x1003,
    GEAR_INPUT_DECIDE = 0x1005,
    GEAR_INPUT_CANCEL = 0x1006,
};

// State words: 0x111 went down this frame, 0x100 held, 0x110 held with a repeat this
// frame, 0x2 released this frame, 0 idle. Bit 0x10 means triggered.
enum GEAR_INPUT_STATE : int32_t {
    GEAR_INPUT_STATE_PRESSED = 0x111,
    GEAR_INPUT_STATE_HELD = 0x100,
    GEAR_INPUT_STATE_REPEAT = 0x110,
    GEAR_INPUT_STATE_RELEASED = 0x2,
    GEAR_INPUT_STATE_TRIGGER_BIT = 0x10,
};

struct IGInput : IUnknown {
    virtual HRESULT Attach(IGWindow* window) = 0;
    virtual HRESULT ClearAll() = 0;
    virtual HRESULT RemoveCode(int32_t code) = 0;
    virtual HRESULT SetDefaults() = 0;
    virtual HRESULT SetRepeat(int32_t code, bool on) = 0;
    virtual HRESULT AddKey(int32_t code, int32_t vk) = 0;
    virtual HRESULT SetRepeatTiming(int32_t delayMs, int32_t intervalMs) = 0;
    virtual int32_t GetState(int32_t code) = 0;
    virtual bool IsTriggered(int32_t code) = 0;
    virtual int32_t GetHoldTime(int32_t code) = 0;
    virtual bool AnyPressed() = 0;
    virtual bool AnyActivity() = 0;
    virtual HRESULT SetState(int32_t code, int32_t state) = 0;
    virtual const POINT* GetMousePos() = 0;
    virtual bool MouseMoved() = 0;
    // The queries answer 0 until the next Update.
    virtual void IgnoreThisFrame() = 0;
    virtual bool IsIgnored() = 0;
    virtual void Update(bool active) = 0;
};

inline constexpr GUID CLSID_GearMouse = MakeGUID("{D3D7A433-4A23-41DE-AF61-58EE00DD50E6}");
inline constexpr GUID IID_IGMouse = MakeGUID("{4C33C518-A2FC-4ABE-AC3F-E203A017E051}");

// Button event bits of one frame.
enum GEAR_MOUSE_EVENT : int32_t {
    GEAR_MOUSE_DOWN = 0x1,
    GEAR_MOUSE_UP = 0x2,
    GEAR_MOUSE_DBLCLK = 0x4,
    GEAR_MOUSE_HELD = 0x8,
    GEAR_MOUSE_CANCEL = 0x10,  // the capture was lost while down
};

struct IGMouse : IUnknown {
    virtual HRESULT Attach(IGWindow* window) = 0;
    virtual bool SetCursorObject(intptr_t object) = 0;
    virtual void SetFlag(bool flag) = 0;
    virtual uint8_t GetFlag2() = 0;
    virtual bool GetFlag() = 0;
    // x, y in view coordinates.
    virtual void MoveCursor(int x, int y, bool glide) = 0;
    virtual void IgnoreButtons() = 0;
    virtual int32_t GetButton(int index) = 0;
    virtual int32_t GetWheel() = 0;
    virtual const POINT* GetPos() = 0;
    virtual bool HasMoved() = 0;
    virtual void ForceMoved() = 0;
    virtual void SetHideDelay(int32_t ms) = 0;
    virtual void ResetHideTimer() = 0;
    virtual void Update(bool active) = 0;
    virtual void ClearViewRects() = 0;
    virtual void SetViewRects(const RECT& screen, const RECT& view) = 0;
};
