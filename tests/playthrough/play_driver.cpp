/*
 * PlayDriver plays the game as a user would, as a job hooked last under the root job. Each frame,
 * Step renders sound for the elapsed virtual time and runs due delayed actions. It then records
 * the hero's name and exit codes, checks the stop condition, and classifies the screen with Look.
 * Look draws on the window's dialogs, flags set by the Enter and Leave calls, and one walk of the
 * job tree. When no action is pending and the quiet time is over, Act hands the screen to one On
 * handler. That handler posts mouse, key or dialog input and writes pictures and findings into the
 * PlayRecord. Fail keeps the first reason and asks the application to quit.
 */
#include "tests/playthrough/play_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/base/buffer.h"
#include "engine/display/accelerated_presenter.h"
#include "engine/display/display.h"
#include "engine/display/i_scene_fader.h"
#include "engine/job/root_job.h"
#include "engine/scenario/sc_player.h"
#include "engine/sprite/sprite.h"
#include "engine/stage/sc_node_read.h"
#include "game/screens/config_dialog.h"
#include "game/screens/memory_pages.h"
#include "game/screens/memory_screen.h"
#include "game/screens/name_entry_dialog.h"
#include "game/screens/name_query_window.h"
#include "game/screens/save_load_screen.h"
#include "game/screens/save_preview.h"
#include "game/screens/save_slots.h"
#include "game/screens/title_parts.h"
#include "game/shell/app_class.h"
#include "game/shell/common_windows.h"
#include "game/shell/game_menubar.h"
#include "game/shell/history_screen.h"
#include "game/shell/menu_window.h"
#include "game/shell/message_window.h"
#include "platform/clock.h"
#include "platform/headless/headless_pcm_output.h"
#include "platform/headless/headless_platform.h"
#include "platform/key_state.h"
#include "platform/text_encoding.h"
#include "platform/ui.h"

