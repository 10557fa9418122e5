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
        // The game's data from a copy of the scene's own: its logs stay beside it.
        const std::filesystem::path copy = std::filesystem::current_path() / "spec_scene";
        gear_test::CopySampleData(copy);
        std::filesystem::current_path(copy);
        ShowSpecPages(false, "ending");
        for (;;) FrameStep();
    }
};

}  // namespace

int main() { return RunScene<SpecSceneApp>("spec scene"); }
