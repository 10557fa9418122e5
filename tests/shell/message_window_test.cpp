// The game's message window on the sample game's pictures, made by the game's director
// on the headless application: the speaker and viewpoint styles, the typing on the
// virtual clock, the name plate's fades, the toolbars' slide, the wait mark's turn, the
// frame buttons' requests and rules, the settings it follows, what a page waiting for a
// click sends to the screen, and the sample story's lines as the window breaks them in the
// real font.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "engine/display/display.h"
#include "engine/font/font_maker.h"
#include "game/shell/font_styles.h"
#include "game/shell/game_director.h"
#include "game/shell/title_commands.h"
#include "game_fixture.h"
#include "platform/headless/headless_platform.h"
#include "platform/glyph_source.h"
#include "tests/support/sample_story.h"

namespace shelltest {
namespace {

class MessageWindow : public GameTest {
protected:
    // Each step needs the one before it: the application is set up on the sample game, registered,
    // its game started, then a director is started and begun for the player, and only then does
    // the director hand out its message window. An ASSERT failure here ends the test, but TearDown
    // still runs.
    void SetUp() override {
        GameTest::SetUp();
        UseSampleGame(true);
        ASSERT_EQ(app_->Init(), S_OK);
        // Set only after Init succeeds, so TearDown shuts the application down only when it was
        // set up.
        started_ = true;
        GearRegisterApp(app_.Get());
        ASSERT_EQ(app_->InitGame(), S_OK);
        run_ = std::make_unique<AvgGameRunDirector>();
        ASSERT_EQ(run_->Start(), S_OK);
        ASSERT_EQ(run_->Director()->Begin(Player()), S_OK);
        window_ = run_->Get()->MessageWindow();
        ASSERT_NE(window_, nullptr);
        window_->SetVisible(true);  // as the first page with text shows it
    }
    // Any message box still shown fails the test, and the text of the first one goes into the
    // message. gtest builds that message only on failure, so front() is never called on an empty
    // list. The director is ended and stopped before the application shuts down.
    void TearDown() override {
        EXPECT_TRUE(boxes_.sink().shown.empty()) << Utf8(boxes_.sink().shown.front().text.c_str());
        if (run_) {
            run_->Director()->End();
            run_->Stop();
            run_.reset();
        }
        if (started_) app_->Shutdown();
        GameTest::TearDown();
    }
    // Each FrameStep runs one frame on the virtual clock. Tests that need a duration measure it
    // with a GearTimeCounter rather than assume how long a frame is.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) app_->FrameStep();
    }
    IGCDBNode* System() { return Player()->GetSystemConfig(); }
    // Writes both viewpoint keys into the system config. The window picks them up on the next
    // SetName (for styles) or the next frame (for the frame cell).
    void Viewpoint(int frameType, int person) {
        System()->CreateLong("avg/viewpoint/frametype")->SetValue(frameType);
        System()->CreateLong("avg/viewpoint/person")->SetValue(person);
    }
    // Counts the runs that draw a base character, skipping line breaks and ruby runs. For example,
    // a name of two kanji with no ruby gives 2.
    static size_t Characters(GearTextSprite* text) {
        size_t n = 0;
        for (const auto& run : text->Runs())
            if (!(run.flags & (GEAR_TEXT_RUN_NEWLINE | GEAR_TEXT_RUN_RUBY))) ++n;
        return n;
    }

