// A player's moves in the story with the game's own director and message window, on the
// virtual clock: auto play and its marks (the bar's tick, the window's toolbar and
// buttons) through a choice and a load, what a quick load brings back at each kind of
// place, a return or load confirmed from the menu bar while a message box stands, and
// settings that change what the screen shows, changed while the page moves.
#include <deque>
#include <functional>
#include <memory>

#include "engine/display/accelerated_presenter.h"
#include "engine/display/display.h"
#include "engine/sound/i_music_mng.h"
#include "engine/stage/sc_effect_se.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stage/stx_sprite.h"
#include "engine/stream/mem_stream.h"
#include "game/shell/common_menu.h"
#include "game/shell/game_director.h"
#include "game/shell/game_menubar.h"
#include "game/shell/system_commands.h"
#include "game_fixture.h"
#include "platform/headless/headless_pcm_output.h"
#include "tests/support/sample_story.h"

namespace shelltest {
namespace {

using namespace sample_story;

// The player's hands: each frame the first step runs, and stays first until it answers
// true. A play that stalls ends the program instead of holding the test.
class Hands final : public GearJob {
public:
    explicit Hands(plat::HeadlessPlatform& platform) : platform_(platform) {}
    void Step() override {
        const uint32_t now = plat::CurrentClock().NowMs();
        // The device's cursor moves only as its sound is rendered: voices end so.
        if (plat::HeadlessPcmOutput* output = platform_.pcmOutput; output && now != soundAt_)
            output->RenderFrames(static_cast<size_t>(now - soundAt_) * plat::PcmMixer::kOutputRate / 1000);
        soundAt_ = now;
        if (!steps.empty() && steps.front()()) {
            steps.pop_front();
            ++done;
        }
        if (now - started > 10 * 60 * 1000 && !stalled) {
            stalled = true;
            if (IGApp* app = GearGetCurrentApp()) app->RequestQuit(0);
        }
    }
    std::deque<std::function<bool()>> steps;
    int done = 0;
    bool stalled = false;

private:
    plat::HeadlessPlatform& platform_;
    uint32_t started = plat::CurrentClock().NowMs();
    uint32_t soundAt_ = plat::CurrentClock().NowMs();
};

constexpr char kAutoItem[] = "ゲーム(&G)\\オートプレイ(&A)\tP";
constexpr char kAboutItem[] = "ヘルプ(&H)\\バージョン情報(&A)...";
constexpr char kAbortItem[] = "ファイル(&F)\\ゲーム中断(&B)";
constexpr char kNewGameItem[] = "ファイル(&F)\\新規ゲーム(&N)";
constexpr char kQuickLoadFirst[] = "ファイル(&F)\\クイックロード(&O)\\no. 1";

class StoryMoves : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // As the program: a close asks first.
        GearAppInfo info = app_->AppInfo();
        info.confirmClose = true;
        app_->SetAppInfo(&info, nullptr);
        UseSampleGame(true);
        app_->Screens().director = [this] {
            auto run = std::make_unique<AvgGameRunDirector>();
            director_ = ref_ptr<AvgDirector>(run->Get());
            return run;
        };
        onLogo_ = [this] {
            PointerTo(400, 300);
            app_->GetRootJob()->AddChild(hands_.Get(), 0);
        };
    }
    void TearDown() override {
        hands_->Detach();
        director_ = ref_ptr<AvgDirector>();
        GameTest::TearDown();
    }
    void Play() {
        EXPECT_EQ(app_->Run(), 0);
        EXPECT_FALSE(hands_->stalled) << "the play stalled at step " << hands_->done;
        EXPECT_TRUE(hands_->steps.empty()) << hands_->steps.size() << " steps left";
    }

    plat::HeadlessWindow* Window() { return static_cast<plat::HeadlessWindow*>(app_->GetWindow()->GetHWND()); }
    AVG_TextWindow* MessageWindow() { return director_.Get() ? director_->MessageWindow() : nullptr; }
    std::string Shown() {
        AVG_TextWindow* w = MessageWindow();
        return w ? Utf8(w->ShownText().c_str()) : "";
    }
    bool Waiting() {
        AVG_TextWindow* w = MessageWindow();
        return w && w->IsWaitCursorShown();
    }
    bool ChoiceShown() {
        AVG_MenuWindow* menu = director_.Get() ? director_->ChoiceWindow() : nullptr;
        return menu && menu->HasParent() && !menu->IsEffectRunning() && !menu->IsDecided();
    }
    int32_t System(const char* path) { return Player() ? ScLongOf(Player()->GetSystemConfig(), path) : -1; }
    void PointerTo(int x, int y) {
        Window()->MoveCursorByUser(x, y);
        Window()->Post(plat::Message{plat::Msg::MouseMove, plat::MouseMoveArgs{{x, y}}});
    }