namespace playthrough {

namespace {

using Input = plat::ui::Dialog::Input;

std::string Sjis(const std::string& utf8) { return plat::Utf8ToCp932(utf8); }
std::string Utf8(const std::string& sjis) { return plat::Cp932ToUtf8(sjis); }

// The hero's name the driver types: a family name and a given name.
const char kFamilyName[] = "浜辺";
const char kGivenName[] = "汐";

// What the game shows this frame, found in one walk of the job tree.
struct Shown {
    // Where the tree holds several jobs of one kind, the last walked is kept, except for the text
    // window, where the first is kept.
    AvgCommonYesNo* question = nullptr;
    NameEntryQueryWindow* nameQuestion = nullptr;
    HistoryScreenJob* backlog = nullptr;
    AVG_MenuWindow* menu = nullptr;
    TitleButtonManager* title = nullptr;
    AVG_TextWindow* textWindow = nullptr;
    MemoryCgWin* cgPage = nullptr;        // the gallery's visible page of pictures
    MemoryEventWin* eventPage = nullptr;  // or of events
    bool galleryPages = false;            // any gallery page is in the tree
    std::vector<AVGMemoryButton*> tabs;   // the gallery's tabs in their order
};

// Depth first: each child is tested against the kinds in order, and only the first that fits is
// recorded, before its own children are walked.
void Walk(GearJob* job, Shown& shown) {
    GearJobEnum* e = job->EnumBegin();
    while (GearJob* child = job->EnumNext(e)) {
        if (auto* q = dynamic_cast<AvgCommonYesNo*>(child)) shown.question = q;
        else if (auto* n = dynamic_cast<NameEntryQueryWindow*>(child)) shown.nameQuestion = n;
        else if (auto* h = dynamic_cast<HistoryScreenJob*>(child)) shown.backlog = h;
        else if (auto* m = dynamic_cast<AVG_MenuWindow*>(child)) shown.menu = m;
        else if (auto* t = dynamic_cast<TitleButtonManager*>(child)) shown.title = t;
        else if (auto* w = dynamic_cast<AVG_TextWindow*>(child)) {
            if (!shown.textWindow) shown.textWindow = w;
        } else if (auto* c = dynamic_cast<MemoryCgWin*>(child)) {
            shown.galleryPages = true;
            if (c->IsVisible()) shown.cgPage = c;
        } else if (auto* v = dynamic_cast<MemoryEventWin*>(child)) {
            shown.galleryPages = true;
            if (v->IsVisible()) shown.eventPage = v;
        } else if (auto* tab = dynamic_cast<AVGMemoryButton*>(child)) {
            shown.tabs.push_back(tab);
        }
        Walk(child, shown);
    }
    job->EnumEnd(e);
}

// Returns an empty Shown when there is no application or no root job.
Shown LookAtTree() {
    Shown shown;
    AppClass* app = GetAppClass();
    if (GearRootJob* root = app ? app->GetRootJob() : nullptr) Walk(root, shown);
    return shown;
}

// The setting row of a key of the user settings.
const AvgSettingRow* SettingRow(const char* key) {
    for (const AvgSettingRow& row : AvgSettingRows())
        if (std::string(row.key) == key) return &row;
    return nullptr;
}

// Returns -1 when no choice has the value.
int ChoiceIndex(const AvgSettingRow& row, const char* value) {
    for (size_t i = 0; i < row.choices.size(); ++i)
        if (std::string(row.choices[i].value) == value) return static_cast<int>(i);
    return -1;
}

// released is always set, so a Slide posted this way counts as let go: the dialog reports the
// change and then the end of the move.
Input MakeInput(Input::What what, int id = 0, int value = 0, std::string text = {}) {
    Input in;
    in.what = what;
    in.id = id;
    in.value = value;
    in.released = true;
    in.text = std::move(text);
    return in;
}

// A caption as the menu shows it, without its "&" mark and shortcut (UTF-8).
std::string Label(const plat::ui::MenuItem& item) { return Utf8(plat::ui::SplitCaption(item.captionSjis).label); }

// The gallery's close button: the one button among the screen's own sprites that is not a tab.
GearBasicButton* GalleryClose() {
    GearBasicButton* close = nullptr;
    AppClass* app = GetAppClass();
    GearRootJob* root = app ? app->GetRootJob() : nullptr;
    if (!root) return nullptr;
    GearJobEnum* e = root->EnumBegin();
    while (GearJob* child = root->EnumNext(e))
        if (auto* b = dynamic_cast<GearBasicButton*>(child); b && !dynamic_cast<AVGMemoryButton*>(b)) close = b;
    root->EnumEnd(e);
    return close;
}

// A null button is never ready; a ready button must be attached, enabled and not blocked.
bool ButtonReady(GearBasicButton* button) {
    return button && button->HasParent() && button->IsEnabled() && !button->IsBlocked();
}

}  // namespace

PlayDriver::PlayDriver(plat::HeadlessPlatform& platform, PlayStyle style, PlayRecord& record)
    : platform_(platform), style_(style), record_(record) {}

// A second call with the driver already under the root does nothing. Under any other parent it is
// detached first.
void PlayDriver::Hook() {
    AppClass* app = GetAppClass();
    GearRootJob* root = app ? app->GetRootJob() : nullptr;
    if (!root || GetParent() == root) return;
    if (HasParent()) Detach();
    // Last of the root's children: it sees the frame's screens after they stepped.
    root->AddChild(this, 0x7FFFFFFF);
    // soundAt_ restarts so the first RenderSound does not count time from before the hook.
    // startedAt_ is set only once, so the play limit counts from the first hook.
    soundAt_ = plat::CurrentClock().NowMs();
    if (startedAt_ == 0) startedAt_ = soundAt_;
}

plat::HeadlessWindow* PlayDriver::Window() {
    AppClass* app = GetAppClass();
    IGWindow* window = app ? app->GetWindow() : nullptr;
    // On the headless platform the window's native handle is the HeadlessWindow itself. Null is
    // returned when there is no application or window.
    return window ? static_cast<plat::HeadlessWindow*>(window->GetHWND()) : nullptr;
}

IGScPlayer* PlayDriver::Player() { return GetScPlayer(); }

std::string PlayDriver::PageKey() {
    IGScPlayer* player = Player();
    IGCDBNode* page = player ? player->GetCurrentPage() : nullptr;
    if (!page) return {};
    return std::to_string(ScLongOf(page, "exec_ptr/lineno")) + ":" + Utf8(ScStringOf(page, "text/text"));
}

std::vector<uint8_t> PlayDriver::UserSettings() {
    IGScPlayer* player = Player();
    IGCDBNode* settings = player ? player->GetUserConfig() : nullptr;
    ref_ptr<IGBuffer> buffer;
    // The user settings serialised to bytes. It is empty when there is no player, no settings, or
    // the save fails; comparing two results tells whether anything changed.
    if (!settings || settings->SaveToBuffer(reinterpret_cast<IGBuffer**>(buffer.Receive())) < 0) return {};
    const auto* bytes = static_cast<const uint8_t*>(buffer->GetData());
    return bytes ? std::vector<uint8_t>(bytes, bytes + buffer->GetSize()) : std::vector<uint8_t>();
}

void PlayDriver::Note(const std::string& what) {
    // Each log line starts with the virtual time in milliseconds.
    record_.log.push_back(std::to_string(plat::CurrentClock().NowMs()) + " " + what);
    // GEAR_PLAYTHROUGH_TRACE=1 shows the play as it goes, for a story that makes it stall.
    static const bool trace = [] {
        const char* v = std::getenv("GEAR_PLAYTHROUGH_TRACE");
        return v && std::string(v) == "1";
    }();
    if (trace) std::fprintf(stderr, "playthrough: %s\n", record_.log.back().c_str());
}

void PlayDriver::Fail(const std::string& why) {
    // Only the first reason is kept; later failures are logged but do not replace it.
    if (failure_.empty()) failure_ = why;
    Note("FAILED: " + why);
    // Nothing more is played: the application quits from its next frame.
    if (!exitPressed_)
        if (AppClass* app = GetAppClass()) {
            exitPressed_ = true;
            app->RequestQuit(1);
        }
}

void PlayDriver::Later(uint32_t afterMs, std::function<void()> action) {
    // Step runs these from the front while the front is due. An action therefore waits behind any
    // queued before it.
    pending_.push_back({plat::CurrentClock().NowMs() + afterMs, std::move(action)});
}

// Only ever extends the quiet time, so a shorter Quiet never cuts a longer one short.
void PlayDriver::Quiet(uint32_t ms) { quietUntil_ = std::max(quietUntil_, plat::CurrentClock().NowMs() + ms); }

void PlayDriver::Click(int x, int y) {
    plat::HeadlessWindow* window = Window();
    if (!window) return;
    // The pointer moves first. The press comes 30 ms later and the release at 90 ms, and Act stays
    // idle until both have run and 150 ms have passed.
    window->MoveCursorByUser(x, y);
    window->Post(plat::Message{plat::Msg::MouseMove, plat::MouseMoveArgs{{x, y}}});
    Later(30, [this, x, y] {
        if (plat::HeadlessWindow* w = Window()) w->Post(plat::Message{plat::Msg::ButtonDown, plat::ButtonArgs{0, {x, y}}});
    });
    Later(90, [this, x, y] {
        if (plat::HeadlessWindow* w = Window()) w->Post(plat::Message{plat::Msg::ButtonUp, plat::ButtonArgs{0, {x, y}}});
    });
    Quiet(150);
}

void PlayDriver::ClickOn(GearSprite* sprite) {
    const GearSpriteState* s = sprite ? sprite->GetState() : nullptr;
    if (!s || !s->valid) return Fail("a sprite to press was not on the screen");
    // The box's centre: position minus origin plus half the size. Position 100, origin 20 and size
    // 40 give 100.
    float x = s->position[0] - s->origin[0] + s->size[0] / 2.0f;
    float y = s->position[1] - s->origin[1] + s->size[1] / 2.0f;
    // A transformed sprite is aimed at the mean of its four corners instead.
    if (s->hasMatrix) {
        x = (s->corners[0][0] + s->corners[1][0] + s->corners[2][0] + s->corners[3][0]) / 4;
        y = (s->corners[0][1] + s->corners[1][1] + s->corners[2][1] + s->corners[3][1]) / 4;
    }
    Click(static_cast<int>(x), static_cast<int>(y));
}

void PlayDriver::Key(int vk) {
    plat::HeadlessWindow* window = Window();
    if (!window) return;
    // The key goes down now and up 60 ms later, and nothing else is done for 120 ms.
    platform_.PressKey(*window, vk, true);
    Later(60, [this, vk] {
        if (plat::HeadlessWindow* w = Window()) platform_.PressKey(*w, vk, false);
    });
    Quiet(120);
}

// Walks the captions one level at a time. An item fits when its label starts with the caption.
// Waiting means the bar is not open yet or the item is grayed; Missing means no item fits or the
// last one is not a command.
PlayDriver::MenuStep PlayDriver::ChooseMenu(const std::vector<std::string>& captions) {
    plat::HeadlessWindow* window = Window();
    if (!window) return MenuStep::Missing;
    if (!window->overlay.menu) {
        // The bar comes while the pointer rests at the window's top edge.
        window->MoveCursorByUser(400, 1);
        window->Post(plat::Message{plat::Msg::MouseMove, plat::MouseMoveArgs{{400, 1}}});
        return MenuStep::Waiting;
    }
    // The overlay's menu is known to be present here, since the check above returned early without
    // it.
    const plat::ui::Menu* items = &*window->overlay.menu;
    const plat::ui::MenuItem* item = nullptr;
    for (const std::string& caption : captions) {
        item = nullptr;
        for (const auto& candidate : *items) {
            // An empty caption stands for the first command of the popup.
            const bool fits = caption.empty() ? candidate.kind == plat::ui::ItemKind::Command
                                              : Label(candidate).rfind(caption, 0) == 0;
            if (fits) {
                item = &candidate;
                break;
            }
        }
        if (!item) return MenuStep::Missing;
        if (item->grayed) return MenuStep::Waiting;
        items = &item->items;
    }
    if (!item || item->kind != plat::ui::ItemKind::Command) return MenuStep::Missing;
    Note("menu bar: " + Label(*item));
    // Choosing goes through the overlay, with the item's id, as a click on the menu would.
    window->overlay.Choose(item->id);
    // Away from the band, so the bar goes and the game takes input again.
    window->MoveCursorByUser(400, 300);
    window->Post(plat::Message{plat::Msg::MouseMove, plat::MouseMoveArgs{{400, 300}}});
    Quiet(300);
    return MenuStep::Chosen;
}

// Returns true in every case, so a Detour that calls it takes the whole frame. captions[1] is read
// in the messages, so callers pass at least two captions.
bool PlayDriver::DetourByMenu(const std::vector<std::string>& captions, int next) {
    switch (ChooseMenu(captions)) {
        case MenuStep::Chosen:
            detour_ = next;
            Quiet(1000);
            return true;
        case MenuStep::Waiting:
            // A bar still not offering the item 20 s into the page is a failure.
            if (plat::CurrentClock().NowMs() - pageSince_ > 20000) Fail("the menu bar did not offer " + captions[1]);
            return true;
        case MenuStep::Missing: Fail("the menu bar has no " + captions[1]); return true;
    }
    return true;
}

void PlayDriver::Picture(const std::string& name) {
    // Each name is taken once; later calls with the same name return at once.
    if (!taken_.insert(name).second) return;
    AppClass* app = GetAppClass();
    auto* display = app ? dynamic_cast<GearDisplayDx9*>(app->GetDisplay()) : nullptr;
    auto* presenter = display && display->Presenter()
                          ? static_cast<plat::HeadlessPresenter*>(display->Presenter()->Device())
                          : nullptr;
    if (!presenter || presenter->frame.empty()) return Fail("no frame to take for " + name);
    // The frame is stored a quarter of its size each way.
    record_.pictures.push_back({name, Shrink(presenter->frame, presenter->width, presenter->height, 4)});
    Note("picture " + name);
}

void PlayDriver::RenderSound() {
    const uint32_t now = plat::CurrentClock().NowMs();
    plat::HeadlessPcmOutput* output = platform_.pcmOutput;
    // Unsigned subtraction keeps the elapsed time right across a clock wrap.
    const uint32_t elapsed = now - soundAt_;
    soundAt_ = now;
    if (!output || elapsed == 0) return;
    // Frames for the elapsed time at the mixer's rate: at 44100 Hz, 10 ms gives 441 frames.
    const size_t frames = static_cast<size_t>(elapsed) * plat::PcmMixer::kOutputRate / 1000;
    // The count is taken before rendering, so it includes voices that end within this stretch.
    const size_t playing = output->PlayingCount();
    const std::vector<int16_t> mix = output->RenderFrames(frames);
    int peak = 0;
    for (int16_t sample : mix) peak = std::max(peak, std::abs(int(sample)));
    record_.loudestSample = std::max(record_.loudestSample, peak);
    record_.renderedSeconds += double(frames) / plat::PcmMixer::kOutputRate;
    // Voice figures are kept only while the current page has a voice.
    if (voicedPage_) {
        record_.voicedPeak = std::max(record_.voicedPeak, peak);
        record_.voicedBuffers = std::max(record_.voicedBuffers, playing);
    }
}

void PlayDriver::EnterSpecPages(const char* code) {
    inSpec_ = true;
    specKeyed_ = false;
    specSince_ = plat::CurrentClock().NowMs();
    // A null code is recorded as an empty string.
    record_.endings.push_back(code ? code : "");
    Note(std::string("closing pages for ") + (code ? code : ""));
}

void PlayDriver::LeaveSpecPages() { inSpec_ = false; }

void PlayDriver::EnterLogo() {
    inLogo_ = true;
    logoSince_ = plat::CurrentClock().NowMs();
}

void PlayDriver::LeaveLogo() { inLogo_ = false; }

void PlayDriver::EnterGallery() {
    inGallery_ = true;
    eventTabTried_ = false;
    ++record_.galleryRuns;
    Note("gallery");
}

void PlayDriver::LeaveGallery() { inGallery_ = false; }

void PlayDriver::EnterTitle() {
    ++record_.titleVisits;
    // The run number follows the title visits, so the second visit starts run 2, which Detour and
    // OnPage read.
    run_ = record_.titleVisits;
    detour_ = 0;
    nameTyped_ = false;
    Note("title, visit " + std::to_string(record_.titleVisits));
}

PlayDriver::Screen PlayDriver::Look() {
    plat::HeadlessWindow* window = Window();
    // An open dialog comes before everything else; after it the order below decides when several
    // things show at once.
    if (window && !window->overlay.dialogs.empty()) return Screen::Dialog;
    if (inLogo_) return Screen::Logo;
    const Shown shown = LookAtTree();
    if (shown.question) {
        shownThing_ = shown.question;
        return Screen::Question;
    }
    if (shown.nameQuestion) {
        shownThing_ = shown.nameQuestion;
        return Screen::NameQuestion;
    }
    if (const AVGSaveLoadScreen::View* view = AVGSaveLoadScreen::Current(); view && view->looping)
        return Screen::SaveLoad;
    if (shown.backlog) return Screen::Backlog;
    IGScPlayer* player = Player();
    // The system config flags a replay started from the gallery. During one, the gallery's checks
    // are passed over and the replay is treated like a run.
    const bool replaying = player && ScLongOf(player->GetSystemConfig(), "avg/memory/ismemory") != 0;
    if (inGallery_ && !replaying) {
        if (shown.cgPage || shown.eventPage) {
            shownThing_ = shown.cgPage ? static_cast<const void*>(shown.cgPage) : shown.eventPage;
            return Screen::Gallery;
        }
        // With no gallery page in the tree after a picture was clicked and before it was viewed,
        // the full-size picture is taken to be showing.
        if (!shown.galleryPages && record_.pictureClicked && !record_.pictureViewed) return Screen::GalleryViewer;
        return Screen::None;
    }
    if (replaying) record_.eventReplayed = true;
    // A choice window counts only once it has items.
    if (shown.menu && !shown.menu->Items().empty()) {
        shownThing_ = shown.menu;
        return Screen::Menu;
    }
    if (shown.title) {
        shownThing_ = shown.title;
        return Screen::Title;
    }
    if (inSpec_) return Screen::Spec;
    // A page of a run: its text in the message window, or a page without text (the
    // window may be away then). The page a run ended on stays the player's until the
    // next shows, with the window hidden.
    AVGMenubar* bar = GetGameMenubar();
    const int mode = bar ? bar->GetMode() : AVG_MENUBAR_BOOT;
    // The current page counts only while the menu bar is in game or replay mode; otherwise the
    // page a run ended on would still be seen.
    IGCDBNode* page = player && (mode == AVG_MENUBAR_GAME || mode == AVG_MENUBAR_REPLAY) ? player->GetCurrentPage()
                                                                                          : nullptr;
    // A page with no text but a positive script line is a page without text, shown even with the
    // message window hidden.
    const bool textless = page && ScStringOf(page, "text/text").empty() && ScLongOf(page, "exec_ptr/lineno") > 0;
    if (page && ((shown.textWindow && shown.textWindow->IsVisible()) || textless)) return Screen::Page;
    return Screen::None;
}

void PlayDriver::Step() {
    RenderSound();
    const uint32_t now = plat::CurrentClock().NowMs();
    // TimeReached compares times so they stay right across a clock wrap.
    while (!pending_.empty() && plat::TimeReached(now, pending_.front().atMs)) {
        auto action = std::move(pending_.front().action);
        pending_.pop_front();
        action();
    }
    // After a failure only sound and the queued actions go on; nothing more is read or played.
    if (!failure_.empty()) return;
    if (now - startedAt_ > kPlayLimitMs) return Fail("the play went on too long");
    if (IGScPlayer* player = Player()) {
        IGCDBNode* local = player->GetLocalNode();
        // The name is read once, after the name entry was accepted and only while name changing is
        // enabled, as the family name, a space, then the given name.
        if (record_.nameEntered && record_.heroName.empty() && ScLongOf(local, "namemod/enable") == 1)
            record_.heroName =
                Utf8(ScStringOf(local, "namemod/current/last") + " " + ScStringOf(local, "namemod/current/first"));
        const std::string code = ScStringOf(player->GetSystemConfig(), "exit/code");
        // A code is added only when it differs from the last one recorded, so a code that stays
        // set is logged once.
        if (!code.empty() && (record_.exitCodes.empty() || record_.exitCodes.back() != code)) {
            record_.exitCodes.push_back(code);
            Note("exit code " + code);
        }
    }
    if (stopWhen_ && stopWhen_(record_)) {
        // Cleared first so the quit is requested only once.
        stopWhen_ = nullptr;
        Note("stop");
        if (AppClass* app = GetAppClass()) app->RequestQuit(0);
        return;
    }
    const Screen screen = Look();
    if (screen != screen_) {
        // Indexed by the Screen value, so this list must follow the enum's order.
        static const char* const kNames[] = {"nothing", "logo", "dialog", "question", "name question",
                                             "save/load", "backlog", "gallery viewer", "gallery", "choice",
                                             "title", "closing pages", "page"};
        Note(std::string("showing: ") + kNames[static_cast<int>(screen)]);
        screen_ = screen;
        screenSince_ = now;
    }
    if (screen == Screen::Page) {
        const std::string key = PageKey();
        // A new page resets the page timer and the count of presses on it.
        if (key != pageKey_) {
            // Leaving a voiced page whose picture was taken ends the voiced-page waits for the
            // rest of the play.
            if (voicedPage_ && taken_.count("voiced-page")) voicedDone_ = true;
            voicedPage_ = false;
            pageKey_ = key;
            pageSince_ = now;
            pageActs_ = 0;
            ++record_.pagesSeen;
            ++pagesThisRun_;
            Note("page " + key);
            IGCDBNode* page = Player()->GetCurrentPage();
            voicedPage_ = !ScStringOf(page, "text/voice").empty();
        }
    }
    // Nothing is acted on while an action is queued or the quiet time runs.
    if (!pending_.empty() || !plat::TimeReached(now, quietUntil_)) return;
    // On a page the time counts from the page's arrival, so a new page under the same screen
    // restarts it; elsewhere it counts from the screen's change.
    Act(screen, now - (screen == Screen::Page ? pageSince_ : screenSince_));
}

void PlayDriver::Act(Screen screen, uint32_t shownFor) {
    switch (screen) {
        case Screen::Dialog: {
            plat::HeadlessWindow* window = Window();
            // The last dialog in the overlay, the one opened most recently, is answered.
            OnDialog(*window->overlay.dialogs.back(), shownFor);
            break;
        }
        case Screen::Logo:
            ++record_.logoFrames;
            if (shownFor >= 1000) Picture("logo");
            break;
        case Screen::Question: OnQuestion(shownFor); break;
        case Screen::NameQuestion: OnNameQuestion(shownFor); break;
        case Screen::SaveLoad: OnSaveLoad(shownFor); break;
        case Screen::Backlog: OnBacklog(shownFor); break;
        case Screen::GalleryViewer: OnViewer(shownFor); break;
        case Screen::Gallery: OnGallery(shownFor); break;
        case Screen::Menu: OnMenu(shownFor); break;
        case Screen::Title: OnTitle(shownFor); break;
        case Screen::Spec: OnSpec(); break;
        case Screen::Page: OnPage(shownFor); break;
        case Screen::None: break;
    }
}

void PlayDriver::OnDialog(plat::ui::Dialog& dialog, uint32_t shownFor) {
    // Each dialog is left alone for its first 200 ms.
    if (shownFor < 200) return;
    // Each dialog opened is told from the one before by the count of dialogs opened.
    const size_t serial = Window()->overlay.dialogCaptions.size();
    if (serial != dialogSerial_) {
        dialogSerial_ = serial;
        dialogActed_ = false;
        sheetStage_ = 0;
        sheetSince_ = plat::CurrentClock().NowMs();
    }
    if (&dialog == NameEntryDialog()) {
        if (shownFor > 5000) return Fail("the name dialog did not take the name");
        if (dialogActed_) {
            // OK takes input once both names are in.
            if (sheetStage_ == 0) {
                sheetStage_ = 1;
                dialog.Post(MakeInput(Input::What::Click, plat::ui::Dialog::kIdOk));
                Quiet(300);
            }
            return;
        }
        Picture("name-entry");
        std::vector<int> fields;
        // The first two edit boxes in listing order take the family name and then the given name.
        for (const auto& control : dialog.PageLayout(0).controls)
            if (control.kind == plat::ui::ControlKind::EditBox) fields.push_back(control.id);
        if (fields.size() < 2) return Fail("the name dialog has no two name fields");
        dialog.Post(MakeInput(Input::What::Type, fields[0], 0, Sjis(kFamilyName)));
        dialog.Post(MakeInput(Input::What::Type, fields[1], 0, Sjis(kGivenName)));
        dialogActed_ = true;
        nameTyped_ = true;
        Note("typed the hero's name");
        Quiet(300);
        return;
    }
    if (dialog.kind() == plat::ui::Dialog::Kind::Sheet) return OnSettingsSheet(dialog);
    if (dialogActed_) {
        if (shownFor > 5000) Fail("a dialog stayed open: " + Utf8(dialog.caption()));
        return;
    }
    // The first start's question of where saves go: its default place.
    dialogActed_ = true;
    if (dialog.kind() == plat::ui::Dialog::Kind::Folder) {
        dialog.Post(MakeInput(Input::What::Cancel));
    } else {
        // Its default button, else its first: the default place.
        int button = 0;
        // The first push button is taken unless a later one is the default. With buttons 4 and 5,
        // where 5 is the default, 5 is pressed.
        for (const auto& control : dialog.PageLayout(0).controls)
            if (control.kind == plat::ui::ControlKind::PushButton && (button == 0 || control.defaultButton))
                button = control.id;
        dialog.Post(MakeInput(Input::What::Click, button));
        record_.folderAnswered = true;
    }
    Note("answered the dialog " + Utf8(dialog.caption()));
    Quiet(300);
}

void PlayDriver::OnSettingsSheet(plat::ui::Dialog& dialog) {
    const uint32_t since = plat::CurrentClock().NowMs() - sheetSince_;
    if (since > 8000) return Fail("the settings sheet stayed open");
    // From stage 3 the sheet has been answered and is waiting to close; the 8 s limit above still
    // applies.
    if (sheetStage_ >= 3) return;  // answered; closing
    if (titleSheet_) {
        // From the title: text at once, the fastest auto-play and skipping of unread text
        // for the run without clicks; kept with OK.
        const AvgSettingRow* speed = SettingRow("view/text_speed");
        const AvgSettingRow* autoSpeed = SettingRow("control/autoplay_speed");
        const AvgSettingRow* skip = SettingRow("control/message_skip");
        if (!speed || !autoSpeed || !skip) return Fail("the settings sheet lacks its rows");
        if (sheetStage_ == 0) {
            dialog.Post(MakeInput(Input::What::ShowPage, 0, skip->page));
            sheetStage_ = 1;
            Quiet(100);
        } else if (sheetStage_ == 1) {
            // Looked up on the skip row's page; its current state decides below whether a click is
            // needed.
            const plat::ui::Control* skipBox = dialog.Find(skip->id, skip->page);
            if (!skipBox) return Fail("the settings sheet has no skip box");
            dialog.Post(MakeInput(Input::What::ShowPage, 0, speed->page));
            dialog.Post(MakeInput(Input::What::Select, speed->id, ChoiceIndex(*speed, "high")));
            if (style_ == PlayStyle::SkipAndAuto) {
                dialog.Post(MakeInput(Input::What::ShowPage, 0, autoSpeed->page));
                dialog.Post(MakeInput(Input::What::Slide, autoSpeed->id, autoSpeed->min));
                // The box is clicked only when its state is not the wanted one, so a second pass
                // cannot toggle it back.
                const bool wantChecked = std::string(skip->checkedValue) != "all";
                dialog.Post(MakeInput(Input::What::ShowPage, 0, skip->page));
                if (skipBox->checked != wantChecked) dialog.Post(MakeInput(Input::What::Click, skip->id));
            }
            sheetStage_ = 2;
            Quiet(200);
        } else if (sheetStage_ == 2) {
            Picture("title-settings");
            dialog.Post(MakeInput(Input::What::Ok));
            sheetStage_ = 3;
            titleSheet_ = false;
            Note("settings from the title kept");
            Quiet(300);
        }
        return;
    }
    // In a game: the message window made clear, seen at once, then the sheet cancelled.
    const AvgSettingRow* alpha = SettingRow("view/textwindow_alpha");
    if (!alpha) return Fail("the settings sheet lacks the window's opacity");
    // The settings are captured before the slide, to compare while open and again after the
    // cancel.
    if (sheetStage_ == 0 && since >= 200) {
        settingsBefore_ = UserSettings();
        dialog.Post(MakeInput(Input::What::ShowPage, 0, alpha->page));
        dialog.Post(MakeInput(Input::What::Slide, alpha->id, alpha->min));
        sheetStage_ = 1;
        Quiet(100);
    } else if (sheetStage_ == 1 && since >= 1000) {
        // Records whether the slide reached the stored settings while the sheet was still open.
        record_.settingsChangedWhileOpen = UserSettings() != settingsBefore_;
        Picture("settings");
        dialog.Post(MakeInput(Input::What::Cancel));
        sheetStage_ = 3;
        settingsTouched_ = true;
        Note("settings changed and cancelled");
        Quiet(300);
    }
}

void PlayDriver::OnQuestion(uint32_t shownFor) {
    auto* question = static_cast<AvgCommonYesNo*>(const_cast<void*>(shownThing_));
    // Waits 300 ms, for the effect to end, and for the question to have no answer yet (-1).
    if (shownFor < 300 || question->IsEffectRunning() || question->Answer() != -1) return;
    if (shownFor > 8000) return Fail("a question stayed: " + Utf8(question->Text()));
    if (!ButtonReady(question->YesButton())) return;
    Note("yes to " + Utf8(question->Text()));
    ClickOn(question->YesButton());
    Quiet(400);
}

void PlayDriver::OnNameQuestion(uint32_t shownFor) {
    auto* window = static_cast<NameEntryQueryWindow*>(const_cast<void*>(shownThing_));
    // Acts only while Answer() returns 3, after 400 ms and with the effect ended.
    if (shownFor < 400 || window->IsEffectRunning() || window->Answer() != 3) return;
    if (shownFor > 8000) return Fail("the name question stayed");
    Picture(nameTyped_ ? "name-question-again" : "name-question");
    // Button 1 asks to enter a name; once it has been typed, button 0 keeps it.
    GearBasicButton* button = window->Button(nameTyped_ ? 0 : 1);
    if (!ButtonReady(button)) return;
    Note(nameTyped_ ? "kept the entered name" : "asked to enter a name");
    if (nameTyped_) record_.nameEntered = true;
    ClickOn(button);
    Quiet(500);
}

void PlayDriver::OnSaveLoad(uint32_t shownFor) {
    const AVGSaveLoadScreen::View* view = AVGSaveLoadScreen::Current();
    if (shownFor < 400) return;
    if (shownFor > 15000) return Fail("the save/load screen stayed");
    const bool autosave = saveWant_ == SaveWant::LoadAutosave;
    // Loading the autosave happens on the last load page; any other visit stays on the page the
    // screen opened on.
    const int page = autosave ? AVGSaveLoadScreen::kLoadPages - 1 : view->page;
    if (view->page != page) {
        // The page button is clicked only before a slot is chosen.
        if (saveStage_ == 0) {
            ClickOn(view->pageButtons[static_cast<size_t>(page)]);
            Quiet(400);
        }
        return;
    }
    AVGSaveList* list = view->lists[static_cast<size_t>(page)];
    switch (saveStage_) {
        case 0: {
            AVGSaveDataItem* first = list->Item(0);
            if (!first) return Fail("the save/load page has no slot");
            // Loading from an empty first slot fails at once.
            if (saveWant_ != SaveWant::Save && !first->Info().loaded) return Fail("nothing to load in the first slot");
            ClickOn(first);
            saveStage_ = 1;
            Quiet(400);
            break;
        }
        case 1:
            // Waits until the slot's preview has been attached.
            if (!view->preview->HasParent()) return;
            Picture(saveWant_ == SaveWant::Save ? "save-screen" : autosave ? "load-autosave" : "load-screen");
            ClickOn(view->preview->ExecButton());
            saveStage_ = 2;
            Quiet(600);
            break;
        case 2:
            // Saving: the screen stays, showing the slot; loading: it has gone.
            if (saveWant_ == SaveWant::Save) {
                if (!list->Item(0)->Info().loaded) {
                    if (shownFor > 10000) Fail("the save did not show in its slot");
                    return;
                }
                record_.savedOnScreen = true;
                Note("saved on the save screen");
                ClickOn(view->close);
                saveStage_ = 3;
                Quiet(600);
            }
            break;
        default: break;
    }
}

void PlayDriver::OnBacklog(uint32_t shownFor) {
    if (shownFor < 900) return;
    // The first act takes the picture and scrolls up once; the next closes the log with Escape.
    if (!record_.backlogShown) {
        Picture("backlog");
        record_.backlogShown = true;
        Key(plat::vk::kUp);
        Quiet(600);
        return;
    }
    Key(plat::vk::kEscape);
    Quiet(800);
}

void PlayDriver::OnGallery(uint32_t shownFor) {
    if (shownFor < 1500) return;
    Picture("gallery");
    const Shown shown = LookAtTree();
    // The first picture seen in the group list is clicked, once in the whole play.
    if (!record_.pictureClicked && shown.cgPage) {
        const auto& groups = shown.cgPage->Groups();
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].seen != 0 && shown.cgPage->Thumb(i)) {
                Note("gallery: a picture");
                record_.pictureClicked = true;
                ClickOn(shown.cgPage->Thumb(i));
                Quiet(800);
                return;
            }
    }
    if (!record_.eventReplayed) {
        if (shown.eventPage) {
            const auto& records = shown.eventPage->Records();
            // The first event seen is replayed. Look then treats the replay as a run until the
            // gallery shows again.
            for (size_t i = 0; i < records.size(); ++i)
                if (records[i].seen && shown.eventPage->Item(i)) {
                    Note("gallery: an event replayed");
                    ClickOn(shown.eventPage->Item(i));
                    Quiet(1500);
                    return;
                }
        } else if (!eventTabTried_ && shown.tabs.size() > 3) {
            // The first tab of events.
            eventTabTried_ = true;
            Note("gallery: the events");
            ClickOn(shown.tabs[3]);
            Quiet(1500);
            return;
        }
    }
    // Out by its close button, as a player leaves it.
    Note("gallery: leaving");
    ClickOn(GalleryClose());
    Quiet(1500);
}