    bool started_ = false;
    std::unique_ptr<AvgGameRunDirector> run_;
    // Owned by the director. It is only borrowed here, and is read again after a restart.
    AVG_TextWindow* window_ = nullptr;
};

// The three styles one row of the message styles names.
struct Styles {
    const GUID* page;
    const GUID* name;
    const GUID* ruby;
};

// Column 0 of a style row is the page's main style, column 1 the name's main style and column 2
// the ruby style that both texts use as their second style.
TEST_F(MessageWindow, TheTrueNameChoosesTheSpeakersStylesAndTheDisplayNameIsDrawn) {
    const auto& rows = GUID_AvgTextStyles;
    const struct {
        const char* name;      // UTF-8
        const char* trueName;  // UTF-8, or raw Shift-JIS bytes where noted
        Styles styles;
        // Drawn characters of the name. Zero also means the plate must end up closed.
        size_t nameChars;
    } cases[] = {
        {"", "", {&rows[0][0], &rows[0][1], &rows[0][2]}, 0},
        {"わたし", "主人公", {&rows[1][0], &rows[1][1], &rows[1][2]}, 3},
        {"少女", "Kessa", {&rows[2][0], &rows[2][1], &rows[2][2]}, 2},
        {"？？？", "Moiri", {&rows[3][0], &rows[3][1], &rows[3][2]}, 3},
        {"声", "番人＠遠く", {&rows[4][0], &rows[4][1], &rows[4][2]}, 1},
        // Without a true name the display name chooses.
        {"Moiri", "", {&rows[3][0], &rows[3][1], &rows[3][2]}, 5},
        // Whole texts, case counts: any other speaker keeps narration's looks with a ruby of its own.
        {"船長", "kessa", {&rows[0][0], &rows[0][1], &GUID_AvgOtherSpeakerRuby}, 2},
        {"船長", "主人公さん", {&rows[0][0], &rows[0][1], &GUID_AvgOtherSpeakerRuby}, 2},
        // No name shown, the true name still styles the text.
        {"", "Kessa", {&rows[2][0], &rows[2][1], &rows[2][2]}, 0},
    };
    for (const auto& c : cases) {
        // The window takes Shift-JIS, so the UTF-8 names in the table are converted first.
        window_->SetName(Sjis(c.name).c_str(), Sjis(c.trueName).c_str());
        const GearTextAttrib& page = window_->PageText()->CurrentAttrib();
        const GearTextAttrib& name = window_->NameText()->CurrentAttrib();
        EXPECT_TRUE(page.front.mainStyle == *c.styles.page) << c.trueName;
        EXPECT_TRUE(page.front.secondStyle == *c.styles.ruby) << c.trueName;
        EXPECT_TRUE(name.front.mainStyle == *c.styles.name) << c.trueName;
        EXPECT_TRUE(name.front.secondStyle == *c.styles.ruby) << c.trueName;
        EXPECT_EQ(Characters(window_->NameText()), c.nameChars) << c.name;
        // The loop waits past 450 ms, longer than the plate's 400 ms fade-in and 100 ms fade-out,
        // so IsOpen shows where the plate settled rather than a fade in progress.
        GearTimeCounter fades;
        fades.Set(0, 0);
        while (fades.GetTime() <= 450) Frames(1);
        EXPECT_EQ(window_->NamePlate()->IsOpen(), c.nameChars != 0) << c.name;
    }
}

TEST_F(MessageWindow, TheAtMarkIsFoundOnlyAsAWholeCharacter) {
    // "＝" ends in 0x81 and "里" starts with 0x97: together they hold the mark's two bytes.
    const std::string straddling = "\x81\x81\x97\xA0";
    // Without a whole at mark, these bytes are just an unknown true name, which gets the
    // other-speaker ruby.
    window_->SetName("x", straddling.c_str());
    EXPECT_TRUE(window_->PageText()->CurrentAttrib().front.secondStyle == GUID_AvgOtherSpeakerRuby);
    // Once a real at mark is appended, the name styles by row 4, as the name with a mark in the
    // first test does.
    window_->SetName("x", (straddling + Sjis("＠")).c_str());
    EXPECT_TRUE(window_->PageText()->CurrentAttrib().front.mainStyle == GUID_AvgTextStyles[4][0]);
}

// In frame type 1, an empty display name lets the viewpoint's person choose the looks even though
// the true name would otherwise pick row 1. Persons 0 to 2 map to speaker rows 0, 2 and 3, persons
// 3 and 4 map to the viewpoint rows, and out-of-range values such as 5 or -1 fall back to
// narration's row 0.
TEST_F(MessageWindow, TheSecondFrameStylesUnnamedTextByTheViewpointsPerson) {
    const auto& rows = GUID_AvgTextStyles;
    const auto& more = GUID_AvgViewpointStyles;
    const struct {
        int person;
        const GUID* main;
        const GUID* ruby;
    } cases[] = {
        {0, &rows[0][0], &rows[0][2]}, {1, &rows[2][0], &rows[2][2]}, {2, &rows[3][0], &rows[3][2]},
        {3, &more[0][0], &more[0][1]}, {4, &more[1][0], &more[1][1]}, {5, &rows[0][0], &rows[0][2]},
        {-1, &rows[0][0], &rows[0][2]},
    };
    for (const auto& c : cases) {
        Viewpoint(1, c.person);
        window_->SetName("", Sjis("主人公").c_str());
        // The page and the name text must carry the same attributes.
        for (GearTextSprite* text : {window_->PageText(), window_->NameText()}) {
            EXPECT_TRUE(text->CurrentAttrib().front.mainStyle == *c.main) << c.person;
            EXPECT_TRUE(text->CurrentAttrib().front.secondStyle == *c.ruby) << c.person;
        }
    }
    // A shown name goes by the speaker table whatever the frame.
    Viewpoint(1, 2);
    window_->SetName("x", "Kessa");
    EXPECT_TRUE(window_->PageText()->CurrentAttrib().front.mainStyle == rows[2][0]);
}

// Written frame types outside 0 and 1 are read at those ends: 7 gives 1 and -3 gives 0. The frame
// sprite's source rect then moves right by one cell width per type.
TEST_F(MessageWindow, TheFrameFollowsTheViewpointsFrameType) {
    window_->SetName("", "");
    RECT cell0{}, cell{};
    window_->FrameSprite()->GetSourceRect(&cell0);
    for (const auto& [written, type] : std::vector<std::pair<int, int>>{{1, 1}, {7, 1}, {0, 0}, {-3, 0}}) {
        Viewpoint(written, 0);
        Frames(1);
        EXPECT_EQ(window_->FrameType(), type) << written;
        window_->FrameSprite()->GetSourceRect(&cell);
        // For example, with a first cell from 0 to w, type 1 must start at w.
        EXPECT_EQ(cell.left, cell0.left + type * (cell0.right - cell0.left)) << written;
    }
}

TEST_F(MessageWindow, TextIsTypedAtFiftyMsPerCellAndEachCharacterFadesInOver250Ms) {
    window_->SetName(Sjis("少女").c_str(), "Kessa");
    window_->SetText(Sjis("灯台の鐘").c_str());
    window_->StartEffect("text_effect");
    GearTimeCounter since;
    since.Set(0, 0);
    Frames(1);
    EXPECT_TRUE(window_->NameText()->IsTypingDone()) << "the name is shown at once";
    const auto& runs = window_->PageText()->Runs();
    ASSERT_EQ(runs.size(), 4u);
    // The first run's delay is the base. Each later run starts advance × 50 / 20 ms after the one
    // before, so a run advancing 20 pixels adds 50 ms and one advancing 10 adds 25 ms.
    uint32_t expected = runs[0].delay;
    for (const auto& run : runs) {
        EXPECT_EQ(run.delay, expected);
        EXPECT_EQ(run.fadeTime, 250);
        expected += uint32_t(run.metrics.advance * 50 / 20);
    }
    // The time the last character is fully in: its start, measured from the first run, plus its
    // 250 ms fade.
    const int typed = int(runs.back().delay - runs.front().delay) + 250;
    EXPECT_GT(typed, 250);
    // The effect runs until the last character has faded in, and not a frame longer
    // than the window needs to see it.
    int ended = -1;
    // The typed + 500 bound stops the loop if the effect never ends.
    while (since.GetTime() < typed + 500 && ended < 0) {
        Frames(1);
        if (!window_->IsEffectRunning()) ended = since.GetTime();
        if (since.GetTime() < typed) {
            EXPECT_TRUE(window_->IsEffectRunning()) << since.GetTime();
        }
    }
    ASSERT_GE(ended, 0);
    EXPECT_GE(ended, typed);
    // Up to 60 ms of slack lets the end land a few frames after the last fade finishes.
    EXPECT_LT(ended, typed + 60);
    EXPECT_TRUE(window_->PageText()->IsTypingDone());
}

TEST_F(MessageWindow, EffectDoneShowsTheWholePageOnTheNextFrame) {
    window_->SetName("", "");
    window_->SetText(Sjis("夜が明けると、舟は自分で港へ帰ってきた。").c_str());
    window_->StartEffect("text_effect");
    Frames(3);
    ASSERT_TRUE(window_->IsEffectRunning());
    ASSERT_FALSE(window_->PageText()->IsTypingDone());
    // SetEffectDone only asks for the end. The next frame shows the whole page and stops the
    // effect, which is why the checks follow Frames(1).
    window_->SetEffectDone();
    Frames(1);
    EXPECT_FALSE(window_->IsEffectRunning());
    EXPECT_TRUE(window_->PageText()->IsTypingDone());
}

// Each case drives the plate by elapsed milliseconds. Opening scales the frame to the set alpha
// and the text to 255 over 400 ms; for example, at 100 ms the frame is 200 × 100 / 400 = 50 and
// the text is 255 / 4 = 63, truncated. Closing runs down over 100 ms, so at 50 ms the values are
// 100 and 127, and after that both are hidden. With a frame alpha of 0 only the text fades: 127 at
// 200 ms open, 204 at 20 ms into a close.
TEST_F(MessageWindow, ThePlateFadesInOver400MsAndOutOver100Ms) {
    AVG_NameWindow* plate = window_->NamePlate();
    GearTextSprite* name = window_->NameText();
    const struct {
        int frameAlpha;
        const char* effect;
        int t;
        int frame;  // frame sprite alpha, -1 hidden
        int text;   // name text alpha, -1 hidden
        bool open;
        bool running;
    } cases[] = {
        {200, "open", 0, 0, 0, true, true},
        {200, "open", 100, 50, 63, true, true},
        {200, "open", 400, 200, 255, true, true},
        {200, "open", 401, 200, 255, true, false},
        {200, "close", 50, 100, 127, false, true},
        {200, "close", 101, -1, -1, false, false},
        {0, "open", 200, 0, 127, true, true},
        {0, "close", 20, 0, 204, false, true},
    };
    for (const auto& c : cases) {
        plate->SetAlpha(static_cast<uint8_t>(c.frameAlpha));
        // Clears any effect left by the previous case so each case starts from nothing.
        plate->ResetEffect();
        plate->StartEffect(c.effect);
        plate->OnEffectStep(c.t);
        const auto label = std::string(c.effect) + " at " + std::to_string(c.t);
        EXPECT_EQ(plate->Frame()->IsVisible() ? plate->Frame()->GetAlpha() : -1, c.frame) << label;
        EXPECT_EQ(name->IsVisible() ? name->GetAlpha() : -1, c.text) << label;
        EXPECT_EQ(plate->IsOpen(), c.open) << label;
        EXPECT_EQ(plate->IsEffectRunning(), c.running) << label;
    }
}

// Close on a plate that is already closed starts no effect. Steps at 0 and then 500 ms carry the
// open past its 400 ms, after which a second Open starts nothing.
TEST_F(MessageWindow, OpeningAnOpenPlateOrClosingAClosedOneDoesNothing) {
    AVG_NameWindow* plate = window_->NamePlate();
    plate->Close();
    EXPECT_FALSE(plate->IsEffectRunning());
    plate->Open();
    plate->OnEffectStep(0);
    plate->OnEffectStep(500);
    ASSERT_TRUE(plate->IsOpen());
    plate->Open();
    EXPECT_FALSE(plate->IsEffectRunning());
    // Open during a running close starts the open from its beginning.
    plate->Close();
    plate->OnEffectStep(50);
    plate->Open();
    EXPECT_STREQ(plate->GetEffectName(), "open");
}

// The bar's background width is how far the bar slides in from.
TEST_F(MessageWindow, TheAutoPlayToolbarSlidesInWhileAutoPlayRunsAndItsStopEndsIt) {
    AVG_TextwinToolbar* bar = window_->AutoPlayToolbar();
    ASSERT_EQ(bar->ButtonNames(), std::vector<std::string>{"stop"});
    const int width = bar->Background()->GetSize()[0];
    ASSERT_GT(width, 0);
    System()->CreateLong("avg/auto_play/state")->SetValue(1);
    Frames(1);
    ASSERT_EQ(bar->GetState(), AVG_TextwinToolbar::kShown);
    GearTimeCounter since;
    since.Set(0, 0);
    while (since.GetTime() < 200) {
        Frames(1);
        const float t = static_cast<float>(since.GetTime());
        // An eased slide: k = 1 - ((t - 160) / 160)², so at t = 0 the bar is a full width to the
        // right, and at t = 80 it has k = 0.75, sits 0.25 × width out and has alpha 127. From 160
        // ms on, it rests at 0 with alpha 255.
        const float k = t >= 160 ? 1.0f : 1.0f - ((t - 160) / 160) * ((t - 160) / 160);
        EXPECT_EQ(int(bar->Background()->GetPosition()[0]), int((1 - k) * width)) << t;
        EXPECT_EQ(bar->Background()->GetAlpha(), t >= 160 ? 255 : int(255 * t / 160)) << t;
        EXPECT_TRUE(bar->IsVisible());
    }
    // Pressing stop posts autoplay_end within two frames. The test then clears the state itself,
    // as the game would, to start the slide out.
    bar->Button(0)->SetOn(true);
    Frames(2);
    ASSERT_NE(Player()->GetPendingRequest(), nullptr);
    EXPECT_STREQ(Player()->GetPendingRequest(), "autoplay_end");
    System()->CreateLong("avg/auto_play/state")->SetValue(0);
    Frames(1);
    EXPECT_EQ(bar->GetState(), AVG_TextwinToolbar::kHidden);
    since.Set(0, 0);
    // The bar stays visible through at least 110 ms after hiding starts and is gone by 130 ms.
    while (since.GetTime() < 110) {
        EXPECT_TRUE(bar->IsVisible()) << since.GetTime();
        Frames(1);
    }
    while (since.GetTime() < 130) Frames(1);
    EXPECT_FALSE(bar->IsVisible()) << "gone after 120 ms";
}

TEST_F(MessageWindow, TheReplayToolbarQueuesPressesOldestFirstAndWritesTheBacklogsInputs) {
    AVG_TextwinToolbar* bar = window_->ReplayToolbar();
    ASSERT_EQ(bar->ButtonNames(), (std::vector<std::string>{"stop", "prev", "next", "play"}));
    // Two presses taken in one Step come out in button order, so stop comes before next even
    // though next was pressed first. An empty string means the queue is empty.
    bar->Show(false);
    bar->Button(2)->SetOn(true);
    bar->Button(0)->SetOn(true);
    bar->Step();
    EXPECT_EQ(bar->PopPressed(), "stop");
    EXPECT_EQ(bar->PopPressed(), "next");
    EXPECT_EQ(bar->PopPressed(), "");

    // The history nodes live in the player's local node. An active value of 1 brings the replay
    // bar up, and each enable value controls one button.
    IGCDBNode* local = Player()->GetLocalNode();
    local->CreateLong("/system/history/active")->SetValue(1);
    local->CreateLong("/system/history/enable/prev")->SetValue(1);
    local->CreateLong("/system/history/enable/voice")->SetValue(2);
    window_->SetText(Sjis("鐘の音は、温かいスープの湯気に溶けていった。").c_str());
    // Play is pressed with a typing page. The replay shows the page whole and records only the
    // play input; no stop input node is created.
    bar->Button(3)->SetOn(true);
    Frames(2);
    EXPECT_TRUE(window_->PageText()->IsTypingDone()) << "a replayed page is shown whole";
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(local->FindLong("/system/history/input/play")->GetValue(), 1);
    EXPECT_EQ(local->FindLong("/system/history/input/stop"), nullptr);
    // The next flag was never written, so next stays disabled. Voice is 2, so play stays disabled
    // too.
    EXPECT_TRUE(bar->Button(1)->IsEnabled());
    EXPECT_FALSE(bar->Button(2)->IsEnabled());
    EXPECT_FALSE(bar->Button(3)->IsEnabled()) << "only exactly 1 enables";
    // Each button follows its own flag alone.
    const struct {
        int prev, next, voice;
    } flags[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 1}};
    for (const auto& f : flags) {
        local->CreateLong("/system/history/enable/prev")->SetValue(f.prev);
        local->CreateLong("/system/history/enable/next")->SetValue(f.next);
        local->CreateLong("/system/history/enable/voice")->SetValue(f.voice);
        // Two frames let the bar read the new flags.
        Frames(2);
        EXPECT_EQ(bar->Button(1)->IsEnabled(), f.prev == 1) << f.prev << f.next << f.voice;
        EXPECT_EQ(bar->Button(2)->IsEnabled(), f.next == 1) << f.prev << f.next << f.voice;
        EXPECT_EQ(bar->Button(3)->IsEnabled(), f.voice == 1) << f.prev << f.next << f.voice;
    }
    // When history ends, the bar is hidden in the next frame with no slide.
    local->CreateLong("/system/history/active")->SetValue(0);
    Frames(1);
    EXPECT_FALSE(bar->IsVisible()) << "hidden at once";
}

