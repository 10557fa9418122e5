// Input dispatch of one frame over 500 buttons on the 800 x 600 picture: the pointer
// moves onto another button every other frame (hit walk and focus change), and in the
// frames between a direction key moves the focus by the directional search. Prints the
// time per dispatch in microseconds and as a multiple of a memcpy of the frame, timed in
// this process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "frame_yardstick.h"
#include "engine/classes/class_table.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/registry/interface_mng.h"
#include "engine/widget/ui_button.h"
#include "tests/support/quiet_input.h"

namespace {

constexpr int kW = 800, kH = 600, kColumns = 25, kRows = 20;

// Devices whose state the benchmark sets directly.
class Mouse final : public QuietMouse {
public:
    bool HasMoved() override { return moved; }
    bool moved = false;
};

class Input final : public QuietInput {
public:
    int32_t GetState(int32_t code) override { return code == pressed ? GEAR_INPUT_STATE_PRESSED : 0; }
    bool IsTriggered(int32_t code) override { return code == pressed; }
    bool AnyPressed() override { return pressed != 0; }
    bool AnyActivity() override { return pressed != 0; }
    int32_t pressed = 0;
};

struct Stage {
    Stage() {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        root = ref_ptr<GearRootJob>(new GearRootJob());
        root->CreateDrawTarget(SIZE{kW, kH});
        const RECT whole{0, 0, kW, kH};
        root->SetViewRects(&whole, &whole);
        mouse = ref_ptr<Mouse>(new Mouse());
        input = ref_ptr<Input>(new Input());
        root->SetMouseInput(mouse.Get(), input.Get());
        const GearUINavigation links;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                ref_ptr<GearUIButton> b(new GearUIButton(GEAR_BUTTON_PUSH, true));
                b->SetPosition(c * 32, r * 30, 0);
                b->SetSize(28, 26);
                b->SetNavigation(&links);
                root->AddChild(b.Get(), r * kColumns + c);
                buttons.push_back(b);
            }
        root->RunFrame();
        root->RunFrame();
    }
    // One frame's dispatch: odd frames move the pointer onto the next button, even ones
    // press the right key with the pointer still.
    void Dispatch() {
        ++frame;
        if (frame % 2) {
            const int i = frame / 2 % int(buttons.size());
            mouse->pos = POINT{(i % kColumns) * 32 + 5, (i / kColumns) * 30 + 5};
            mouse->moved = true;
            input->pressed = 0;
        } else {
            mouse->moved = false;
            input->pressed = GEAR_INPUT_RIGHT;
        }
        root->DispatchInput();
    }
    ref_ptr<GearRootJob> root;
    ref_ptr<Mouse> mouse;
    ref_ptr<Input> input;
    std::vector<ref_ptr<GearUIButton>> buttons;
    int frame = 0;
};

Stage& S() {
    static Stage stage;
    return stage;
}

using Clock = std::chrono::steady_clock;

BENCHMARK(BM_MemcpyFrame);

void BM_DispatchOver500Buttons(benchmark::State& state) {
    Stage& s = S();
    FrameMemcpySeconds();
    const Clock::time_point start = Clock::now();
    for (auto _ : state) s.Dispatch();
    const double perFrame = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    state.counters["us"] = perFrame * 1e6;
    state.counters["dispatch/memcpy"] = perFrame / FrameMemcpySeconds();
    state.counters["inputs"] = double(s.root->InputList().size());
}
BENCHMARK(BM_DispatchOver500Buttons);

}  // namespace