    // Steps.
    void Until(std::function<bool()> condition) { hands_->steps.push_back(std::move(condition)); }
    void Do(std::function<void()> action) {
        Until([action = std::move(action)] {
            action();
            return true;
        });
    }
    void Wait(uint32_t ms) {
        auto until = std::make_shared<uint32_t>(0);
        Until([until, ms] {
            const uint32_t now = plat::CurrentClock().NowMs();
            if (*until == 0) *until = now + ms;
            return plat::TimeReached(now, *until);
        });
    }
    // Down on one frame, up on the next.
    void Key(int vk) {
        Do([this, vk] { platform_.PressKey(*Window(), vk, true); });
        Do([this, vk] { platform_.PressKey(*Window(), vk, false); });
    }
    // Enter on each page that waits, and the first item of each choice, until the page
    // with that text waits.
    void ReadTo(const std::string& text) {
        auto down = std::make_shared<bool>(false);
        Until([this, text, down] {
            if (*down) {
                platform_.PressKey(*Window(), plat::vk::kReturn, false);
                *down = false;
                return false;
            }
            if (ChoiceShown()) director_->ChoiceWindow()->Items().front().button->SetOn(true);
            if (!Waiting()) return false;
            if (Shown() == text) return true;
            platform_.PressKey(*Window(), plat::vk::kReturn, true);
            *down = true;
            return false;
        });
    }
    // A click on the middle of a choice's item: down on one frame, up on the next.
    void ClickItem(size_t index) {
        Until([this] { return ChoiceShown(); });
        auto at = std::make_shared<plat::Point>();
        Do([this, index, at] {
            GearSprite* button = director_->ChoiceWindow()->Items()[index].button.Get();
            const GearSpriteState* s = button->GetState();
            const float* window = director_->ChoiceWindow()->GetPosition();
            *at = {static_cast<int>(window[0] + s->position[0] - s->origin[0] + s->size[0] / 2),
                   static_cast<int>(window[1] + s->position[1] - s->origin[1] + s->size[1] / 2)};
            PointerTo(at->x, at->y);
            Window()->Post(plat::Message{plat::Msg::ButtonDown, plat::ButtonArgs{0, *at}});
        });
        Do([this, at] { Window()->Post(plat::Message{plat::Msg::ButtonUp, plat::ButtonArgs{0, *at}}); });
        Until([this] { return !director_->ChoiceWindow()->HasParent(); });
    }

    // A quick save of the waiting page, and its quick load, until the page waits again and
    // its fades and moves end.
    void SaveAndLoadAgain(const std::string& page) {
        Key(plat::vk::kF1);
        Wait(500);
        Key(plat::vk::kReturn);
        Wait(2000);
        Key(plat::vk::kF1 + 4);
        Wait(500);
        Until([this, page] { return Waiting() && Shown() == page; });
        Wait(3000);
    }