void PlayDriver::OnViewer(uint32_t shownFor) {
    if (shownFor < 1200) return;
    Picture("gallery-picture");
    record_.pictureViewed = true;
    Key(plat::vk::kEscape);
    Quiet(1500);
}

void PlayDriver::OnMenu(uint32_t shownFor) {
    auto* menu = static_cast<AVG_MenuWindow*>(const_cast<void*>(shownThing_));
    if (shownFor < 400 || menu->IsEffectRunning() || menu->IsDecided()) return;
    if (shownFor > 10000) return Fail("a choice stayed");
    // The first item goes on, but at the last menu reached again by a load: the second.
    const size_t index = menuAfterLoad_ && menu->Items().size() > 1 ? 1 : 0;
    GearBasicButton* button = menu->Items()[index].button.Get();
    if (!ButtonReady(button)) return;
    // Without clicks the play answers by keys: an arrow to the item, then Enter.
    if (style_ == PlayStyle::SkipAndAuto && !button->IsFocused()) {
        Key(plat::vk::kDown);
        return;
    }
    Picture(record_.menuAnswers.empty() ? "choice" : "choice-" + std::to_string(record_.menuAnswers.size() + 1));
    record_.menuAnswers.push_back(static_cast<int>(index));
    menuAfterLoad_ = false;
    Note("choice " + std::to_string(index + 1));
    if (style_ == PlayStyle::SkipAndAuto) {
        Key(plat::vk::kReturn);
        Quiet(600);
        return;
    }
    ClickOn(button);
    Quiet(600);
}

