// The maker's logo with its spoken greeting, and the title screen: the parts of
// title_parts.h under the root job, an opening transition, the parts' entrances, one
// of three greetings and the wait for a button. The title answers a new game (button 0)
// or exit (button 4); the settings button opens the application's settings over it and
// the title stays. Both run inside the application's frame step on the main thread and
// keep nothing after they return.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/base/ref_ptr.h"
#include "engine/stage/sc_voice_mng.h"
#include "game/shell/screens.h"

struct IGScPlayer;

// Which greeting plays: 0 the first voice, 1 the second, 2 both 8 dB lower, chosen by
// the tick count in 57 ms steps.
int GreetingVariant(uint32_t tickMs);

// Two voice managers made over the player for one greeting.
struct AvgGreeting {
    static constexpr int kBothVolume = -800;

    explicit AvgGreeting(IGScPlayer* player);
    // Loads and plays the voices of variant (0 to 2) of the pair.
    void Start(int variant, const char* first, const char* second);
    bool IsPlaying();

    ref_ptr<GearScVoiceMng> a, b;
};

class AvgGameTitle final : public AvgTitleScreen {
public:
    static constexpr int kLogoFadeMs = 900;
    static constexpr int kOpeningMs = 1800;
    static constexpr int kAgainMs = 600;

    void ShowBrandLogo() override;
    AVG_TITLE_RESULT Run(AVG_TITLE_RESULT previous) override;
};

std::unique_ptr<AvgTitleScreen> MakeGameTitle();