    // An item of the menu bar as the window shows it, by its captions (UTF-8, "\\" between
    // levels; the last one may be the start of the caption); null while no bar shows.
    const plat::ui::MenuItem* BarItem(const std::string& path) {
        if (!Window()->overlay.menu) return nullptr;
        const plat::ui::Menu* items = &*Window()->overlay.menu;
        const plat::ui::MenuItem* found = nullptr;
        for (size_t from = 0; from <= path.size();) {
            const size_t end = std::min(path.find('\\', from), path.size());
            const std::string caption = Sjis(path.substr(from, end - from));
            found = nullptr;
            for (const auto& item : *items)
                if (item.captionSjis == caption || (end == path.size() && item.captionSjis.rfind(caption, 0) == 0))
                    found = &item;
            if (!found) return nullptr;
            items = &found->items;
            from = end + 1;
        }
        return found;
    }
    // The pointer rests at the top edge until the bar shows the item, and chooses it.
    void ChooseOnBar(const std::string& path) {
        Do([this] { PointerTo(400, 1); });
        Until([this, path] {
            const plat::ui::MenuItem* item = BarItem(path);
            return item && !item->grayed;
        });
        Do([this, path] { Window()->overlay.Choose(BarItem(path)->id); });
    }
    // The tick of a bar item as the bar shows it; the pointer goes back to the page after.
    void ReadTick(const std::string& path, int* into) {
        Do([this] { PointerTo(400, 1); });
        Until([this, path] { return BarItem(path) != nullptr; });
        Do([this, path, into] { *into = BarItem(path)->checked; });
        Do([this] { PointerTo(400, 300); });
        Until([] { return !GetGameMenubar()->IsShown(); });
    }
    AvgCommonMsgBox* Box() { return FindWindow<AvgCommonMsgBox>(app_->GetRootJob()); }
    // For three seconds after a question or box has gone: what followed it (a system menu
    // opened, the text window hidden), what is left pending and the page shown, noted as
    // "what: ... | page"; a hidden window is shown again after.
    void NoteWhatFollows(const char* what, std::vector<std::string>* after) {
        auto seen = std::make_shared<std::string>();
        auto until = std::make_shared<uint32_t>(0);
        Until([this, seen, until] {
            const uint32_t now = plat::CurrentClock().NowMs();
            if (*until == 0) *until = now + 3000;
            if (AvgCommonMenu* menu = FindWindow<AvgCommonMenu>(app_->GetRootJob()); menu && !menu->IsEffectRunning()) {
                *seen += "system menu; ";
                menu->Decide(99);
            }
            if (System("avg/window_hide/state") == 1 && seen->find("hidden") == std::string::npos) *seen += "hidden; ";
            return plat::TimeReached(now, *until);
        });
        Do([this, seen, after, what] {
            const char* pending = Player()->GetPendingRequest();
            after->push_back(std::string(what) + ": " + *seen + (pending ? pending : "") + " | " + Shown());
            // A window hidden waits for a key to show again.
            if (System("avg/window_hide/state") == 1) {
                platform_.PressKey(*Window(), 'A', true);
                platform_.PressKey(*Window(), 'A', false);
            }
        });
        Until([this] { return System("avg/window_hide/state") == 0; });
    }
    AvgCommonYesNo* Question() { return FindWindow<AvgCommonYesNo>(app_->GetRootJob()); }
    // The bar's question or the game's message box, whichever stands.
    GearScWindow* Standing() {
        if (AvgCommonYesNo* question = Question()) return question;
        return Box();
    }
    // A click of button (0 left, 1 right) at the point: down on one frame, up on the next.
    void Click(std::function<plat::Point()> where, int button) {
        auto at = std::make_shared<plat::Point>();
        Do([this, where, at, button] {
            *at = where();
            PointerTo(at->x, at->y);
            Window()->Post(plat::Message{plat::Msg::ButtonDown, plat::ButtonArgs{button, *at}});
        });
        Do([this, at, button] { Window()->Post(plat::Message{plat::Msg::ButtonUp, plat::ButtonArgs{button, *at}}); });
    }

    // No standing picture is mid-blink. A picture built again (by a load) draws its blink
    // schedule afresh from the engine's random numbers, which other work draws from too (a
    // sealed file's header), so a screen compared with an earlier one is taken while every
    // face shows its open patch.
    bool EyesOpen() {
        bool open = true;
        EachJob([&open](GearJob* job) {
            auto* stand = dynamic_cast<GearStxSprite*>(job);
            if (!stand || !stand->GetFaceSprite()) return;
            ref_ptr<IGBg> shown;
            const auto& faces = stand->GetSet().faces;
            if (FAILED(stand->GetFaceSprite()->GetBg(reinterpret_cast<IGBg**>(shown.Receive()), nullptr)) ||
                faces.empty() || shown.Get() != faces.front().picture.Peek())
                open = false;
        });
        return open;
    }
    // Every job under the root, parents first.
    void EachJob(const std::function<void(GearJob*)>& visit) {
        std::function<void(GearJob*)> walk = [&](GearJob* job) {
            visit(job);
            GearJobEnum* e = job->EnumBegin();
            while (GearJob* child = job->EnumNext(e)) walk(child);
            job->EnumEnd(e);
        };
        walk(app_->GetRootJob());
    }
    // The stage above the message window, as the screen shows it.
    std::vector<uint32_t> Stage() {
        std::vector<uint32_t> screen = Screen();
        if (screen.size() != 800 * 600) return {};
        screen.resize(800 * 420);
        return screen;
    }
    // The whole picture as the screen shows it.
    std::vector<uint32_t> Screen() {
        auto* display = dynamic_cast<GearDisplayDx9*>(app_->GetDisplay());
        auto* presenter = display && display->Presenter()
                              ? static_cast<plat::HeadlessPresenter*>(display->Presenter()->Device())
                              : nullptr;
        return presenter ? presenter->frame : std::vector<uint32_t>();
    }
    // What is heard: the music and its level, each sound effect's phase and level.
    std::string Heard() {
        std::string heard;
        if (IGMusicMng* music = app_->GetMusicMng())
            heard += "music " + std::to_string(music->IsPlaying()) + " at " + std::to_string(music->GetTrackVolume());
        EachJob([&heard](GearJob* job) {
            if (auto* se = dynamic_cast<Effect_Se*>(job))
                heard += "; effect phase " + std::to_string(se->Phase()) + " at " + std::to_string(se->Level());
        });
        return heard;
    }
    // The game's local variables but the line the last load restored.
    std::string Locals() {
        ref_ptr<GearMemStream> out(new GearMemStream());
        Player()->GetLocalNode()->Dump(out.Get(), 1);
        std::string text(out->GetSize(), '\0');
        out->Seek(0);
        out->Read(text.data(), out->GetSize());
        const size_t line = text.find("lastload_lineno");
        if (line != std::string::npos) text.erase(line, text.find('\n', line) - line);
        return text;
    }