void PlayDriver::OnTitle(uint32_t shownFor) {
    auto* title = static_cast<TitleButtonManager*>(const_cast<void*>(shownThing_));
    // The first title visit is waited out for 3.5 s, later ones for 1.5 s.
    if (shownFor < (record_.titleVisits <= 1 ? 3500u : 1500u)) return;
    if (shownFor > 20000) return Fail("the title stayed");
    // Buttons 0, 2 and 4 must all be ready, since the steps below press them.
    for (int i : {0, 2, 4})
        if (!ButtonReady(title->Button(i))) return;
    if (record_.titleVisits == 1) Picture("title");
    // The first ready title opens the settings by button 2; OnSettingsSheet then takes the title's
    // path.
    if (!settingsAtTitle_) {
        settingsAtTitle_ = true;
        titleSheet_ = true;
        ClickOn(title->Button(2));
        Quiet(1000);
        return;
    }
    if (!record_.titleSettingsKept && Player())
        record_.titleSettingsKept = ScStringOf(Player()->GetUserConfig(), "view/text_speed") == "high";
    settingsAtTitle_ = true;
    // Clicks plays two runs and the other styles one; a later visit presses exit.
    const int runs = style_ == PlayStyle::Clicks ? 2 : 1;
    if (record_.titleVisits <= runs) {
        // titleActedOn_ limits each visit to one press, even if the title lingers.
        if (titleActedOn_ == record_.titleVisits) return;
        titleActedOn_ = record_.titleVisits;
        pagesThisRun_ = 0;
        Note("new game");
        ClickOn(title->Button(0));
    } else {
        if (titleActedOn_ == record_.titleVisits) return;
        titleActedOn_ = record_.titleVisits;
        Note("exit");
        ClickOn(title->Button(4));
    }
    Quiet(1500);
}

