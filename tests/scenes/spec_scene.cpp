// The closing pages shown after an ending, run from the sample game's data in the real
// window for the window smoke test to photograph the second page while it stands. After
// the pages it keeps running frames until the process is asked to end, then exits 0.
#include <filesystem>

#include "game/screens/spec_pages.h"
#include "tests/scenes/scene_main.h"
#include "tests/support/build_paths.h"

namespace {

class SpecSceneApp final : public GearApp {
public:
    HRESULT Main() override {
        std::filesystem::current_path(gear_test::SampleDataDir());
        ShowSpecPages(false, "ending");
        for (;;) FrameStep();
    }
};

}  // namespace

int main() { return RunScene<SpecSceneApp>("spec scene"); }