    ref_ptr<AvgDirector> director_;  // of the run going on
    ref_ptr<Hands> hands_{new Hands(platform_)};
};

// A request that ends the run, confirmed from the bar while the about box waits, ends it:
// the interrupted-game save was written and the title promised, or a load was asked for,
// yet the game went on under the box and after it.
TEST_F(StoryMoves, AReturnOrLoadConfirmedFromTheBarOverTheAboutBoxEndsTheRun) {
    titleAnswers_ = {AVG_TITLE_NEWGAME, AVG_TITLE_NEWGAME};
    const struct {
        const char* item;
        const char* question;
    } cases[] = {
        {kAbortItem, "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？"},
        {kQuickLoadFirst, "クイックセーブデータ 1番をロードします。よろしいですか？"},
    };
    std::vector<std::string> after;
    for (const auto& c : cases) {
        ReadTo(kPrologue[1]);
        if (c.item == kQuickLoadFirst) {
            Key(plat::vk::kF1);
            ReadTo(kPrologue[3]);
        }
        ChooseOnBar(kAboutItem);
        Until([this] { return Box() != nullptr; });
        ChooseOnBar(c.item);
        Until([this, c] { return Boxes().back() == c.question; });
        // The box goes with the game it stood over, without waiting for a click.
        Until([this] { return Box() == nullptr; });
        Do([this] { PointerTo(400, 300); });
        Wait(5000);
        Do([this, &after] { after.push_back(std::to_string(titleGiven_.size()) + " " + Shown()); });
        if (c.item == kQuickLoadFirst) Do([this] { Player()->PostRequest("return", nullptr); });
    }
    Play();
    // The title after the return, and the next game it started; the saved page after the load.
    EXPECT_EQ(after, (std::vector<std::string>{"2 " + kPrologue[0], "2 " + kPrologue[1]}));
    EXPECT_EQ(titleGiven_.size(), 3u);
}