TEST_F(MessageWindow, TheWaitMarkTurnsInHalfTurnsOf200To1400MsWithItsGlowAtMost100) {
    window_->ShowWaitCursor(true);
    EXPECT_TRUE(window_->IsWaitCursorShown());
    AvgWaitCursor* mark = window_->WaitCursor();
    int seen = 0, brightest = 0;
    for (int i = 0; i < 600; ++i) {
        Frames(1);
        // HalfTurnMs reads -1 in a frame where a half-turn has just ended. Any other value is the
        // current half-turn's length.
        if (mark->HalfTurnMs() != -1) {
            EXPECT_GE(mark->HalfTurnMs(), 200);
            EXPECT_LE(mark->HalfTurnMs(), 1400);
            ++seen;
        }
        EXPECT_LE(mark->Glow()->GetAlpha(), 100) << i;
        brightest = std::max<int>(brightest, mark->Glow()->GetAlpha());
    }
    EXPECT_GT(seen, 0);
    EXPECT_GE(brightest, 95) << "full glow at the middle of a half-turn";
    // Each half-turn shows the other face, on the mark and its glow alike.
    std::vector<RECT> faces;
    // Collects each change of face until there are four, with a cap on frames so the loop cannot
    // run forever. The face and the glow must share a source rect in every frame.
    for (int i = 0; i < 1200 && faces.size() < 4; ++i) {
        Frames(1);
        RECT face{}, glow{};
        mark->Face()->GetSourceRect(&face);
        mark->Glow()->GetSourceRect(&glow);
        ASSERT_TRUE(face == glow) << i;
        if (faces.empty() || !(faces.back() == face)) faces.push_back(face);
    }
    ASSERT_EQ(faces.size(), 4u);
    EXPECT_TRUE(faces[0] == faces[2] && faces[1] == faces[3]);
    // The strip's cells are 24 wide: the front face is its first, the back its third (the faint one).
    EXPECT_EQ((std::set<int>{int(faces[0].left), int(faces[1].left)}), (std::set<int>{0, 48}));
    // The mark sits where the text ends.
    window_->SetText("abc");
    Frames(2);
    // After two frames the mark's position must equal the text's end position from layout.
    const int* end = window_->PageText()->GetEndPos();
    EXPECT_EQ(int(mark->GetPosition()[0]), end[0]);
    EXPECT_EQ(int(mark->GetPosition()[1]), end[1]);
    window_->ShowWaitCursor(false);
    EXPECT_FALSE(mark->IsVisible());
}

