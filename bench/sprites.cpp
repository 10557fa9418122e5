// A frame of 200 picture sprites (64 x 64 with alpha) on the 800 x 600 picture, 10 of
// them moving each frame: drawn through the dirty areas, and redrawn whole. Each prints
// its time per frame as a multiple of a memcpy of the frame, timed in this process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "frame_yardstick.h"
#include "engine/classes/class_table.h"
#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"
#include "engine/sprite/sprite_bg.h"

namespace {

constexpr int kW = 800, kH = 600, kSprites = 200, kMoving = 10;

struct Stage {
    Stage() {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        root = ref_ptr<GearRootJob>(new GearRootJob());
        root->CreateDrawTarget(SIZE{kW, kH});
        GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, picture.ReceiveUnknown());
        picture->Create(64, 64, true, false);
        // A soft disc: alpha falls off towards the edge, so every pixel blends.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int d = std::max(std::abs(x - 32), std::abs(y - 32));
                const uint32_t a = uint32_t(std::clamp(255 - d * 7, 0, 255));
                picture->GetBits()[y * 64 + x] = a << 24 | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x80;
            }
        uint32_t seed = 7;
        for (int i = 0; i < kSprites; ++i) {
            ref_ptr<GearSpriteBg> s(new GearSpriteBg());
            s->SetBg(picture.Get());
            seed = seed * 1103515245u + 12345u;
            s->SetPosition(int(seed % (kW - 64)), int((seed >> 16) % (kH - 64)), 0);
            root->AddChild(s.Get(), i);
            sprites.push_back(s);
        }
        root->RunFrame();
        root->RunFrame();
    }
    void Move() {
        for (int k = 0; k < kMoving; ++k) {
            GearSpriteBg* s = sprites[size_t(next++ % kSprites)].Get();
            const float* p = s->GetPosition();
            const float moved[3] = {float((int(p[0]) + 7) % (kW - 64)), float((int(p[1]) + 3) % (kH - 64)), 0};
            s->SetPosition(moved);
        }
    }
    ref_ptr<GearRootJob> root;
    ref_ptr<IGBg> picture;
    std::vector<ref_ptr<GearSpriteBg>> sprites;
    int next = 0;
};

Stage& S() {
    static Stage stage;
    return stage;
}

using Clock = std::chrono::steady_clock;

BENCHMARK(BM_MemcpyFrame);

void BM_FrameWithDirtyAreas(benchmark::State& state) {
    Stage& s = S();
    FrameMemcpySeconds();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        s.Move();
        s.root->RunFrame();
    }
    ReportFrameRatio(state, start);
}
BENCHMARK(BM_FrameWithDirtyAreas);

void BM_FrameRedrawnWhole(benchmark::State& state) {
    Stage& s = S();
    FrameMemcpySeconds();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        s.Move();
        s.root->GetDrawTarget()->GetRects()->AddRect(nullptr);
        s.root->RunFrame();
    }
    ReportFrameRatio(state, start);
}
BENCHMARK(BM_FrameRedrawnWhole);

}  // namespace