// The bar's questions and the about box stand over the waiting page, whose keys go on
// posting requests: Escape and the right button, which answer no or close the box, opened
// the system menu once it had gone, and a key pressed at it (Space, the window hide) acted
// after it.
TEST_F(StoryMoves, AKeyPressedAtABarQuestionOrTheAboutBoxDoesNothingAfterIt) {
    titleAnswers_ = {AVG_TITLE_NEWGAME, AVG_TITLE_NEWGAME};
    auto noButton = [this] {
        AvgCommonYesNo* q = Question();
        const float* at = q->GetPosition();
        const float* button = q->NoButton()->GetPosition();
        const int* size = q->NoButton()->GetSize();
        return plat::Point{static_cast<int>(at[0] + button[0]) + size[0] / 2,
                           static_cast<int>(at[1] + button[1]) + size[1] / 2};
    };
    const struct {
        const char* what;
        const char* item;
        std::function<void()> answer;
    } cases[] = {
        {"Escape", kAbortItem, [this] { Key(plat::vk::kEscape); }},
        {"right button", kAbortItem, [this] { Click([] { return plat::Point{400, 300}; }, 1); }},
        {"Enter on no", kAbortItem, [this] { Key(plat::vk::kReturn); }},
        {"click on no", kAbortItem, [this, noButton] { Click(noButton, 0); }},
        {"Space, then a click on no", kAbortItem, [this, noButton] {
             Key(plat::vk::kSpace);
             Click(noButton, 0);
         }},
        {"new game, Escape", kNewGameItem, [this] { Key(plat::vk::kEscape); }},
        {"about box, Escape", kAboutItem, [this] { Key(plat::vk::kEscape); }},
        {"about box, right button", kAboutItem, [this] { Click([] { return plat::Point{400, 300}; }, 1); }},
        {"about box, Space", kAboutItem, [this] { Key(plat::vk::kSpace); }},
        {"about box, Enter", kAboutItem, [this] { Key(plat::vk::kReturn); }},
    };
    std::vector<std::string> after;
    std::deque<std::string> labels;  // the steps read them as they run
    // Each on the page read for the first time, and again once read before: a page that may
    // be skipped ended as if skipped when the request a key posted at the question was
    // dropped after it.
    for (const char* reading : {"first reading", "read before"}) {
        ReadTo(kPrologue[1]);
        // The questions wait for the keys.
        Do([this] { windows_->Detach(); });
        for (const auto& c : cases) {
            ChooseOnBar(c.item);
            Do([this] { PointerTo(400, 300); });
            Until([this] { return Standing() && !Standing()->IsEffectRunning(); });
            c.answer();
            Until([this] { return Standing() == nullptr; });
            labels.push_back(std::string(c.what) + ", " + reading);
            NoteWhatFollows(labels.back().c_str(), &after);
        }
        Do([this] { Player()->PostRequest("return", nullptr); });
    }
    Play();
    std::vector<std::string> expected;
    for (const char* reading : {"first reading", "read before"})
        for (const auto& c : cases) expected.push_back(std::string(c.what) + ", " + reading + ":  | " + kPrologue[1]);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(titleGiven_.size(), 3u) << "each game ran on until its return";
}

// A choice made on the bar while its question stands is dropped, also when the about box,
// which lets requests run as it waits, stood over the question after it: the backlog
// opened under the question and the box, and auto play started there.
TEST_F(StoryMoves, ABarChoiceMadeAtItsQuestionStaysDroppedUnderTheAboutBox) {
    titleAnswers_ = {AVG_TITLE_NEWGAME};
    const struct {
        const char* what;
        const char* item;
    } cases[] = {
        {"auto play", kAutoItem},
        {"backlog", "ゲーム(&G)\\テキストログ表示(&L)"},
    };
    std::vector<std::string> under, after;
    ReadTo(kPrologue[1]);
    // The questions wait for the keys.
    Do([this] { windows_->Detach(); });
    for (const auto& c : cases) {
        ChooseOnBar(kAbortItem);
        Do([this] { PointerTo(400, 300); });
        Until([this] { return Question() && !Question()->IsEffectRunning(); });
        ChooseOnBar(c.item);
        ChooseOnBar(kAboutItem);
        Do([this] { PointerTo(400, 300); });
        Until([this] { return Box() && !Box()->IsEffectRunning(); });
        Wait(1000);
        Do([this, c, &under] {
            IGCDBNode* local = Player()->GetLocalNode();
            const int32_t backlog = ScLongOf(local, "/system/history/active");
            under.push_back(std::string(c.what) + ": backlog " + std::to_string(backlog) + ", auto play " +
                            std::to_string(System("avg/auto_play/state")));
            // An open backlog holds the box: it closes as the bar's item closes it.
            if (backlog == 1) local->CreateLong("system/history/input/stop")->SetValue(1);
            if (System("avg/auto_play/state") == 1) Player()->PostRequest("autoplay", nullptr);
        });
        Until([this] { return ScLongOf(Player()->GetLocalNode(), "/system/history/active") == 0; });
        Key(plat::vk::kReturn);
        Until([this] { return Box() == nullptr && Question() && !Question()->IsEffectRunning(); });
        Key(plat::vk::kEscape);
        Until([this] { return Standing() == nullptr; });
        NoteWhatFollows(c.what, &after);
    }
    Do([this] { Player()->PostRequest("return", nullptr); });
    Play();
    std::vector<std::string> expectedUnder, expectedAfter;
    for (const auto& c : cases) {
        expectedUnder.push_back(std::string(c.what) + ": backlog 0, auto play 0");
        expectedAfter.push_back(std::string(c.what) + ":  | " + kPrologue[1]);
    }
    EXPECT_EQ(under, expectedUnder);
    EXPECT_EQ(after, expectedAfter);
}