TEST_F(MessageWindow, OfferedARestThePageWaitingForAClickWakesForEachRefreshAndTheMarkKeepsItsTimes) {
    auto* display = dynamic_cast<GearDisplayDx9*>(app_->GetDisplay());
    ASSERT_TRUE(display && display->Presenter());
    auto* screen = static_cast<plat::HeadlessPresenter*>(display->Presenter()->Device());
    window_->SetText(Sjis("灯台の鐘が二度鳴った。").c_str());
    window_->StartEffect("text_effect");
    Frames(3);
    window_->SetEffectDone();
    window_->ShowWaitCursor(true);
    // The player's pointer rests on the page, not at the top where it brings the menu bar.
    auto* hwnd = static_cast<plat::HeadlessWindow*>(app_->GetWindow()->GetHWND());
    // The pointer is placed mid-window so the menu bar does not ask for frames. Frames(100) then
    // lets everything settle until the UI needs no frames.
    hwnd->MoveCursorByUser(400, 300);
    Frames(100);
    ASSERT_FALSE(hwnd->Ui()->NeedsFrames());
    AvgWaitCursor* mark = window_->WaitCursor();
    const int presents = screen->presents;
    // The clock is virtual. It moves only as OfferRest and FrameStep let time pass, so elapsed
    // time counts rests as well as frames.
    const uint32_t start = clock_.clock().NowMs();
    int wakes = 0, halfTurn = mark->HalfTurnMs(), flips = 0;
    uint32_t turnStart = 0;
    while (clock_.clock().NowMs() - start < 3000) {
        app_->OfferRest();
        app_->FrameStep();
        ++wakes;
        const uint32_t now = clock_.clock().NowMs();
        // The length of a half-turn is read from the last frame in which it was not -1. It must
        // end after that length and no more than 5 ms later, one step of the 5 ms pace.
        if (mark->HalfTurnMs() == -1) {
            // A half-turn ended in this frame, as the 5 ms pace would have ended it.
            if (turnStart != 0) {
                EXPECT_GT(now - turnStart, uint32_t(halfTurn)) << flips;
                EXPECT_LE(now - turnStart, uint32_t(halfTurn) + 5) << flips;
            }
            turnStart = now;
            ++flips;
        } else {
            halfTurn = mark->HalfTurnMs();
        }
    }
    EXPECT_GE(flips, 3);
    // Three seconds at 60 refreshes a second is 180 wakes, with slack up to 183, plus two for each
    // half-turn's end. This is far fewer than the 600 a 5 ms pace would give.
    EXPECT_LE(wakes, 3 * 61 + flips * 2) << "a wake for each refresh and each half-turn's end, not every 5 ms";
    EXPECT_GE(screen->presents - presents, 3 * 58) << "the mark turns smoothly";

    // A box or dialog over the waiting page (the settings sheet from the menu) reads the
    // pointer only in the frames the loop runs: it keeps the frame pace, or a click between
    // two of its frames is lost.
    const int box = hwnd->Ui()->OpenBox({Sjis("設定"), Sjis("灯台"), plat::MessageBoxButtons::Ok, {}});
    const uint32_t boxStart = clock_.clock().NowMs();
    int boxWakes = 0;
    while (clock_.clock().NowMs() - boxStart < 1000) {
        app_->OfferRest();
        app_->FrameStep();
        ++boxWakes;
    }
    hwnd->Ui()->CloseBox(box);
    EXPECT_GE(boxWakes, 180) << "frames at the 5 ms pace under a box";
}

