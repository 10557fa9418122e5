// Keyboard and mouse buttons as logical input codes. A code is bound to virtual keys;
// once a frame Update polls them and gives every code a state word. Game code asks for
// codes, never for keys.
#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/base/object.h"
#include "engine/job/input_devices.h"

struct IGWindow;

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
    const POINT* GetMousePos() override { return &mousePos_; }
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
    // The readable keys bound to any code, each once, made anew after a binding changes.
    const std::vector<int32_t>& BoundKeys();

    std::unordered_map<int32_t, Entry> codes_;
    std::vector<int32_t> boundKeys_;  // the pointer's first
    size_t pointerKeys_ = 0;
    // The key table, and its changes, when every bound key was last read.
    const void* keysTable_ = nullptr;
    uint64_t keysReadAt_ = 0;
    bool boundKeysKnown_ = false;
    // Every code's state is 0 and none was down: a frame with no key down changes nothing.
    bool quiet_ = true;
    int32_t repeatDelay_ = 400;
    int32_t repeatInterval_ = 150;
    int32_t lastUpdate_ = 0;
    bool ignore_ = false;
    bool mouseMoved_ = false;
    POINT mousePos_{};
    POINT prevMousePos_{};
    bool anyPressed_ = false;
    bool anyActivity_ = false;
    int32_t lastInactive_ = 0;
};
