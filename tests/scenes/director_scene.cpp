// The sample game's first page shown by the scenario director in the real window, for the
// window smoke test to photograph. The sample's scenario and tables come from the build;
// its pictures do not exist yet, so this scene draws its own: the backgrounds the first
// pages name, and one standing character that it puts on every page that has none. The
// message window is a stand-in (a dark box with the page's text) until the game's window
// exists. The game's menu bar hangs on the window in its in-game mode, so the pointer at
// the top edge brings it. It waits on the first page for a click until the process is
// asked to end, then exits 0. With SCENE_HISTORY set it opens a backlog over the first page instead, with two
// earlier pages of its own before it: the director's own list, or with "game" the game's
// page-by-page screen in the stand-in window.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/sc_director.h"
#include "engine/text/text_sprite.h"
#include "game/shell/game_menubar.h"
#include "game/shell/history_screen.h"
#include "tests/scenes/scene_main.h"
#include "tests/scenes/scene_pictures.h"
#include "tools/stx_tool/stx_writer.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

// A dark box with the page's name and text, shown at once.
class StandInTextWindow final : public GearScTextWindow {
public:
    StandInTextWindow() {
        SetPosition(0, 440, 0);
        SetSize(800, 160);
        box_ = ref_ptr<GearSpriteBox>(new GearSpriteBox());
        box_->SetSize(800, 160);
        box_->SetColor(0xFF402010u);  // 0x102040
        AddChild(box_.Get(), 0);
        text_ = ref_ptr<GearTextSprite>(new GearTextSprite());
        text_->SetPosition(30, 30, 0);
        text_->SetSize(740, 120);
        AddChild(text_.Get(), 1);
    }
    void SetName(const char*, const char*) override {}
    void SetText(const char* t) override { text_->AddMarkup(t); }
    void ClearText() override { text_->Clear(); }
    void ShowWaitCursor(bool) override {}
    bool IsWaitCursorShown() override { return false; }
    bool IsTextInside() override { return true; }
    bool IsNameInside() override { return true; }

private:
    ref_ptr<GearSpriteBox> box_;
    ref_ptr<GearTextSprite> text_;
};

bool ShowsHistory() { return std::getenv("SCENE_HISTORY") != nullptr; }
bool ShowsGameHistory() { return ShowsHistory() && std::string(std::getenv("SCENE_HISTORY")) == "game"; }

class SceneDirector final : public GearScDirector {
public:
    void SetupTextFonts() override {}
    GEAR_SC_SEQ_RESULT ShowPage() override {
        IGCDBNode* page = GetPlayer()->GetCurrentPage();
        if (page && !page->FindString("plane/stand/0/name")) {
            page->CreateString("plane/stand/0/name")->SetValue("rin");
            page->CreateString("plane/stand/0/cloth")->SetValue("dress");
        }
        if (ShowsHistory() && !historyPosted_) {
            // Two earlier pages; the page itself joins them when it is shown, and the
            // request opens the backlog inside the page's wait.
            historyPosted_ = true;
            for (const char* text : {"An earlier page, the oldest of the three.", "The page just before this one."}) {
                ref_ptr<IGCDBNode> earlier(new GearCDBNode());
                earlier->CopyFrom(page);
                earlier->CreateString("text/text")->SetValue(text);
                earlier->CreateString("text/name")->SetValue("Rin");
                GetPlayer()->AddHistory(earlier.Get(), true);
            }
            GetPlayer()->PostRequest("history", "");
        }
        return GearScDirector::ShowPage();
    }
    HRESULT ShowHistory(IGCDBNode* info, int32_t flag) override {
        if (!ShowsGameHistory()) return GearScDirector::ShowHistory(info, flag);
        ref_ptr<StandInTextWindow> window(new StandInTextWindow());
        return AvgShowHistory(this, info, window.Get());
    }

private:
    bool historyPosted_ = false;
};

class DirectorSceneApp final : public GearApp {
public:
    HRESULT Main() override {
        const fs::path root = fs::current_path() / "director_scene";
        fs::remove_all(root);
        fs::create_directories(root / "pic");
        fs::copy(fs::path(gear_test::SampleDataDir()) / "scenario", root / "scenario", fs::copy_options::recursive);
        fs::create_directories(root / "pic" / "parts");
        fs::copy(fs::path(gear_test::SampleDataDir()) / "pic" / "parts" / "history", root / "pic" / "parts" / "history");
        fs::create_directories(root / "pic" / "parts" / "frame");
        fs::copy(fs::path(gear_test::SampleDataDir()) / kAvgHistoryVeil, root / kAvgHistoryVeil);
        fs::current_path(root);
        // Backgrounds 1-3: a sky over a sea; the character: a head over a dress.
        const uint32_t skies[3] = {0x6090D0, 0xD08040, 0x203060};
        for (int i = 0; i < 3; ++i)
            if (!WritePicture("pic/bg" + std::to_string(i + 1) + ".pgx", 800, 600,
                              {{{0, 0, 800, 360}, skies[i]}, {{0, 360, 800, 600}, 0x205060}}))
                return E_FAIL;
        if (!WritePicture("pic/rin_body.pgx", 200, 400, {{{50, 0, 150, 130}, 0xF0C8A0}, {{0, 130, 200, 400}, 0xC03050}}))
            return E_FAIL;
        std::ofstream("pic/rin.txt") << "canvas 0 0 200 400\nlayer body rin_body.pgx 0 0 200 400\n"
                                        "cloth 0 dress body\nface 0 0 body\n";
        std::string error;
        if (!MakeStxFile("pic/rin.txt", "pic/rin.stx", &error)) return E_FAIL;

        ref_ptr<IGCDBNode> system(new GearCDBNode());
        ref_ptr<GearScenario> player(new GearScenario());
        if (FAILED(player->Initialize(system.Get(), true))) return E_FAIL;
        IGCDBNode* table = player->GetTableNode();
        for (int i = 1; i <= 3; ++i)
            table->CreateString(("bg/" + std::to_string(i) + "/filename").c_str())->SetValue(("bg" + std::to_string(i) + ".pgx").c_str());
        table->CreateString("stand/rin/stx")->SetValue("rin.stx");
        table->CreateLong("stand/rin/face_map/dress/0")->SetValue(0);

        ref_ptr<AVGMenubar> bar(new AVGMenubar());
        ref_ptr<AVGMenubarMng> manager(new AVGMenubarMng());
        bar->AttachToWindow(GetWindow());
        GetWindow()->SetMenubar(bar, manager.Get());
        bar->SetMode(AVG_MENUBAR_GAME);
        ref_ptr<FirstFrameTrace> shown(new FirstFrameTrace());
        GetRootJob()->AddChild(shown.Get(), 9000);

        ref_ptr<SceneDirector> director(new SceneDirector());
        ref_ptr<StandInTextWindow> window(new StandInTextWindow());
        director->Start();
        director->SetTextWindow(window.Get());
        if (FAILED(player->Restart("t01_tg_entry_"))) return E_FAIL;
        player->Run(director.Get());
        director->Stop();
        return S_OK;
    }
};

}  // namespace

int main() { return RunScene<DirectorSceneApp>("director scene"); }
