// The player of the playthrough: a job under the root that looks, every frame, at what
// the game shows (a dialog, a question, the name question, the save/load screen, the
// backlog, the gallery, a choice, the title, the closing pages, a page) and acts on it as
// a person would, with clicks on what it means to press, keys, the menu bar and the
// dialogs' own inputs. It follows the story by what shows, never by counting its pages,
// so a rewritten story plays as long as it keeps its outline: a first menu item that goes
// on, and a last menu whose second item leads to the other ending.
//
// Along the way it renders the sound the mixer makes for the frame time that passed (the
// device's cursor moves only so), takes pictures at named points and records what it did.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/job/job.h"
#include "tests/playthrough/frame_pictures.h"

class GearSprite;
struct IGCDBNode;
struct IGScPlayer;
namespace plat {
class HeadlessPlatform;
class HeadlessWindow;
namespace ui {
class Dialog;
}
}  // namespace plat

namespace playthrough {

enum class PlayStyle {
    Clicks,       // pages by clicks and keys; the detours; both endings
    SkipAndAuto,  // pages only by skip and auto-play; to the first ending
};

// What the driver saw and did.
struct PlayRecord {
    std::vector<std::pair<std::string, Picture>> pictures;  // named points in the order reached
    std::vector<std::string> log;                           // what it did, for messages

    int logoFrames = 0;
    int titleVisits = 0;
    int pagesSeen = 0;
    int pagesAdvancedByInput = 0;  // pages the driver clicked or keyed on
    std::vector<int> menuAnswers;  // the index given at each menu
    std::vector<std::string> endings;    // exit codes the closing pages were shown for
    std::vector<std::string> exitCodes;  // every exit code a run left, in order
    int specFrames = 0;

    bool folderAnswered = false;
    bool nameEntered = false;
    std::string heroName;  // UTF-8: the local name keys after the entry ("family given")

    std::string quickSavedPage, pageBeforeQuickLoad, quickLoadedPage;  // page keys
    bool backlogShown = false;
    bool savedOnScreen = false;
    bool loadedOnScreen = false;
    bool loadedAutosave = false;
    bool settingsChangedWhileOpen = false;
    bool settingsPutBack = false;
    bool titleSettingsKept = false;

    int galleryRuns = 0;
    bool pictureClicked = false;
    bool pictureViewed = false;
    bool eventReplayed = false;

    bool autoPlayUsed = false;
    bool skipUsed = false;

    // The mix while the first voiced page played: loudest sample and most buffers playing.
    int voicedPeak = 0;
    size_t voicedBuffers = 0;
    int loudestSample = 0;  // over the whole play
    double renderedSeconds = 0;
};

class PlayDriver final : public GearJob {
public:
    PlayDriver(plat::HeadlessPlatform& platform, PlayStyle style, PlayRecord& record);

    // Under the application's root job, once it has one; again and again is fine.
    void Hook();
    void Step() override;

    // Told by the screens' wrappers what runs.
    void EnterLogo();
    void LeaveLogo();
    void EnterSpecPages(const char* code);
    void LeaveSpecPages();
    void EnterGallery();
    void LeaveGallery();
    void EnterTitle();

    // Ends the program from the first frame where the record says so.
    void StopWhen(std::function<bool(const PlayRecord&)> stop) { stopWhen_ = std::move(stop); }

    bool Failed() const { return !failure_.empty(); }
    const std::string& Failure() const { return failure_; }

private:
    enum class SaveWant { None, Save, Load, LoadAutosave };
    enum class Screen {
        None, Logo, Dialog, Question, NameQuestion, SaveLoad, Backlog, GalleryViewer, Gallery, Menu, Title, Spec, Page,
    };
    struct Pending {
        uint32_t atMs;
        std::function<void()> action;
    };

    Screen Look();
    void Act(Screen screen, uint32_t shownFor);

    void OnDialog(plat::ui::Dialog& dialog, uint32_t shownFor);
    void OnSettingsSheet(plat::ui::Dialog& dialog);
    void OnQuestion(uint32_t shownFor);
    void OnNameQuestion(uint32_t shownFor);
    void OnSaveLoad(uint32_t shownFor);
    void OnBacklog(uint32_t shownFor);
    void OnGallery(uint32_t shownFor);
    void OnViewer(uint32_t shownFor);
    void OnMenu(uint32_t shownFor);
    void OnTitle(uint32_t shownFor);
    void OnSpec();
    void OnPage(uint32_t shownFor);
    // Game time the whole play may take before the driver gives up.
    static constexpr uint32_t kPlayLimitMs = 40 * 60 * 1000;

    // A detour taken while a page waits; true when it acted.
    bool Detour();

    void Click(int x, int y);
    // At the middle of the sprite as it stands on the screen this frame.
    void ClickOn(GearSprite* sprite);
    void Key(int vk);
    // The menu bar's command under the captions (UTF-8, as shown without the "&" marks;
    // the start of each is enough, and "" is the popup's first command).
    enum class MenuStep { Chosen, Waiting, Missing };
    MenuStep ChooseMenu(const std::vector<std::string>& captions);
    // A detour's step through the menu bar: on to step next once chosen.
    bool DetourByMenu(const std::vector<std::string>& captions, int next);
    void Later(uint32_t afterMs, std::function<void()> action);
    void Quiet(uint32_t ms);
    void Picture(const std::string& name);
    void Note(const std::string& what);
    void Fail(const std::string& why);
    void RenderSound();

    plat::HeadlessWindow* Window();
    IGScPlayer* Player();
    std::string PageKey();
    std::vector<uint8_t> UserSettings();

    plat::HeadlessPlatform& platform_;
    PlayStyle style_;
    PlayRecord& record_;
    std::string failure_;
    std::function<bool(const PlayRecord&)> stopWhen_;

    std::deque<Pending> pending_;
    uint32_t quietUntil_ = 0;
    Screen screen_ = Screen::None;
    uint32_t screenSince_ = 0;
    std::string pageKey_;
    uint32_t pageSince_ = 0;
    int pageActs_ = 0;
    const void* shownThing_ = nullptr;
    std::set<std::string> taken_;  // named pictures taken
    uint32_t soundAt_ = 0;
    bool voicedPage_ = false;  // the page shown has a voice
    bool voicedDone_ = false;  // the first voiced page was taken and heard

    // Where the play stands.
    bool inLogo_ = false;
    uint32_t logoSince_ = 0;
    uint32_t startedAt_ = 0;
    bool inSpec_ = false;
    uint32_t specSince_ = 0;
    bool inGallery_ = false;
    int detour_ = 0;
    int run_ = 1;  // 2 once the first ending was reached
    bool menuAfterLoad_ = false;  // the next menu is the last one, reached again by a load
    bool nameTyped_ = false;
    bool settingsAtTitle_ = false;
    std::vector<uint8_t> settingsBefore_;
    bool settingsTouched_ = false;
    int sheetStage_ = 0;
    uint32_t sheetSince_ = 0;
    size_t dialogSerial_ = 0;
    bool dialogActed_ = false;
    bool titleSheet_ = false;
    bool eventTabTried_ = false;
    SaveWant saveWant_ = SaveWant::None;
    int saveStage_ = 0;
    std::string savedPage_;
    bool specKeyed_ = false;
    int titleActedOn_ = 0;
    int pagesThisRun_ = 0;
    bool exitPressed_ = false;
};

}  // namespace playthrough