// Auto play goes on through a choice, its marks with it; the backlog and a load end it,
// and every mark says so.
TEST_F(StoryMoves, AutoPlayAndItsMarksThroughAChoiceAndALoad) {
    titleAnswers_ = {AVG_TITLE_NEWGAME};
    struct Marks {
        int state, tick, toolbar, button;
        bool operator==(const Marks&) const = default;
    };
    std::vector<Marks> seen;
    auto note = [&] {
        auto marks = std::make_shared<Marks>();
        ReadTick(kAutoItem, &marks->tick);
        Wait(400);  // the toolbar's slide
        Do([this, &seen, marks] {
            marks->state = System("avg/auto_play/state");
            marks->toolbar = MessageWindow()->AutoPlayToolbar()->GetState() == AVG_TextwinToolbar::kShown;
            marks->button = MessageWindow()->Button(1)->IsEnabled();
            seen.push_back(*marks);
        });
    };
    ReadTo(kPrologue[1]);
    Key(plat::vk::kF1);
    Key('P');
    note();
    ClickItem(0);
    note();
    // The backlog ends it.
    Do([this] { Player()->PostRequest("history", nullptr); });
    Until([this] { return ScLongOf(Player()->GetLocalNode(), "/system/history/active") == 1; });
    Wait(1000);
    Key(plat::vk::kEscape);
    Until([this] { return ScLongOf(Player()->GetLocalNode(), "/system/history/active") == 0; });
    note();
    Key('P');
    note();
    Key(plat::vk::kF1 + 4);
    Until([this] { return Waiting() && Shown() == kPrologue[1]; });
    note();
    Do([this] { Player()->PostRequest("return", nullptr); });
    Play();
    const std::vector<Marks> expected = {{1, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 1, 1, 0}, {0, 0, 0, 1}};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].state, expected[i].state) << i;
        EXPECT_EQ(seen[i].tick, expected[i].tick) << i;
        EXPECT_EQ(seen[i].toolbar, expected[i].toolbar) << i;
        EXPECT_EQ(seen[i].button, expected[i].button) << i;
    }
}

// A quick load brings each kind of place back as it was saved: the stage (background,
// zoom, overlap, standing pictures, event picture), the music and its level, the looping
// effect and its level, the game's variables.
TEST_F(StoryMoves, AQuickLoadBringsBackEachKindOfPlace) {
    titleAnswers_ = {AVG_TITLE_NEWGAME};
    struct Place {
        explicit Place(std::string text) : page(std::move(text)) {}
        std::string page;
        std::vector<uint32_t> stage[2];
        std::string heard[2], locals[2];
    };
    std::deque<Place> places;  // steps hold on to them
    for (const std::string& page : {kPrologue[2], kHill[4], kLampToDawn[3], kLampToDawn[12]}) places.emplace_back(page);
    for (Place& place : places) {
        ReadTo(place.page);
        Wait(3000);  // fades and moves end
        Until([this] { return EyesOpen(); });
        Do([this, &place] {
            place.stage[0] = Stage();
            place.heard[0] = Heard();
            place.locals[0] = Locals();
        });
        SaveAndLoadAgain(place.page);
        Until([this] { return EyesOpen(); });
        Do([this, &place] {
            place.stage[1] = Stage();
            place.heard[1] = Heard();
            place.locals[1] = Locals();
        });
    }
    Do([this] { Player()->PostRequest("return", nullptr); });
    Play();
    for (const Place& place : places) {
        ASSERT_FALSE(place.stage[0].empty()) << place.page;
        size_t differing = 0;
        for (size_t i = 0; i < place.stage[0].size() && i < place.stage[1].size(); ++i)
            differing += place.stage[0][i] != place.stage[1][i];
        EXPECT_EQ(differing, 0u) << place.page;
        EXPECT_EQ(place.heard[1], place.heard[0]) << place.page;
        EXPECT_EQ(place.locals[1], place.locals[0]) << place.page;
    }
}