TEST_F(MessageWindow, APageWaitingForAClickPresentsOncePerRefreshAndOnlyTheTurningMark) {
    auto* display = dynamic_cast<GearDisplayDx9*>(app_->GetDisplay());
    ASSERT_TRUE(display && display->Presenter());
    auto* screen = static_cast<plat::HeadlessPresenter*>(display->Presenter()->Device());
    window_->SetName(Sjis("少女").c_str(), "Kessa");
    window_->SetText(Sjis("灯台の鐘が二度鳴った。").c_str());
    window_->StartEffect("text_effect");
    Frames(3);
    window_->SetEffectDone();
    window_->ShowWaitCursor(true);
    Frames(100);  // the plate has faded in, only the mark moves
    const int presents = screen->presents;
    const int64_t pixels = screen->uploadedPixels;
    const uint32_t start = clock_.clock().NowMs();
    // The union of every rect uploaded in the frames that presented over one second.
    std::optional<plat::Rect> area;
    while (clock_.clock().NowMs() - start < 1000) {
        const int before = screen->presents;
        Frames(1);
        // Frames that presented nothing add no area.
        if (screen->presents == before) continue;
        for (const plat::Rect& r : screen->presentedUploads) {
            // The first rect seeds the union. Each later one widens it with min and max on its
            // edges.
            if (!area) area = r;
            area = plat::Rect{std::min(area->left, r.left), std::min(area->top, r.top), std::max(area->right, r.right),
                              std::max(area->bottom, r.bottom)};
        }
    }
    const int shown = screen->presents - presents;
    EXPECT_LE(shown, 61) << "no more than the screen's 60 refreshes a second";
    EXPECT_GE(shown, 50) << "the mark turns smoothly";
    ASSERT_TRUE(area.has_value());
    EXPECT_LE(area->Width(), 32) << "only the mark's area goes out";
    EXPECT_LE(area->Height(), 32) << "only the mark's area goes out";
    // The uploaded pixels can total at most one 32 × 32 mark for each present.
    EXPECT_LE(screen->uploadedPixels - pixels, int64_t{shown} * 32 * 32);
}

