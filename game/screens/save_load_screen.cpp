/*
 * Runs the save and load screen: a layout picture on the root job with a close button, one toggle
 * button and one slot list per page, and a preview panel for the chosen slot. Run builds these and
 * publishes them through a View that Current returns while the loop runs. Each frame it shows a
 * decided slot in the preview, saves or loads on the exec button after a yes/no question, switches
 * pages, and watches the close button and the cancel input. Mode 1 loads and any other value
 * saves; the result is false only when a load was chosen, with its path in selected_.
 */
#include "game/screens/save_load_screen.h"

#include <algorithm>

#include "engine/app/i_app.h"
#include "engine/archive/i_stream_mng.h"
#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/config/i_cdb_node.h"
#include "engine/fader/scene_fader.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/image/bg_info.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/logs/special_folder.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/sprite/sprite_bg.h"
#include "game/screens/save_preview.h"
#include "game/screens/save_slots.h"
#include "game/shell/app_class.h"
#include "game/shell/common_windows.h"
#include "game/shell/font_styles.h"
#include "game/shell/popup_notices.h"

namespace {

constexpr char kLayoutPicture[] = "pic/parts/save/load.pgx";
constexpr char kLastSaveKey[] = "/quorvin/system/lastsave";
constexpr int kCloseStates[6] = {0, 1, 2, 2, 0, 1};
constexpr int kPageStates[6] = {0, 1, 2, 2, 3, 3};
constexpr int kBackgroundKey = 1000;
constexpr int kCloseKey = 50;
constexpr int kNoticeKey = 1001;
constexpr int kFadeCurve = 4;

// Points at Run's local View while Run is active and is null otherwise; BackgroundScope clears it.
const AVGSaveLoadScreen::View* g_view = nullptr;

RECT SlotLayer(IGBg* picture, const char* layer, int index) {
    RECT r{0, 0, 0, 0};
    GetBgLayerRect(picture, layer, index, &r);
    return r;
}

// Without an app or its special folders, the bare file name is used.
std::string SaveFolderPath(const std::string& name) {
    AppClass* app = GetAppClass();
    GearSpecialFolder* folders = app ? app->GetSpecialFolder() : nullptr;
    return folders ? folders->GetPath(name.c_str()) : name;
}

void SaveCrossFade(int ms) {
    ref_ptr<IGFaderPlugin> fade(new SfCrossFade(kFadeCurve));
    FadeAndWait(fade.Get(), ms);
}

bool Ask(const char* utf8) {
    const std::string question = GearSjis(utf8);
    return AvgCommonYesNo::Ask(question.c_str(), 0, 100000, nullptr);
}

void Notice(const char* utf8, int ms) { AvgPopupMng::PostNotice(GearSjis(utf8), ms, kNoticeKey); }

// Takes the screen off the root job when a quit unwinds out of its frames.
class BackgroundScope {
public:
    explicit BackgroundScope(GearSpriteBg* background) : background_(background) {}
    ~BackgroundScope() {
        // Detached only when still attached, because Run detaches it itself on a normal exit.
        if (background_->HasParent()) background_->Detach();
        g_view = nullptr;
    }
    BackgroundScope(const BackgroundScope&) = delete;
    BackgroundScope& operator=(const BackgroundScope&) = delete;

private:
    GearSpriteBg* background_;
};

}  // namespace

AVGSaveLoadScreen::AVGSaveLoadScreen() = default;
AVGSaveLoadScreen::~AVGSaveLoadScreen() = default;

const AVGSaveLoadScreen::View* AVGSaveLoadScreen::Current() { return g_view; }

int AVGSaveLoadScreen::PageOfSlot(int64_t lastSaved) {
    // The number comes from a user file: any value names one of the numbered pages.
    const int64_t page = (lastSaved - 1) / 10;
    return static_cast<int>(std::clamp<int64_t>(page, 0, kNumberedPages - 1));
}