// A game saved while a choice stands comes back as it stood: the scene, the message window
// with its frame and buttons, the last speaker's name plate and the choice's items, the
// same on the screen, whichever way it comes back: a quick load, a load chosen on the
// save/load screen, the interrupted game continued from the title.
TEST_F(StoryMoves, AGameSavedAtAChoiceComesBackWithItsWindowAndNamePlate) {
    titleAnswers_ = {AVG_TITLE_NEWGAME, AVG_TITLE_CONTINUE};
    struct Look {
        bool window = false, frame = false, plate = false, buttons = false;
        size_t items = 0;
        std::vector<uint32_t> screen;
    };
    std::vector<std::pair<std::string, Look>> looks;
    // Once the choice stands again and its fades, the plate's and the notices have ended.
    auto look = [&](const std::string& way) {
        Until([this] { return !ChoiceShown(); });
        Until([this] { return ChoiceShown(); });
        Wait(4000);
        Until([this] { return EyesOpen(); });
        Do([this, &looks, way] {
            AVG_TextWindow* w = MessageWindow();
            Look seen;
            seen.window = w->IsVisible() && w->HasParent();
            seen.frame = w->FrameSprite()->IsVisible();
            seen.plate = w->NamePlate()->IsOpen();
            seen.buttons = w->Button(0)->IsVisible() && w->Button(3)->IsVisible();
            seen.items = director_->ChoiceWindow()->Items().size();
            seen.screen = Screen();
            looks.emplace_back(way, std::move(seen));
        });
    };
    // The last page before the first choice goes on from the one that pauses.
    ReadTo(kPrologue[kPausePage] + kPrologue.back());
    Key(plat::vk::kReturn);
    look("before the save");

    Key(plat::vk::kF1);
    Wait(1000);
    Key(plat::vk::kF1 + 4);
    look("quick load");

    Do([this] {
        loadChoice_ = AvgSaveFolderPath("slot01.sav");
        ASSERT_EQ(Player()->SaveGame(loadChoice_.c_str(), nullptr), S_OK);
        Player()->PostRequest("load", nullptr);
    });
    look("load from the screen");

    ChooseOnBar(kAbortItem);
    Do([this] { PointerTo(400, 300); });
    look("interrupted game continued");

    Do([this] { Player()->PostRequest("return", nullptr); });
    Play();
    ASSERT_EQ(looks.size(), 4u);
    const Look& before = looks[0].second;
    EXPECT_TRUE(before.window && before.frame && before.plate && before.buttons);
    EXPECT_EQ(before.items, 2u);
    ASSERT_FALSE(before.screen.empty());
    for (size_t i = 1; i < looks.size(); ++i) {
        const auto& [way, after] = looks[i];
        EXPECT_EQ(after.window, before.window) << way;
        EXPECT_EQ(after.frame, before.frame) << way;
        EXPECT_EQ(after.plate, before.plate) << way;
        EXPECT_EQ(after.buttons, before.buttons) << way;
        EXPECT_EQ(after.items, before.items) << way;
        size_t differing = 0;
        for (size_t p = 0; p < before.screen.size() && p < after.screen.size(); ++p)
            differing += before.screen[p] != after.screen[p];
        EXPECT_EQ(differing, 0u) << way;
    }
}

