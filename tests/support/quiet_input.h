// Input and mouse devices that read nothing: no key is down, the pointer stands at pos
// and never moves, every setting is taken and forgotten. The tests' and benchmarks'
// devices derive from them and override only what they script or record.
#pragma once
#include "engine/job/input_devices.h"

class QuietInput : public GearUnknownImpl<IGInput> {
public:
    HRESULT Attach(IGWindow*) override { return S_OK; }
    HRESULT ClearAll() override { return S_OK; }
    HRESULT RemoveCode(int32_t) override { return S_OK; }
    HRESULT SetDefaults() override { return S_OK; }
    HRESULT SetRepeat(int32_t, bool) override { return S_OK; }
    HRESULT AddKey(int32_t, int32_t) override { return S_OK; }
    HRESULT SetRepeatTiming(int32_t, int32_t) override { return S_OK; }
    int32_t GetState(int32_t) override { return 0; }
    bool IsTriggered(int32_t) override { return false; }
    int32_t GetHoldTime(int32_t) override { return 0; }
    bool AnyPressed() override { return false; }
    bool AnyActivity() override { return false; }
    HRESULT SetState(int32_t, int32_t) override { return S_OK; }
    const POINT* GetMousePos() override { return &pos; }
    bool MouseMoved() override { return false; }
    void IgnoreThisFrame() override {}
    bool IsIgnored() override { return false; }
    void Update(bool) override {}

    POINT pos{};
};

class QuietMouse : public GearUnknownImpl<IGMouse> {
public:
    HRESULT Attach(IGWindow*) override { return S_OK; }
    bool SetCursorObject(intptr_t) override { return true; }
    void SetFlag(bool) override {}
    uint8_t GetFlag2() override { return 0; }
    bool GetFlag() override { return true; }
    void MoveCursor(int, int, bool) override {}
    void IgnoreButtons() override {}
    int32_t GetButton(int) override { return 0; }
    int32_t GetWheel() override { return 0; }
    const POINT* GetPos() override { return &pos; }
    bool HasMoved() override { return false; }
    void ForceMoved() override {}
    void SetHideDelay(int32_t) override {}
    void ResetHideTimer() override {}
    void Update(bool) override {}
    void ClearViewRects() override {}
    void SetViewRects(const RECT&, const RECT&) override {}

    POINT pos{};
};
