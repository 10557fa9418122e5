// The game on the headless platform for the screens' tests: started (on the sample game
// when asked), with its window's overlay at hand to script the user's steps in dialogs.
#pragma once
#include "tests/shell/game_fixture.h"

namespace shelltest {

class ScreenTest : public GameTest {
protected:
    explicit ScreenTest(bool sampleGame = false) : sampleGame_(sampleGame) {}
    void SetUp() override {
        GameTest::SetUp();
        if (sampleGame_) UseSampleGame();
        ASSERT_EQ(app_->Init(), S_OK);
        GearRegisterApp(app_.Get());
        if (sampleGame_) {
            ASSERT_EQ(app_->InitGame(), S_OK);
        }
        window_ = static_cast<plat::HeadlessWindow*>(app_->GetWindow()->GetHWND());
    }
    void TearDown() override {
        app_->Shutdown();
        GameTest::TearDown();
    }
    // A step of the user's, 20 ms after the one before it.
    void Script(plat::ui::Dialog::Input::What what, int id = 0, int value = 0, std::string textSjis = {}) {
        window_->overlay.dialogScript.push_back(plat::HeadlessOverlay::Step(what, id, value, 20, std::move(textSjis)));
    }
    std::vector<std::string> BoxCaptions() {
        std::vector<std::string> out;
        for (const auto& box : boxes_.sink().shown) out.push_back(Utf8(box.caption.c_str()));
        return out;
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> out;
        for (const auto& box : boxes_.sink().shown) out.push_back(Utf8(box.text.c_str()));
        return out;
    }

    plat::HeadlessWindow* window_ = nullptr;

private:
    bool sampleGame_;
};

}  // namespace shelltest