// The text size or the window's opacity changed from the settings while a page types or
// waits shows the same page as a page shown afresh with them (a quick load of it): the
// text laid out in the new size, the frame and the name plate as opaque as asked, the
// waiting mark at the text's end.
TEST_F(StoryMoves, ATextSizeOrOpacityChangedOnAPageShowsItAsAPageShownAfresh) {
    titleAnswers_ = {AVG_TITLE_NEWGAME};
    struct Seen {
        std::string text;
        // The message window's place but its waiting mark (which turns) and its buttons
        // (a page loaded is a page read, which lights the skip).
        std::vector<uint32_t> screen;
        bool markAtEnd = false;
        int frameAlpha = -1, plateAlpha = -1;  // the plate's while it shows a name
    };
    const struct {
        const char* when;
        uint32_t after;  // ms after the page began; 0: once it waits
        size_t page;
        const char* key;
        int value;
    } cases[] = {{"waiting, named", 0, 1, "view/textwindow_alpha", 60},
                 {"waiting", 0, 2, "view/textsize_adj", 5},
                 {"typing, the name plate opening", 60, 3, "view/textwindow_alpha", 220},
                 {"typing, named", 150, 4, "view/textsize_adj", -5}};
    const int opacity[] = {60, 60, 220, 220};  // in force at each case
    std::deque<Seen> changed, fresh;
    auto note = [this](Seen& into) {
        AVG_TextWindow* w = MessageWindow();
        into.text = Shown();
        const int* end = w->PageText()->GetEndPos();
        const float* mark = w->WaitCursor()->GetPosition();
        into.markAtEnd = Waiting() && w->WaitCursor()->IsVisible() && mark[0] == end[0] && mark[1] == end[1];
        into.frameAlpha = w->FrameSprite()->GetAlpha();
        if (w->NameText()->Runs().size() > 0) into.plateAlpha = w->NamePlate()->Frame()->GetAlpha();
        const float* at = w->PageText()->GetPosition();
        const float* button = w->Button(0)->GetPosition();
        const std::vector<uint32_t> screen = Screen();
        if (screen.size() != 800 * 600) return;
        const int markX = static_cast<int>(at[0] + mark[0]), markY = static_cast<int>(at[1] + mark[1]);
        for (int y = 390; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if ((x < markX - 4 || x >= markX + 32 || y < markY - 4 || y >= markY + 40) &&
                    (y < button[1] - 2 || y >= button[1] + 30))
                    into.screen.push_back(screen[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)]);
    };
    for (const auto& c : cases) {
        Seen& mine = changed.emplace_back();
        Seen& theirs = fresh.emplace_back();
        const std::string& page = kPrologue[c.page];
        if (c.after == 0) {
            ReadTo(page);
        } else {
            ReadTo(kPrologue[c.page - 1]);
            Key(plat::vk::kReturn);
            Until([this, page] { return Shown() == page && !Waiting(); });
            Wait(c.after);
        }
        // As the sheet's slider does the moment it moves.
        Do([this, c] {
            Player()->GetUserConfig()->CreateLong(c.key)->SetValue(c.value);
            Player()->GetDirector()->UpdateSetting();
        });
        Until([this] { return Waiting(); });
        Wait(3000);
        Do([note, &mine] { note(mine); });
        SaveAndLoadAgain(page);
        Do([note, &theirs] { note(theirs); });
    }
    Do([this] { Player()->PostRequest("return", nullptr); });
    Play();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].when);
        ASSERT_EQ(changed.size(), std::size(cases));
        EXPECT_EQ(changed[i].text, kPrologue[cases[i].page]);
        EXPECT_EQ(fresh[i].text, kPrologue[cases[i].page]);
        EXPECT_TRUE(changed[i].markAtEnd);
        EXPECT_TRUE(fresh[i].markAtEnd);
        EXPECT_EQ(changed[i].frameAlpha, opacity[i]);
        EXPECT_EQ(changed[i].plateAlpha, i == 1 ? -1 : opacity[i]);
        ASSERT_FALSE(changed[i].screen.empty());
        size_t differing = 0;
        for (size_t p = 0; p < changed[i].screen.size() && p < fresh[i].screen.size(); ++p)
            differing += changed[i].screen[p] != fresh[i].screen[p];
        EXPECT_EQ(differing, 0u);
    }
}

// The screen switched to full and back while a page's transition or a shake runs leaves
// the page's stage as the page shown afresh (a quick load of it) draws it.
TEST_F(StoryMoves, TheScreenSwitchedDuringATransitionLeavesTheStageWhole) {
    titleAnswers_ = {AVG_TITLE_NEWGAME};
    const struct {
        const char* before;
        const char* page;
        uint32_t after;
    } cases[] = {{kPrologue[2].c_str(), kPrologue[3].c_str(), 150},  // a character fades in
                 {kHill[5].c_str(), kHill[6].c_str(), 400}};          // the background shakes
    std::deque<std::vector<uint32_t>> changed, fresh;
    std::vector<bool> full;  // as the display said after each switch
    auto noteMode = [this, &full] {
        int width = 0, height = 0, bpp = 0;
        bool fullScreen = false;
        app_->GetDisplay()->GetScreenMode(&width, &height, &bpp, &fullScreen);
        full.push_back(fullScreen);
    };
    for (const auto& c : cases) {
        auto& mine = changed.emplace_back();
        auto& theirs = fresh.emplace_back();
        const std::string page = c.page;
        ReadTo(c.before);
        Key(plat::vk::kReturn);
        Wait(c.after);
        Do([this, noteMode] {
            app_->GetDisplay()->SetScreenMode(800, 600, 32, true);
            noteMode();
        });
        Wait(100);
        Do([this, noteMode] {
            app_->GetDisplay()->SetScreenMode(800, 600, 0, false);
            noteMode();
        });
        Until([this, page] { return Waiting() && Shown() == page; });
        Wait(3000);
        Until([this] { return EyesOpen(); });
        Do([this, &mine] { mine = Stage(); });
        SaveAndLoadAgain(page);
        Until([this] { return EyesOpen(); });
        Do([this, &theirs] { theirs = Stage(); });
    }
    Do([this] { Player()->PostRequest("return", nullptr); });
    Play();
    EXPECT_EQ(full, (std::vector<bool>{true, false, true, false}));
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_FALSE(changed[i].empty());
        size_t differing = 0;
        for (size_t p = 0; p < changed[i].size() && p < fresh[i].size(); ++p) differing += changed[i][p] != fresh[i][p];
        EXPECT_EQ(differing, 0u) << cases[i].after;
    }
}

}  // namespace
}  // namespace shelltest
