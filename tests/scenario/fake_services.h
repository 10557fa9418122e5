// Stand-ins for the services the player's settings and saves reach through the
// registry: input bindings, the mouse, the display with its picture, and thumbnail
// codecs registered under the JPEG class ids (PGX inside: where the real JPEG codecs
// are registered they win, and only sizes are compared).
#pragma once
#include <map>
#include <vector>

#include "engine/base/factory.h"
#include "engine/codec/pgx_codec.h"
#include "engine/display/i_display.h"
#include "engine/job/input_devices.h"
#include "engine/registry/interface_mng.h"
#include "tests/support/quiet_input.h"

namespace sctest {

class FakeInput final : public QuietInput {
public:
    HRESULT ClearAll() override {
        keys.clear();
        return S_OK;
    }
    HRESULT RemoveCode(int32_t code) override {
        keys.erase(code);
        repeat.erase(code);
        return S_OK;
    }
    HRESULT SetRepeat(int32_t code, bool on) override {
        repeat[code] = on;
        return S_OK;
    }
    HRESULT AddKey(int32_t code, int32_t vk) override {
        keys[code].push_back(vk);
        return S_OK;
    }
    int32_t GetState(int32_t code) override {
        auto it = states.find(code);
        return it == states.end() ? 0 : it->second;
    }
    HRESULT SetState(int32_t code, int32_t state) override {
        states[code] = state;
        return S_OK;
    }

    std::map<int32_t, std::vector<int32_t>> keys;
    std::map<int32_t, bool> repeat;
    std::map<int32_t, int32_t> states;
};

class FakeMouse final : public QuietMouse {
public:
    bool GetFlag() override { return false; }
    void SetHideDelay(int32_t ms) override { hideDelay = ms; }

    int32_t hideDelay = -1;
};

// Reports a screen mode and records the modes and view rectangles asked for; its picture
// is a real draw target.
class FakeDisplay final : public GearUnknownImpl<IGDisplay> {
public:
    struct Mode {
        int width, height, bpp;
        bool fullScreen;
    };
    HRESULT Init(IGWindow*, int, int, int, bool, int, int, int, int) override { return S_OK; }
    HRESULT Restore() override { return S_OK; }
    HRESULT SetScreenMode(int width, int height, int bpp, bool fullScreen) override {
        requests.push_back({width, height, bpp, fullScreen});
        return S_OK;
    }
    HRESULT SetBufferSize(int, int, int) override { return S_OK; }
    HRESULT SetViewRect(const RECT* rect) override {
        view = rect ? *rect : RECT{0, 0, mode.width, mode.height};
        ++viewCalls;
        return S_OK;
    }
    HRESULT GetViewRect(RECT* rect) override {
        if (rect) *rect = view;
        return S_OK;
    }
    HRESULT GetScreenMode(int* width, int* height, int* bpp, bool* fullScreen) override {
        if (width) *width = mode.width;
        if (height) *height = mode.height;
        if (bpp) *bpp = mode.bpp;
        if (fullScreen) *fullScreen = mode.fullScreen;
        return S_OK;
    }
    HRESULT GetBufferSize(int*, int*, int*) override { return S_OK; }
    HRESULT Invalidate(const RECT*) override { return S_OK; }
    IGWindow* GetWindow() override { return nullptr; }
    HRESULT Capture(IGBg*) override { return E_FAIL; }
    HRESULT Present(bool) override { return S_OK; }
    GearRootJob* GetRootJob() override { return nullptr; }
    IGDrawTarget* GetDrawTarget() override { return target.Get(); }
    IGSceneFader* GetSceneFader() override { return nullptr; }

    // A picture of that size filled with one colour.
    void MakePicture(int width, int height, uint32_t colour) {
        IGInterfaceMng* registry = GearGetInterfaceMng();
        registry->CreateInstance(CLSID_GearDrawTarget2D, target.ReceiveUnknown());
        const SIZE size{width, height};
        target->SetSize(&size);
        target->GetBg()->Fill(colour, nullptr);
    }

    Mode mode{800, 600, 32, false};
    std::vector<Mode> requests;
    ref_ptr<IGDrawTarget> target;
    RECT view{0, 0, 800, 600};
    int viewCalls = 0;
};

// The PGX saver in place of the JPEG saver; remembers the last option text it was given.
class StandInJpegSaver final : public GearUnknownImpl<IGBgSaver> {
public:
    HRESULT Save(IGStream* out, IGBg* image) override { return inner_.Save(out, image); }
    std::string GetDefaultOption() override { return {}; }
    std::string GetOption() override { return inner_.GetOption(); }
    void SetOption(std::string text) override {
        lastOptions = text;
        inner_.SetOption(std::move(text));
    }
    static inline std::string lastOptions;

private:
    GearPGXSaver inner_;
};

inline void RegisterStandInJpegCodecs() {
    GearRegisterFactory(CLSID_GearJPEGSaver, new GearFactory<StandInJpegSaver>());
    GearRegisterFactory(CLSID_GearJPEGLoader, new GearFactory<GearPGXLoader>());
}

template <class T>
void Publish(const GUID& iid, T* object) {
    GearGetInterfaceMng()->SetInstance(iid, object);
}

}  // namespace sctest