void PlayDriver::OnSpec() {
    const uint32_t since = plat::CurrentClock().NowMs() - specSince_;
    ++record_.specFrames;
    if (since < 8000) return;
    // The picture is named by the count of endings, so each ending's closing pages get their own.
    Picture("closing-" + std::to_string(record_.endings.size()));
    // The second page stands until any input (its 20 s are the screen's tests' business).
    if (!specKeyed_) {
        specKeyed_ = true;
        Key(plat::vk::kReturn);
    }
}

bool PlayDriver::Detour() {
    IGScPlayer* player = Player();
    // Only the Clicks style makes detours; true means the frame was taken and the page is not
    // advanced.
    if (!player || style_ != PlayStyle::Clicks) return false;
    if (run_ >= 2) {
        // The second run goes straight back to the last menu of the first.
        if (saveWant_ != SaveWant::LoadAutosave) {
            saveWant_ = SaveWant::LoadAutosave;
            saveStage_ = 0;
            menuAfterLoad_ = true;
            record_.loadedAutosave = true;
            Note("load the autosave before the last menu");
            player->PostRequest("load", nullptr);
            Quiet(1000);
            return true;
        }
        return false;
    }
    // The first run's detours start only from its second page.
    if (pagesThisRun_ < 2) return false;
    const std::string key = PageKey();
    switch (detour_) {
        case 0:
            record_.quickSavedPage = key;
            // Each step names a menu path; DetourByMenu moves detour_ on only when the item is
            // chosen.
            return DetourByMenu({"ファイル", "クイックセーブ", ""}, 1);
        case 1:
            // The quick load waits until play has moved off the saved page, so a return to it can
            // be seen.
            if (key == record_.quickSavedPage) return false;  // on to the next page first
            record_.pageBeforeQuickLoad = key;
            return DetourByMenu({"ファイル", "クイックロード", ""}, 2);
        case 2:
            // Waits up to 3 s on another page for the load. After that the page is advanced, with
            // detour_ still at 2, until the saved page shows.
            if (key != record_.quickSavedPage) return plat::CurrentClock().NowMs() - pageSince_ < 3000;
            record_.quickLoadedPage = key;
            detour_ = 3;
            return true;
        case 3: return DetourByMenu({"ゲーム", "テキストログ表示"}, 4);
        case 4:
            if (!record_.backlogShown) return false;
            saveWant_ = SaveWant::Save;
            saveStage_ = 0;
            Note("to the save screen");
            player->PostRequest("save", nullptr);
            detour_ = 5;
            Quiet(1000);
            return true;
        case 5:
            if (!record_.savedOnScreen) return false;
            saveWant_ = SaveWant::Load;
            saveStage_ = 0;
            savedPage_ = key;
            Note("to the load screen");
            player->PostRequest("load", nullptr);
            detour_ = 6;
            Quiet(1000);
            return true;
        case 6:
            // Stage 2 is reached once the load has been started on the load screen.
            if (saveStage_ < 2) return false;
            record_.loadedOnScreen = key == savedPage_;
            detour_ = 7;
            return true;
        case 7: return DetourByMenu({"ファイル", "設定"}, 8);
        case 8:
            if (!settingsTouched_) return false;
            record_.settingsPutBack = UserSettings() == settingsBefore_;
            detour_ = 9;
            return true;
        default: return false;
    }
}

