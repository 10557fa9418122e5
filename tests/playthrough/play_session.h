// One play of the sample game by its own program (RunGame with the game's screens) on the
// headless backend, in a home of its own under a temporary folder, with the driver at the
// screens: the screens' makers are wrapped so the driver knows when the logo, the title,
// the closing pages and the gallery run. For the playthrough's tests and its benchmark.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/playthrough/play_driver.h"

namespace plat {
class HeadlessPlatform;
class HeadlessPresenter;
}

namespace playthrough {

struct PlayOutcome {
    int status = -1;      // RunGame's
    std::string failure;  // the driver's, or empty
};

// The platform is made current for the play; the virtual clock must already be, and
// the current folder must be the game's data root. arguments: the program's (Shift-JIS);
// stop: when the program is to end early (see PlayDriver::StopWhen).
PlayOutcome PlaySampleGame(plat::HeadlessPlatform& platform, PlayStyle style, PlayRecord& record,
                           const std::vector<std::string>& arguments = {},
                           std::function<bool(const PlayRecord&)> stop = {});

// The presenter of the game that plays (what it showed last), or null between plays.
const plat::HeadlessPresenter* GamePresenter();

}  // namespace playthrough
