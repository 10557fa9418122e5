// The save/load screen: a full-screen page of slot buttons in pages (five pages of ten
// numbered slots; loading adds the quick saves and the ten newest automatic saves) and
// the preview panel of the slot decided last, run in a modal frame loop of its own. It
// asks before it saves or loads, saves through the scenario player, remembers the page
// of the slot saved last in the global save data, and comes and goes with a cross fade.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "game/shell/screens.h"

class AVGSaveList;
class GearSpriteBg;
class PatternButtonEx;
class SaveDataPreview;
struct IGBg;

class AVGSaveLoadScreen final : public AvgSaveLoadScreen {
public:
    static constexpr int kNumberedPages = 5;
    static constexpr int kLoadPages = 7;

    AVGSaveLoadScreen();
    ~AVGSaveLoadScreen() override;

    void SetSelectedPath(const std::string& path) override { selected_ = path; }
    // Mode 0 saves, 1 loads. False when a save to load was chosen and confirmed.
    bool Run(int mode) override;
    std::string GetSelectedPath() override { return selected_; }

    // The page the screen opens on for a remembered slot number (0: nothing saved).
    static int PageOfSlot(int64_t lastSaved);
    // The full paths of a numbered page's ten slots, or of the quick saves (page 5).
    static std::vector<std::string> PagePaths(int page);

    // What a running screen shows, for tests that look at it from inside its frames.
    struct View {
        int page = 0;
        std::vector<AVGSaveList*> lists;
        std::vector<PatternButtonEx*> pageButtons;
        PatternButtonEx* close = nullptr;
        SaveDataPreview* preview = nullptr;
        GearSpriteBg* background = nullptr;
        bool looping = false;  // past the entrance fade
    };
    // Null outside Run.
    static const View* Current();

private:
    std::string selected_;
};