void PlayDriver::OnPage(uint32_t shownFor) {
    if (shownFor < 400) return;
    // A page's picture once its transition ended.
    AppClass* app = GetAppClass();
    IGSceneFader* fader = app && app->GetDisplay() ? app->GetDisplay()->GetSceneFader() : nullptr;
    // Waits for a scene transition, but not past 5 s on the page.
    if (fader && fader->IsBusy() && shownFor < 5000) return;

    if (pagesThisRun_ == 1) {
        // The story's first picture comes in slowly over the black it starts from.
        if (shownFor < 2500) return;
        Picture(run_ >= 2 ? "first-page-again" : "first-page");
    }
    if (voicedPage_ && !voicedDone_) {
        Picture("voiced-page");
        // The first voice is heard for a while before the play goes on.
        if (shownFor < 1500) return;
    }
    if (Detour()) return;
    if (style_ == PlayStyle::Clicks) {
        // Once more every 1.5 s: the first press may only have ended the text's effect, or
        // the page waits out a time of its own.
        if (pageActs_ > 0 && shownFor < 1500u * static_cast<uint32_t>(pageActs_)) return;
        if (shownFor > 60000) return Fail("a page did not go on: " + pageKey_);
        ++pageActs_;
        ++record_.pagesAdvancedByInput;
        // By a click on the picture on one page, the Enter key on the next.
        if (record_.pagesAdvancedByInput % 2) Click(400, 160);
        else Key(plat::vk::kReturn);
        Quiet(300);
        return;
    }
    IGCDBNode* system = Player()->GetSystemConfig();
    const bool autoPlay = ScLongOf(system, "avg/auto_play/state") == 1;
    const bool skipping = ScLongOf(system, "avg/skip_to_menu/state") == 1;
    // While auto-play or skipping runs, the driver only waits, and fails after 30 s on one page.
    if (autoPlay || skipping) {
        if (shownFor > 30000) Fail("auto-play or skip stood still on " + pageKey_);
        return;
    }
    // Auto-play first; skipping to the next menu whenever auto-play was switched off.
    if (!record_.autoPlayUsed) {
        record_.autoPlayUsed = true;
        Note("auto-play");
        Key('P');
    } else {
        record_.skipUsed = true;
        Note("skip to the next menu");
        Key(plat::vk::kTab);
    }
    Quiet(500);
}

}  // namespace playthrough