TEST_F(MessageWindow, EachFrameButtonPostsItsRequestOnePerFrame) {
    const struct {
        int index;
        const char* request;
    } cases[] = {{0, "system"}, {1, "autoplay"}, {2, "skip_to_menu"}, {3, "history"}};
    for (const auto& c : cases) {
        Player()->ClearPendingRequest();
        // Each button posts its own request within one frame and is turned off once handled.
        window_->Button(c.index)->SetOn(true);
        Frames(1);
        ASSERT_NE(Player()->GetPendingRequest(), nullptr) << c.index;
        EXPECT_STREQ(Player()->GetPendingRequest(), c.request);
        EXPECT_FALSE(window_->Button(c.index)->IsOn());
    }
    // Two pressed together: the first in button order now, the other in the next frame.
    Player()->ClearPendingRequest();
    // With two buttons pressed, the lower index wins the frame. Button 3 stays on until the next
    // frame posts its request.
    window_->Button(3)->SetOn(true);
    window_->Button(1)->SetOn(true);
    Frames(1);
    EXPECT_STREQ(Player()->GetPendingRequest(), "autoplay");
    EXPECT_TRUE(window_->Button(3)->IsOn());
    Frames(1);
    EXPECT_STREQ(Player()->GetPendingRequest(), "history");
}

TEST_F(MessageWindow, FrameButtonsDisableThemselvesByTheGameState) {
    IGCDBNode* local = Player()->GetLocalNode();
    // UpdateAppearance comes first so the enabled state reflects the config just written, since
    // writing config alone is not checked to change it.
    auto enabled = [&](int index) {
        window_->Button(index)->UpdateAppearance();
        return window_->Button(index)->IsEnabled();
    };
    Player()->GetUserConfig()->CreateString("control/message_skip")->SetValue("all");
    EXPECT_TRUE(enabled(0));
    EXPECT_TRUE(enabled(1));
    EXPECT_TRUE(enabled(2));
    EXPECT_FALSE(enabled(3)) << "no page to go back to";
    // While auto-play runs, only its own button is disabled; system stays enabled.
    System()->CreateLong("avg/auto_play/state")->SetValue(1);
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(0));
    System()->CreateLong("avg/auto_play/state")->SetValue(0);
    // With skip set to readonly and the page unread, skipping is disabled.
    Player()->GetUserConfig()->CreateString("control/message_skip")->SetValue("readonly");
    EXPECT_FALSE(enabled(2)) << "unread page";
    Player()->GetUserConfig()->CreateString("control/message_skip")->SetValue("all");
    EXPECT_TRUE(enabled(2));
    local->CreateLong("/system/history/active")->SetValue(1);
    // While history is active, all four buttons are disabled.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(enabled(i)) << i;
}

TEST_F(MessageWindow, AFontChangeRedrawsTheShownPageAtOnceInItsSpeakersStyles) {
    IGCDBNode* user = Player()->GetUserConfig();
    user->CreateLong("view/textwindow_alpha")->SetValue(90);
    window_->SetName(Sjis("少女").c_str(), "Kessa");
    window_->SetText(Sjis("港の向こうで、").c_str());
    window_->SetText(Sjis("鐘が鳴った。").c_str());
    window_->StartEffect("text_effect");
    Frames(2);
    const size_t shown = Characters(window_->PageText());
    // Two SetText calls add to one page: 7 characters from the first and 6 from the second make
    // 13.
    ASSERT_EQ(shown, 13u);

    // The alpha alone: the frame follows, the text is left as it is.
    run_->Get()->UpdateSetting();
    EXPECT_EQ(window_->FrameSprite()->GetAlpha(), 90);
    EXPECT_FALSE(window_->PageText()->IsTypingDone());

    // A size change redraws the page at once, with the typing done. The characters still number
    // 13, the name still has 2, and the styles are still row 2 from the true name. The interval
    // stays 50 ms for the next page.
    user->CreateLong("view/textsize_adj")->SetValue(4);
    run_->Get()->UpdateSetting();
    EXPECT_TRUE(window_->PageText()->IsTypingDone()) << "drawn again without typing";
    EXPECT_EQ(Characters(window_->PageText()), shown) << "both texts of the page";
    EXPECT_EQ(Characters(window_->NameText()), 2u);
    EXPECT_TRUE(window_->PageText()->Runs().front().attrib.Peek()->front.mainStyle == GUID_AvgTextStyles[2][0]);
    EXPECT_EQ(window_->PageText()->GetCharInterval(), 50) << "the next page types again";
}