std::vector<std::string> AVGSaveLoadScreen::PagePaths(int page) {
    std::vector<std::string> paths;
    // Example: page 2 gives save21.sav to save30.sav; any page from kNumberedPages on gives
    // qsave01.sav to qsave10.sav.
    for (int i = 1; i <= 10; ++i)
        paths.push_back(SaveFolderPath(page < kNumberedPages ? GearFormatString("save%02d.sav", 10 * page + i)
                                                             : GearFormatString("qsave%02d.sav", i)));
    return paths;
}

bool AVGSaveLoadScreen::Run(int mode) {
    const bool loadMode = mode == 1;
    ref_ptr<IGBg> layout = LoadGamePicture(kLayoutPicture);
    auto root = GearFindService<GearRootJob>(IID_GearRootJob);
    // Without the layout or the root job, nothing is shown and Run reports a close.
    if (!layout.Get() || !root.Get()) return true;
    IGScPlayer* player = GetScPlayer();

    ref_ptr<GearSpriteBg> background(new GearSpriteBg());
    background->SetBg(layout.Get());
    if (GearBgInfo(layout.Get()).GetPatternCount() > 1) background->SelectPattern(loadMode ? 0 : 1);

    ref_ptr<PatternButtonEx> close(new PatternButtonEx(LoadGamePicture("pic/parts/save/btn_close.pgx").Get(),
                                                       loadMode ? 0 : 1, kCloseStates, 1, GEAR_BUTTON_MOMENTARY, true));
    const RECT closeRect = SlotLayer(layout.Get(), "%close", 0);
    close->SetPosition(static_cast<int>(closeRect.left), static_cast<int>(closeRect.top), 0);
    background->AddChild(close.Get(), kCloseKey);

    const int pageCount = loadMode ? kLoadPages : kNumberedPages;
    ref_ptr<IGBg> pagePicture = LoadGamePicture("pic/parts/save/btn_page.pgx");
    std::vector<ref_ptr<PatternButtonEx>> pages;
    for (int i = 0; i < pageCount; ++i) {
        // Load pages use button patterns from 0 upward, and save pages use patterns from 7 upward.
        pages.emplace_back(new PatternButtonEx(pagePicture.Get(), loadMode ? i : i + 7, kPageStates, 1,
                                               GEAR_BUTTON_TOGGLE, true));
        const RECT r = SlotLayer(layout.Get(), "%page", i);
        pages.back()->SetPosition(static_cast<int>(r.left), static_cast<int>(r.top), 0);
        background->AddChild(pages.back().Get(), 0);
    }

    const RECT grid = SlotLayer(layout.Get(), "%grid", 0);
    const RECT listRect = SlotLayer(layout.Get(), "%list", 0);
    const int cellWidth = static_cast<int>(grid.right - grid.left), cellHeight = static_cast<int>(grid.bottom - grid.top);
    std::vector<ref_ptr<AVGSaveList>> lists;
    for (int p = 0; p < pageCount; ++p) {
        lists.emplace_back(new AVGSaveList(p, loadMode ? 0 : 1));
        // Page kNumberedPages is filled from PagePaths' quick-save names and later pages with
        // autosaves; in save mode, pageCount stops before both.
        if (p <= kNumberedPages)
            lists.back()->SetPaths(PagePaths(p), 2, 5, cellWidth, cellHeight);
        else
            lists.back()->SetAutosaves("autosave", 2, 5, cellWidth, cellHeight);
        lists.back()->SetPosition(static_cast<int>(listRect.left), static_cast<int>(listRect.top), 0);
        lists.back()->SetVisible(false);
        background->AddChild(lists.back().Get(), 0);
    }

    ref_ptr<SaveDataPreview> preview(new SaveDataPreview(layout.Get(), loadMode));

    IGCDBNode* global = player ? player->GetGlobalNode() : nullptr;
    IGCDBDataLong* lastSaved = global ? global->FindLong(kLastSaveKey) : nullptr;
    // No player, no global node or no stored slot means slot 0, which is the first page.
    int current = PageOfSlot(lastSaved ? lastSaved->GetValue() : 0);

    View view;
    view.page = current;
    for (auto& list : lists) view.lists.push_back(list.Get());
    for (auto& page : pages) view.pageButtons.push_back(page.Get());
    view.close = close.Get();
    view.preview = preview.Get();
    view.background = background.Get();
    g_view = &view;
    // Made after g_view is set, so leaving Run by any path clears it.
    BackgroundScope scope(background.Get());

    AppFrameStep();
    FreezeScreen();
    root->AddChild(background.Get(), kBackgroundKey);
    AppFrameStep();
    lists[current]->SetVisible(true);
    pages[current]->SetOn(true);
    // The current page's button is held on and blocked so it cannot be toggled off; the page
    // switch below does the same for a new page.
    pages[current]->SetBlocked(true);
    SaveCrossFade(200);
    view.looping = true;

    bool closed = true;
    for (;;) {
        // The preview is attached on the first decided slot and stays attached afterwards.
        if (AVGSaveDataInfo* decided = lists[current]->GetDecided()) {
            if (!preview->HasParent()) background->AddChild(preview.Get(), 0);
            preview->Show(decided);
        }

        if (preview->HasParent() && preview->ExecButton()->IsOn()) {
            const std::string path = preview->Shown().path;
            // A path that opens as a stream counts as an existing save: it changes the save
            // question and is required for loading.
            const bool opens = !path.empty() && GearOpenStream(path.c_str()).Get();
            if (!loadMode) {
                if (Ask(opens ? "上書きセーブしてもよろしいですか？" : "セーブしてもよろしいですか？")) {
                    if (!player || FAILED(player->SaveGame(path.c_str(), nullptr))) {
                        Notice("セーブに失敗しました。", 3000);
                    } else {
                        // The panel may show a slot of another page than the current one:
                        // the list that holds it reloads it.
                        const int slot = preview->Shown().slotNumber;
                        AVGSaveDataInfo* reloaded = nullptr;
                        for (auto& list : lists)
                            if (!reloaded) reloaded = list->Reload(slot);
                        if (reloaded) preview->Show(reloaded);
                        // PageOfSlot turns this stored slot into the starting page next time.
                        if (global) global->CreateLong(kLastSaveKey)->SetValue(slot);
                        Notice("セーブしました。", 2000);
                    }
                }
            } else if (opens && Ask("ロードしてもよろしいですか？")) {
                selected_ = path;
                closed = false;
                // Leaves before ResetExec; the exit steps after the loop still run.
                break;
            }
            // Every other outcome, including a refused question or a failed save, clears the exec
            // press so it is handled once.
            preview->ResetExec();
        }

        for (int i = 0; i < pageCount; ++i) {
            // Only the first other page turned on is taken; the old page is turned off and
            // unblocked so it can be pressed again.
            if (i == current || !pages[i]->IsOn()) continue;
            lists[current]->SetVisible(false);
            pages[current]->SetOn(false);
            pages[current]->SetBlocked(false);
            current = i;
            view.page = current;
            lists[current]->SetVisible(true);
            pages[current]->SetOn(true);
            pages[current]->Blur();
            pages[current]->SetBlocked(true);
            break;
        }

        if (close->IsOn()) break;

        auto input = GearFindService<IGInput>(IID_IGInput);
        // A released cancel input presses close unless another window holds the focus lock; the
        // loop leaves on its next pass.
        if (!root->GetFocusLock() && input.Get() &&
            (input->GetState(GEAR_INPUT_SC_CANCEL) & GEAR_INPUT_STATE_RELEASED) != 0)
            close->SetOn(true);

        AppFrameStep();
    }

    FreezeScreen();
    background->Detach();
    SaveCrossFade(400);
    // The global data, which holds the last-save slot, is saved on every exit from the loop.
    if (player) player->SaveGlobal();
    return closed;
}
