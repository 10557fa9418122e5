// The game on the headless backend with the sample data, stopped at its first page so a
// test can make saves with the player's own writer and open the save/load screen there.
// A probe job on the root runs the test's steps from inside the screen's frames, one
// step a frame, each repeated until it reports itself done.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <deque>
#include <functional>
#include <string>

#include "engine/base/format_string.h"
#include "engine/job/root_job.h"
#include "engine/registry/service.h"
#include "engine/text/text_run.h"
#include "engine/text/text_sprite.h"
#include "game/screens/save_load_screen.h"
#include "game/screens/save_preview.h"
#include "game/screens/save_slots.h"
#include "game/shell/font_styles.h"
#include "platform/file_system.h"
#include "platform/key_state.h"
#include "tests/screens/saving_director.h"
#include "tests/shell/game_fixture.h"

namespace screentest {

using shelltest::Sjis;
using shelltest::Utf8;

// Runs one step a frame while a save/load screen waits in its loop.
class ScreenProbe final : public GearJob {
public:
    void Step() override {
        const AVGSaveLoadScreen::View* view = AVGSaveLoadScreen::Current();
        if (!view || !view->looping || steps.empty()) return;
        ++frames;
        if (steps.front()(*view)) steps.pop_front();
    }
    std::deque<std::function<bool(const AVGSaveLoadScreen::View&)>> steps;
    int frames = 0;
};

class SaveScreenTest : public shelltest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        UseSampleGame();
        app_->Screens().director = [this] { return std::make_unique<SavingRun>(saving_.Get()); };
        ASSERT_EQ(app_->Init(), S_OK);
        GearRegisterApp(app_.Get());
        ASSERT_EQ(app_->InitGame(), S_OK);
        Window()->MoveCursorByUser(790, 590);
        probe_ = ref_ptr<ScreenProbe>(new ScreenProbe());
        GearFindService<GearRootJob>(IID_GearRootJob)->AddChild(probe_.Get(), 5000);
        WatchWindows();
    }
    void TearDown() override {
        probe_->Detach();
        app_->Shutdown();
        GameTest::TearDown();
    }

    // Runs the game to its first page, where the action runs.
    void AtFirstPage(std::function<void()> action) {
        saving_->action = std::move(action);
        app_->RunGame(nullptr);
        EXPECT_FALSE(saving_->action) << "the game never showed its first page";
    }
    plat::HeadlessWindow* Window() { return static_cast<plat::HeadlessWindow*>(app_->GetWindow()->GetHWND()); }

    // A save by the player's writer, with the chapter title and page text (UTF-8) and
    // the CG on screen; kind is the header title (null: a plain save).
    void Save(const std::string& name, const std::string& title, int cg = 0, const char* kind = nullptr,
              const std::string& text = "波の音がする。") {
        saving_->title = Sjis(title);
        saving_->text = Sjis(text);
        saving_->cg = cg;
        Player()->UpdateThumbnail();
        ASSERT_EQ(Player()->SaveGame(Path(name).c_str(), kind), S_OK) << name;
    }
    std::string Path(const std::string& name) { return AVGSaveLoadScreen::PagePaths(0)[0].substr(0, FolderLength()) + name; }
    size_t FolderLength() {
        const std::string first = AVGSaveLoadScreen::PagePaths(0)[0];
        return first.size() - std::string("save01.sav").size();
    }
    // Sets a file's modification time to a local calendar time.
    static time_t LocalSeconds(int year, int month, int day, int hour, int minute) {
        std::tm tm{};
        tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day, tm.tm_hour = hour, tm.tm_min = minute;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    void SetTime(const std::string& name, time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, plat::ToFileSystemPath(Path(name)).c_str(), times, 0), 0) << name;
    }

    void PressEscape(bool down) { platform_.PressKey(*Window(), plat::vk::kEscape, down); }
    void Step(std::function<bool(const AVGSaveLoadScreen::View&)> step) { probe_->steps.push_back(std::move(step)); }
    // Steps that press and release Escape on two frames.
    void StepEscape() {
        Step([this](const AVGSaveLoadScreen::View&) {
            PressEscape(true);
            return true;
        });
        Step([this](const AVGSaveLoadScreen::View&) {
            PressEscape(false);
            return true;
        });
    }
    std::vector<std::string> Questions() { return Boxes(); }
    std::vector<std::string> Notices() {
        std::vector<std::string> texts;
        for (const auto& notice : app_->GetPopupMng()->Notices()) texts.push_back(Utf8(notice.Peek()->Text().c_str()));
        return texts;
    }
    int64_t LastSaved() {
        IGCDBDataLong* value = Player()->GetGlobalNode()->FindLong("/quorvin/system/lastsave");
        return value ? value->GetValue() : 0;
    }

    ref_ptr<SavingDirector> saving_{new SavingDirector()};
    ref_ptr<ScreenProbe> probe_;
};

// A text sprite's characters as UTF-8.
inline std::string TextOf(GearTextSprite* sprite) {
    std::string sjis;
    if (!sprite) return "<none>";
    for (const GearTextRun& run : sprite->Runs()) {
        if (run.code > 0xFF) sjis += static_cast<char>(run.code >> 8);
        if (run.code > 0) sjis += static_cast<char>(run.code & 0xFF);
    }
    return Utf8(sjis.c_str());
}

// The main style of a text sprite's first character.
inline GUID StyleOf(GearTextSprite* sprite) {
    return sprite && !sprite->Runs().empty() && sprite->Runs().front().attrib.Peek()
               ? sprite->Runs().front().attrib.Peek()->front.mainStyle
               : GUID{};
}

}  // namespace screentest
