// Keyboard and mouse buttons as logical input codes. A code is bound to virtual keys;
// once a frame Update polls them and gives every code a state word. Game code asks for
// codes, never for keys.
#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"

struct IGWindow;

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

struct GearPoint {
    int32_t x = 0, y = 0;
    friend bool operator==(const GearPoint&, const GearPoint&) = default;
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
    virtual const GearPoint* GetMousePos() = 0;
    virtual bool MouseMoved() = 0;
    // The queries answer 0 until the next Update.
    virtual void IgnoreThisFrame() = 0;
    virtual bool IsIgnored() = 0;
    virtual void Update(bool active) = 0;
};

class GearInput final : public GearUnknownImpl<IGInput> {
public:
    GearInput();

    HRESULT Attach(IGWindow*) override { return S_OK; }  // keys are polled, not taken from messages
    HRESULT ClearAll() override;
    HRESULT RemoveCode(int32_t code) override;
    HRESULT SetDefaults() override;
    HRESULT SetRepeat(int32_t code, bool on) override;
    HRESULT AddKey(int32_t code, int32_t vk) override;
    HRESULT SetRepeatTiming(int32_t delayMs, int32_t intervalMs) override;
    int32_t GetState(int32_t code) override;
    bool IsTriggered(int32_t code) override;
    int32_t GetHoldTime(int32_t code) override;
    bool AnyPressed() override { return !ignore_ && anyPressed_; }
    bool AnyActivity() override { return !ignore_ && anyActivity_; }
    HRESULT SetState(int32_t code, int32_t state) override;
    const GearPoint* GetMousePos() override { return &mousePos_; }
    bool MouseMoved() override { return mouseMoved_; }
    void IgnoreThisFrame() override { ignore_ = true; }
    bool IsIgnored() override { return ignore_; }
    void Update(bool active) override;

    static bool IsReadableKey(int vk);

private:
    struct Entry {
        std::vector<int32_t> keys;
        int32_t pressTime = 0;
        bool wasDown = false;
        int32_t state = 0;
        bool repeat = false;
        int32_t repeatCount = 0;
    };
    const Entry* Find(int32_t code) const;

    std::unordered_map<int32_t, Entry> codes_;
    int32_t repeatDelay_ = 400;
    int32_t repeatInterval_ = 150;
    int32_t lastUpdate_ = 0;
    bool ignore_ = false;
    bool mouseMoved_ = false;
    GearPoint mousePos_{};
    GearPoint prevMousePos_{};
    bool anyPressed_ = false;
    bool anyActivity_ = false;
    int32_t lastInactive_ = 0;
};
