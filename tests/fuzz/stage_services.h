// The small stage the stage's fuzz targets play on: the registry with a frame clock on
// virtual time, a root job drawing into a small target, a screen of 800 x 600 that draws
// nothing, and two plain pictures.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/display/i_display.h"
#include "engine/display/i_fader_plugin.h"
#include "engine/image/i_bg.h"
#include "engine/job/root_job.h"
#include "engine/registry/counter.h"
#include "engine/registry/new_instance.h"
#include "platform/clock.h"
#include "fuzz_support.h"

namespace fuzz_support {

// A small screen: the stage's arithmetic is the same, the drawing costs little.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

inline ref_ptr<IGBg> Picture(uint32_t colour) {
    ref_ptr<IGBg> picture = GearNewInstance<IGBg>(CLSID_GearBg);
    if (!picture || FAILED(picture->Create(kWidth, kHeight, false, false))) std::abort();
    picture->Fill(colour, nullptr);
    return picture;
}

// A screen of 800 x 600 whose view rectangle the screen shake moves; it draws nothing.
class ShakenDisplay final : public GearUnknownImpl<IGDisplay> {
public:
    HRESULT Init(IGWindow*, int, int, int, bool, int, int, int, int) override { return S_OK; }
    HRESULT Restore() override { return S_OK; }
    HRESULT SetScreenMode(int, int, int, bool) override { return S_OK; }
    HRESULT SetBufferSize(int, int, int) override { return S_OK; }
    HRESULT SetViewRect(const RECT* rect) override {
        if (rect) view_ = *rect;
        return S_OK;
    }
    HRESULT GetViewRect(RECT* rect) override {
        if (rect) *rect = view_;
        return S_OK;
    }
    HRESULT GetScreenMode(int* width, int* height, int* bpp, bool* fullScreen) override {
        if (width) *width = 800;
        if (height) *height = 600;
        if (bpp) *bpp = 32;
        if (fullScreen) *fullScreen = false;
        return S_OK;
    }
    HRESULT GetBufferSize(int*, int*, int*) override { return S_OK; }
    HRESULT Invalidate(const RECT*) override { return S_OK; }
    IGWindow* GetWindow() override { return nullptr; }
    HRESULT Capture(IGBg*) override { return E_FAIL; }
    HRESULT Present(bool) override { return S_OK; }
    GearRootJob* GetRootJob() override { return nullptr; }
    IGDrawTarget* GetDrawTarget() override { return nullptr; }
    IGSceneFader* GetSceneFader() override { return nullptr; }

private:
    RECT view_{0, 0, 800, 600};
};

// What lives for the whole run: the clock, the registry's services, the screen's pictures.
struct Services {
    plat::ScopedVirtualClock clock{1000};
    ref_ptr<GearCounter> counter{new GearCounter()};
    ref_ptr<GearRootJob> root{new GearRootJob()};
    ref_ptr<ShakenDisplay> display{new ShakenDisplay()};
    ref_ptr<IGBg> from, to;

    Services() {
        fuzz_support::StartRegistry();
        IGInterfaceMng* mng = GearGetInterfaceMng();
        mng->SetInstance(IID_IGCounter, counter.Get());
        mng->SetInstance(IID_GearRootJob, root.Get());
        mng->SetInstance(IID_IGDisplay, display.Get());
        root->CreateDrawTarget(SIZE{kWidth, kHeight});
        from = Picture(0xFF336699u);
        to = Picture(0xFFCC9933u);
    }
};

inline Services& Shared() {
    // Kept to the end of the process: the published singletons hold on to it while statics go.
    static Services& services = *new Services();
    return services;
}

// A transition as the scene fader plays it: the frozen picture, the new one, frames up to
// the end.
inline void PlayTransition(IGFaderPlugin* plugin, int ms) {
    if (!plugin) return;
    Services& shared = Shared();
    ref_ptr<IGBg> screen = Picture(0);
    const RECT all{0, 0, kWidth, kHeight};
    plugin->Begin(ms, shared.from.Get());
    plugin->Prepare(ms, shared.from.Get(), shared.to.Get());
    for (int part = 0; part <= 4; ++part) {
        plugin->Update(ms, int(int64_t(ms) * part / 4), shared.to.Get());
        plugin->Draw(screen.Get(), &all, shared.to.Get());
    }
    plugin->End();
}

// Frames of the stage, each longer than the one before, so long times are reached in a
// few; a blocking wait that still runs after many of them has hung the game.
class GrowingFrames {
public:
    void Step() {
        if (++frames_ > kFramesMax) std::abort();
        Services& shared = Shared();
        shared.clock.clock().Advance(step_);
        step_ = std::min<uint32_t>(step_ * 8, 1u << 24);
        shared.counter->Update();
        shared.root->RunFrame();
    }

private:
    static constexpr int kFramesMax = 1000;
    uint32_t step_ = 16;
    int frames_ = 0;
};

}  // namespace fuzz_support
