// The game on the headless backend with the sample game's data, for the gallery's tests:
// seen pictures and passed labels set in the player's global tree, scripted input at set
// times of the virtual clock, and a look at the scene fader.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "engine/display/i_display.h"
#include "engine/display/i_scene_fader.h"
#include "engine/job/job.h"
#include "engine/registry/service.h"
#include "game/screens/memory_pages.h"
#include "game/shell/font_styles.h"
#include "tests/shell/game_fixture.h"

namespace shelltest {

// Runs each action in the first frame at or after its time (virtual milliseconds).
class GalleryScript final : public GearJob {
public:
    void At(uint32_t ms, std::function<void()> action) { actions_.emplace(ms, std::move(action)); }
    void Step() override {
        if (everyFrame) everyFrame();
        const uint32_t now = plat::CurrentClock().NowMs();
        while (!actions_.empty() && plat::TimeReached(now, actions_.begin()->first)) {
            auto action = std::move(actions_.begin()->second);
            actions_.erase(actions_.begin());
            action();
        }
    }
    std::function<void()> everyFrame;  // first, in every frame

private:
    std::multimap<uint32_t, std::function<void()>> actions_;
};

class GalleryTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        UseSampleGame();
        ASSERT_EQ(app_->Init(), S_OK);
        GearRegisterApp(app_.Get());
        ASSERT_EQ(app_->InitGame(), S_OK);
        static_cast<plat::HeadlessWindow*>(app_->GetWindow()->GetHWND())->MoveCursorByUser(400, 300);
        script_ = ref_ptr<GalleryScript>(new GalleryScript());
        app_->GetRootJob()->AddChild(script_.Get(), -1);
    }
    void TearDown() override {
        script_->Detach();
        app_->Shutdown();
        GameTest::TearDown();
    }

    void SetSeenCg(int n) { Player()->GetGlobalNode()->CreateLong(("/cg/" + std::to_string(n)).c_str())->SetValue(1); }
    void MarkLabel(const std::string& label) { Player()->GetGlobalNode()->CreateLong(("labels/" + label).c_str())->SetValue(1); }
    IGSceneFader* Fader() {
        auto display = GearFindService<IGDisplay>(IID_IGDisplay);
        return display.Get() ? display->GetSceneFader() : nullptr;
    }
    // Entries of the page that show a picture.
    static int Pictures(MemoryPage* page) {
        int n = 0;
        for (size_t i = 0; i < page->EntryCount(); ++i) {
            ref_ptr<IGBg> shown;
            RECT r;
            if (SUCCEEDED(page->EntryAt(i)->Picture()->GetBg(reinterpret_cast<IGBg**>(shown.Receive()), &r))) ++n;
        }
        return n;
    }
    plat::HeadlessWindow* Window() { return static_cast<plat::HeadlessWindow*>(app_->GetWindow()->GetHWND()); }
    // A left click at (x, y): down at ms, up at ms + holdMs.
    void ClickAt(uint32_t ms, int x, int y, uint32_t holdMs = 50) {
        script_->At(ms, [this, x, y] {
            Window()->MoveCursorByUser(x, y);
            Window()->Post(plat::Message{plat::Msg::ButtonDown, plat::ButtonArgs{0, {x, y}}});
        });
        script_->At(ms + holdMs,
                    [this, x, y] { Window()->Post(plat::Message{plat::Msg::ButtonUp, plat::ButtonArgs{0, {x, y}}}); });
    }
    // A key down at ms and up a frame's worth later.
    void KeyAt(uint32_t ms, int vk) {
        script_->At(ms, [this, vk] { platform_.PressKey(*Window(), vk, true); });
        script_->At(ms + 30, [this, vk] { platform_.PressKey(*Window(), vk, false); });
    }
    uint32_t Now() { return plat::CurrentClock().NowMs(); }

    ref_ptr<GalleryScript> script_;
};

}  // namespace shelltest