// At a choice the page is cleared; a font changed in the settings sheet then draws
// nothing again: the name plate stays as it was, without the last speaker's name.
TEST_F(MessageWindow, AFontChangeAfterTheClearBringsBackNeitherTextNorName) {
    window_->SetName(Sjis("少女").c_str(), "Kessa");
    window_->SetText(Sjis("港の向こうで、").c_str());
    window_->StartEffect("text_effect");
    Frames(2);
    // The page is cleared while the plate may still be open. Its state is kept to compare after
    // the font change.
    window_->ClearText();
    const bool plateOpen = window_->NamePlate()->IsOpen();
    Player()->GetUserConfig()->CreateLong("view/textsize_adj")->SetValue(4);
    run_->Get()->UpdateSetting();
    EXPECT_EQ(Characters(window_->NameText()), 0u);
    EXPECT_EQ(Characters(window_->PageText()), 0u);
    EXPECT_EQ(window_->NamePlate()->IsOpen(), plateOpen);

    // The next page's name comes back as usual, and with it a later font change.
    window_->SetName(Sjis("少女").c_str(), "Kessa");
    window_->SetText(Sjis("鐘").c_str());
    Player()->GetUserConfig()->CreateLong("view/textsize_adj")->SetValue(0);
    run_->Get()->UpdateSetting();
    EXPECT_EQ(Characters(window_->NameText()), 2u);
    EXPECT_EQ(Characters(window_->PageText()), 1u);
}

// Settings far past the sheet's ends (an edited or damaged settings file) are taken at
// those ends: the text still has its font, and the window is as opaque as it can be.
TEST_F(MessageWindow, SettingsPastTheirEndsAreTakenAtTheEnds) {
    IGCDBNode* user = Player()->GetUserConfig();
    // Both values go far past the sheet's ends. The page must still draw its 6 characters, and the
    // frame must be fully opaque at 255.
    user->CreateLong("view/textsize_adj")->SetValue(9999);
    user->CreateLong("view/textwindow_alpha")->SetValue(9999);
    run_->Get()->UpdateSetting();
    window_->SetName(Sjis("少女").c_str(), "Kessa");
    window_->SetText(Sjis("鐘が鳴った。").c_str());
    window_->StartEffect("text_effect");
    Frames(20);
    EXPECT_EQ(Characters(window_->PageText()), 6u);
    EXPECT_EQ(window_->FrameSprite()->GetAlpha(), 255);
}

TEST_F(MessageWindow, TextThatDoesNotFitIsReported) {
    window_->SetName("", "");
    window_->SetText(Sjis("灯台").c_str());
    EXPECT_TRUE(window_->IsTextInside());
    std::string many;
    // Forty lines with breaks are more than the window holds. A cleared page counts as inside
    // again.
    for (int i = 0; i < 40; ++i) many += Sjis("港の向こうで灯台の鐘が鳴った\n");
    window_->SetText(many.c_str());
    EXPECT_FALSE(window_->IsTextInside());
    window_->ClearText();
    EXPECT_TRUE(window_->IsTextInside());
}

// The window breaks lines anywhere, so the sample's lines are written for its width: in
// the IPA font the game draws with, no wrapped line may start with closing punctuation.
class SampleStoryLines : public MessageWindow {
protected:
    // The system glyph source is swapped in before the base SetUp, so the window is built with it.
    // It is put back only after the base TearDown, in reverse order.
    void SetUp() override {
        system_ = plat::MakeSystemGlyphSource();
        previous_ = plat::SetCurrentGlyphSource(system_.get());
        MessageWindow::SetUp();
    }
    void TearDown() override {
        MessageWindow::TearDown();
        plat::SetCurrentGlyphSource(previous_);
    }
    // The first character (UTF-8) of every line after the first, as the window lays out the text.
    std::vector<std::string> LineStarts(const std::string& text) {
        // The page is cleared first because SetText adds to the shown page.
        window_->ClearText();
        window_->SetText(Sjis(text).c_str());
        GearTextSprite* page = window_->PageText();
        // Layout is run here so that Lines() reflects this text.
        EXPECT_EQ(page->Layout(), S_OK);
        std::vector<std::string> starts;
        const auto& runs = page->Runs();
        for (size_t i = 1; i < page->Lines().size(); ++i) {
            const GearTextLine& line = page->Lines()[i];
            for (size_t r = line.firstRun; r < line.endRun; ++r) {
                if (runs[r].flags & (GEAR_TEXT_RUN_NEWLINE | GEAR_TEXT_RUN_RUBY)) continue;
                const int code = runs[r].code;
                // Codes above 0xFF are two-byte Shift-JIS, high byte first. Lower codes are one
                // byte. Either way the bytes are turned back into UTF-8 for comparison.
                const std::string sjis = code > 0xFF ? std::string{char(code >> 8), char(code & 0xFF)} : std::string(1, char(code));
                starts.push_back(Utf8(sjis.c_str()));
                break;
            }
        }
        return starts;
    }

    std::unique_ptr<plat::GlyphSource> system_;
    plat::GlyphSource* previous_ = nullptr;
};

TEST_F(SampleStoryLines, NoWrappedLineStartsWithClosingPunctuation) {
    using namespace sample_story;
    // The pages are gathered into one list in story order. The paused page is joined to its next
    // page because both show in one window.
    Pages texts = kPrologue;
    // The paused page goes on in the same window with the next page's text.
    texts[kPausePage] += texts[kPausePage + 1];
    for (const Pages& part : {kKeeperHouse, kHill, Pages{kHelped}, kMoiriLamp, kThirdBell, kLampToDawn, kEnding1, kEnding2})
        texts.insert(texts.end(), part.begin(), part.end());
    // Each start is one whole UTF-8 character, so a find that succeeds means the start is one of
    // these marks.
    static const std::string closing = "、。，．・：；？！）」』】〉》〕］｝";
    size_t wrapped = 0;
    // The hero's own name, or one the player chose, up to the three characters the name entry takes.
    IGCDBNode* local = Player()->GetLocalNode();
    // The hero's name changes how lines break, so every page is laid out with names of one, two
    // and three characters.
    local->CreateString("namemod/default/first")->SetValue(Sjis("凛").c_str());
    for (const char* name : {"凛", "ミナ", "ミナミ"}) {
        local->CreateLong("namemod/enable")->SetValue(1);
        local->CreateString("namemod/current/first")->SetValue(Sjis(name).c_str());
        for (const std::string& text : texts) {
            const std::vector<std::string> starts = LineStarts(text);
            wrapped += starts.size();
            for (const std::string& start : starts)
                EXPECT_EQ(closing.find(start), std::string::npos)
                    << "a line starts with " << start << " (hero " << name << "): " << text;
        }
    }
    // The count is summed over all pages and names. It shows that the check saw real wraps rather
    // than passing on unbroken pages.
    EXPECT_GE(wrapped, 15u) << "long pages wrap in the window";
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// The director of those windows, on the same application.
using GameDirector = MessageWindow;

TEST_F(GameDirector, ItsMessageWindowHangsHiddenUnderTheStageUntilTheStageStops) {
    // A second director, started without being begun, checks the window's place under the stage
    // and what Stop leaves behind.
    AvgGameRunDirector other;
    ASSERT_EQ(other.Start(), S_OK);
    AVG_TextWindow* window = other.Get()->MessageWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(other.Get()->GetTextWindow(), window);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(window->GetParent(), other.Get()->GetStageSprite());
    ASSERT_EQ(other.Stop(), S_OK);
    EXPECT_EQ(other.Get()->GetTextWindow(), nullptr);
    // After Stop the director no longer offers the window as its text window, yet it still holds
    // it, detached from the stage.
    EXPECT_EQ(other.Get()->MessageWindow(), window) << "kept until the director goes";
    EXPECT_FALSE(window->HasParent());
}

// Runs its action every frame.
class EachFrame final : public GearJob {
public:
    explicit EachFrame(std::function<void()> action) : action_(std::move(action)) {}
    void Step() override { action_(); }

private:
    std::function<void()> action_;
};

TEST_F(GameDirector, ARunLeftForTheGalleryIsKeptInMemoryAndTakenOnce) {
    const struct {
        const char* code;
        bool kept;
    } cases[] = {{kExitAbortForMemory, true}, {"ending_a", false}, {"bad", false}};
    for (const auto& c : cases) {
        ASSERT_EQ(Player()->Restart(kNewGameLabel), S_OK);
        // The first page's text ends the run with the code.
        bool left = false;
        ref_ptr<EachFrame> leave(new EachFrame([&] {
            // The job waits for the first page's text. It exits once with the case's code and
            // breaks the page's wait in every frame until Run returns.
            if (window_->ShownText().empty()) return;
            if (!left) Player()->Exit(c.code);
            left = true;
            run_->Get()->BreakWait();  // the page ends, and with it the run
        }));
        app_->GetRootJob()->AddChild(leave.Get(), 0);
        Player()->Run(run_->Director());
        // The lambda holds references to this iteration's locals, so the job is detached before
        // they go out of scope.
        leave->Detach();
        ref_ptr<IGStream> kept = run_->TakeStateStream();
        EXPECT_EQ(kept.Get() != nullptr && kept->GetSize() > 0, c.kept) << c.code;
        // A second take returns null, so the stream can be taken only once.
        EXPECT_EQ(run_->TakeStateStream().Get(), nullptr) << c.code;
        // Read again so that the next case's job and TearDown use the window the director now
        // holds.
        window_ = run_->Get()->MessageWindow();
    }
}

TEST_F(GameDirector, TheGamesCommandsAndChapterTitlesGoThroughIt) {
    AvgDirector* director = run_->Get();
    ref_ptr<IGCDBNode> page(new GearCDBNode());
    page->CreateString("sequence/command")->SetValue("$set_title");
    page->CreateStringArray("sequence/param")->SetValue(Sjis("第一章").c_str(), 0);
    // The second argument true is the check pass. It rejects the wrongly capitalized command with
    // an error, while a game run with false ignores it and reports done.
    EXPECT_EQ(director->SequenceCommand(page.Get(), false), GEAR_SC_SEQ_DONE);
    EXPECT_EQ(Utf8(Player()->GetLocalNode()->FindString("game/chapter/title")->GetValue()), "第一章");
    page->CreateString("sequence/command")->SetValue("$Set_title");
    EXPECT_EQ(director->SequenceCommand(page.Get(), true), GEAR_SC_SEQ_ERROR) << "unknown to the check";
    EXPECT_EQ(director->SequenceCommand(page.Get(), false), GEAR_SC_SEQ_DONE) << "ignored in a game";

    // The label is entered in capitals while the table key is mixed case, yet the chapter title is
    // still found. SaveState then writes that title into the saved info.
    Player()->GetTableNode()->CreateString("chapter/Harbour/title")->SetValue(Sjis("港").c_str());
    EXPECT_EQ(director->OnEnterLabel("HARBOUR"), S_OK);
    EXPECT_EQ(Utf8(Player()->GetLocalNode()->FindString("game/chapter/title")->GetValue()), "港");
    ref_ptr<IGCDBNode> info(new GearCDBNode());
    EXPECT_EQ(director->SaveState(info.Get()), S_OK);
    EXPECT_EQ(Utf8(info->FindString("game/chapter/title")->GetValue()), "港");
}

}  // namespace
}  // namespace shelltest
