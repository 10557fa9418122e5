// Pages shown by the director through the real player: planes, page flags, waits,
// voices and choices, on virtual time.
#include "director_fixture.h"
#include "../sound/wave_writer.h"

namespace director_test {
namespace {

constexpr int kEnter = 13;
const char* kHeader = "%line%,%seq%,%bg%,%st0_name%,%st0_face%,%ov%,%pageflag%,%voice%,%name%,%text%\n";

class DirectorPages : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        Picture("bg1.png", 800, 600, 0xFF2040A0);
        Picture("bg2.png", 800, 600, 0xFF30A040);
        TableString("bg/1/filename", "bg1.png");
        TableString("bg/2/filename", "bg2.png");
    }
    // A page, one that hides the window over a new background, and one shown with effect:
    // the window must stand whole while the last waits.
    void ShowAfterHiddenPage(const std::string& effect, bool skipping) {
        bool seen = false, visible = false;
        int alpha = -1;
        script->onFrame = [&] {
            // The last page, past its transition, while it waits for the click.
            if (director->pages.size() != 3 || Now() < director->pages.back().start + 1500) return;
            seen = true;
            visible = text->IsVisible();
            alpha = text->GetAlpha();
        };
        Press(1500, kEnter);
        if (skipping) Press(2000, 17, 3000);  // Ctrl over the hidden page and the next
        Press(6000, kEnter);
        Run(std::string("%line%,%seq%,%effect%,%bg%,%text%\n") + "1,@start,,,\n2,,,1,一。\n3,,<hide>,2,\n4,," +
            effect + ",1,二。\n");
        script->onFrame = nullptr;
        EXPECT_TRUE(seen);
        EXPECT_TRUE(visible);
        EXPECT_EQ(alpha, 255);
    }
    // The message window as the next choice opens; that choice takes its second item.
    struct WindowAtChoice {
        bool noted = false, shown = false;
        std::string held, speaker;
    };
    void NoteWindowAtTheChoice(WindowAtChoice& seen) {
        menu->choice = 1;
        script->onFrame = [this, &seen] {
            if (!menu->HasParent() || seen.noted) return;
            seen = {true, text->IsVisible(), plat::Cp932ToUtf8(text->text.c_str()), text->trueName};
        };
    }
    // Plays the label's two pages to its choice and saves the game there, then quits.
    void SaveAtTheChoiceAfterTwoPages(const char* label, GearMemStream* saved) {
        menu->choice = 0;
        script->onFrame = [&] {
            if (!menu->HasParent() || saved->GetSize() > 0) return;
            ASSERT_EQ(player->SaveGameToStream(saved, nullptr), S_OK);
            player->PostRequest("quit", nullptr);
        };
        Press(Now() + 1000, kEnter);
        Press(Now() + 2000, kEnter);
        ASSERT_EQ(player->Restart(label), S_OK);
        ASSERT_EQ(player->Run(director.Get()), S_OK);
        ASSERT_GT(saved->GetSize(), 0u) << "the choice stood";
    }
};

TEST_F(DirectorPages, ClicksAdvanceThePagesAndPlanesChangeOnlyWhereThePageDiffers) {
    Press(1500, kEnter);
    Press(3000, kEnter);
    Press(4500, kEnter);
    Run(std::string(kHeader) +
        "1,@start,,,,,,,,\n"
        "2,,1,,,,,,,一頁目。\n"
        "3,,,,,,,,,二頁目。\n"
        "4,,2,,,,,,,三頁目。\n");
    const auto& pages = director->pages;
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].text, "一頁目。");
    for (const auto& p : pages) EXPECT_EQ(p.result, GEAR_SC_SEQ_DONE);
    // Each page ends with the click after its start.
    EXPECT_GE(pages[0].end, 1500u);
    EXPECT_LT(pages[0].end, 1700u);
    EXPECT_GE(pages[1].end, 3000u);
    EXPECT_GE(pages[2].end, 4500u);
    ASSERT_NE(pages[0].bg, nullptr);
    EXPECT_EQ(pages[1].bg, pages[0].bg) << "the same background is kept";
    EXPECT_NE(pages[2].bg, pages[1].bg);
    EXPECT_EQ(pages[1].fades, std::vector<int>{}) << "nothing changed: no transition";
    ASSERT_EQ(pages[2].fades.size(), 1u);
    EXPECT_EQ(pages[2].fades[0] & GEAR_SC_CHANGE_BG, GEAR_SC_CHANGE_BG);
    EXPECT_EQ(Shown(10, 10), 0x30A040u) << "the last background is on the screen";
    EXPECT_EQ(text->texts, (std::vector<std::string>{"一頁目。", "二頁目。", "三頁目。"}));
}

TEST_F(DirectorPages, TheIdleWaitForAClickRedrawsNothing) {
    double uploaded = 0;
    int presents = 0, frames = 0;
    script->onFrame = [&] {
        // Between the end of the first page's transition and the click.
        if (Now() > 1300 && Now() < 1900) {
            ++frames;
            if (presenter->presents != presents)
                for (const auto& r : presenter->presentedUploads) uploaded += double(r.Width()) * double(r.Height());
        }
        presents = presenter->presents;
    };
    Press(2000, kEnter);
    Run(std::string(kHeader) + "1,@start,,,,,,,,\n2,,1,,,,,,,一。\n");
    EXPECT_GT(frames, 50);
    EXPECT_EQ(uploaded, 0.0);
}

// The time of each frame, needing none of its own.
class FrameTimes final : public GearJob {
public:
    void Step() override { at.push_back(plat::CurrentClock().NowMs()); }
    GearFrameDue FrameDue() override { return GearFrameDue::None(); }
    size_t Between(uint32_t from, uint32_t to) const {
        return static_cast<size_t>(std::count_if(at.begin(), at.end(), [&](uint32_t t) { return t > from && t < to; }));
    }
    std::vector<uint32_t> at;
};

TEST_F(DirectorPages, TheWaitForAClickRestsWhileNothingMovesAndTakesTheClickAtItsTime) {
    ref_ptr<FrameTimes> frames(new FrameTimes());
    app->GetRootJob()->AddChild(frames.Get(), -2);
    Press(2003, kEnter);
    Run(std::string(kHeader) + "1,@start,,,,,,,,\n2,,1,,,,,,,一。\n");
    // Between the end of the page's transition and the click, 120 frames at 5 ms.
    EXPECT_LE(frames->Between(1400, 2000), 4u);
    ASSERT_EQ(director->pages.size(), 1u);
    EXPECT_GE(director->pages[0].end, 2003u);
    EXPECT_LT(director->pages[0].end, 2040u) << "the press was taken at its time";
    frames->Detach();
}

TEST_F(DirectorPages, RequestsRunInsideThePageWait) {
    Wheel(1000, 120);  // the backlog, while the page waits for a click
    Press(2000, kEnter);
    Run(std::string(kHeader) + "1,@start,,,,,,,,\n2,,1,,,,,,,一。\n");
    EXPECT_EQ(director->histories, 1);
    ASSERT_EQ(director->pages.size(), 1u);
    EXPECT_GE(director->pages[0].end, 2000u) << "the page goes on waiting afterwards";
}

TEST_F(DirectorPages, TimedPagesGoOnByThemselvesAndCannotBeHurried) {
    Press(1000, kEnter);
    Press(1300, kEnter);  // during the timed page: it changes nothing
    Run(std::string(kHeader) +
        "1,@start,,,,,,,,\n"
        "2,,1,,,,,,,一。\n"
        "3,,,,,,\"wait,1500\",,,待つ。\n");
    const auto& pages = director->pages;
    ASSERT_EQ(pages.size(), 2u);
    ExpectTook(pages[1], 1500, 1600);
    EXPECT_EQ(text->cursor, false);
}

TEST_F(DirectorPages, AutoPagesWaitByTheirTextAndCanBeSkipped) {
    // "あいう": 1700 ms and 70 ms a kana at the middle speed.
    Run(std::string(kHeader) +
        "1,@start,,,,,,,,\n"
        "2,,1,,,,\"auto,true\",,,あいう\n"
        "3,,,,,,\"auto,true\",,,あいう\n");
    const auto& pages = director->pages;
    ASSERT_EQ(pages.size(), 2u);
    ExpectTook(pages[1], 1910, 2010);
    // The same pages again with skip held from the start: they are read now, and "true"
    // lets skipping end them at once.
    director->pages.clear();
    script->keys.push_back({Now() + 10, 17, true});
    IdleUntil(Now() + 50);
    ASSERT_EQ(player->Restart("start"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    ASSERT_EQ(director->pages.size(), 2u);
    EXPECT_LT(director->pages[1].end - director->pages[1].start, 400u);
}

TEST_F(DirectorPages, SkipPassesOnlyReadText) {
    UserString("control/message_skip", "readonly");
    const std::string csv = std::string(kHeader) +
                            "1,@start,,,,,,,,\n"
                            "2,,1,,,,,,,一。\n"
                            "3,,,,,,,,,二。\n";
    script->keys.push_back({300, 17, true});  // skip held from before the run
    IdleUntil(400);
    Press(2000, kEnter);
    Press(4000, kEnter);
    Run(csv);
    auto& pages = director->pages;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_GE(pages[0].end, 2000u) << "unread: skip shows the text but does not leave";
    EXPECT_GE(pages[1].end, 4000u);
    EXPECT_LT(pages[1].end - pages[1].start, 2100u);
    pages.clear();
    const uint32_t again = Now();
    ASSERT_EQ(player->Restart("start"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_LT(pages[1].end - again, 500u) << "read: skipped without a click";
}

TEST_F(DirectorPages, AutoPlayStartedInAWaitTimesThePageAndWaitsForTheVoice) {
    gear_test::WriteFile(folder / "voice" / "long.wav",
                         wavetest::PcmWave(1, 44100, 16, wavetest::Bytes16(std::vector<int16_t>(44100 * 3, 500))));
    Press(1000, 80);  // auto-play, while the first page waits for a click
    Run(std::string(kHeader) +
        "1,@start,,,,,,,,\n"
        "2,,1,,,,,,,一。\n"
        "3,,,,,,,long.wav,,あ\n"
        "4,,,,,,,,,あ\n");
    const auto& pages = director->pages;
    ASSERT_EQ(pages.size(), 3u);
    // "一。": 1700 + 70 + 50 ms from the moment auto-play began.
    EXPECT_GE(pages[0].end, 1000u + 1820u);
    EXPECT_LT(pages[0].end, 1000u + 1920u);
    // 1770 ms by the text, but the voice of 3 s holds the page.
    ExpectTook(pages[1], 3000, 3300);
    ExpectTook(pages[2], 1770, 1900);
}

TEST_F(DirectorPages, ChoicesGoToTheMenuWindow) {
    menu->choice = 2;
    bool shownUnderStage = false;
    script->onFrame = [&] { shownUnderStage = shownUnderStage || (menu->GetParent() == director->GetStageSprite() &&
                                                                  menu->GetKey() == GearScDirector::kMenuWindowKey); };
    Press(1000, kEnter);
    Press(3000, kEnter);
    Run(std::string(kHeader) +
        "1,@start,,,,,,,,\n"
        "2,,1,,,,,,,問い。\n"
        "3,$menu_begin 道,,,,,,,,\n"
        "↓,\"$menu_item 1,右,right\",,,,,,,,\n"
        "↓,\"$menu_item 2,左,left\",,,,,,,,\n"
        "↓,$menu_end,,,,,,,,\n"
        "4,*right,,,,,,,,\n"
        "5,,,,,,,,,右へ。\n"
        "6,\"$exit a\",,,,,,,,\n"
        "7,*left,,,,,,,,\n"
        "8,,,,,,,,,左へ。\n");
    EXPECT_EQ(menu->menus, 1);
    EXPECT_TRUE(shownUnderStage);
    EXPECT_FALSE(menu->HasParent()) << "taken down after the choice";
    ASSERT_EQ(director->pages.size(), 2u);
    EXPECT_EQ(director->pages[1].text, "左へ。");
}

TEST_F(DirectorPages, AQuitRequestEndsTheMenuAndTheRun) {
    menu->choice = 0;  // never decides
    script->onFrame = [&] {
        if (menu->HasParent() && Now() > 2000 && !player->GetPendingRequest()) player->PostRequest("quit", nullptr);
    };
    Press(1000, kEnter);
    Run(std::string(kHeader) +
        "1,@start,,,,,,,,\n"
        "2,,1,,,,,,,問い。\n"
        "3,$menu_begin 道,,,,,,,,\n"
        "↓,\"$menu_item 1,右,right\",,,,,,,,\n"
        "↓,$menu_end,,,,,,,,\n"
        "4,*right,,,,,,,,\n"
        "5,,,,,,,,,右へ。\n");
    EXPECT_EQ(director->pages.size(), 1u);
    EXPECT_FALSE(menu->HasParent());
    EXPECT_TRUE(player->IsStopped());
}

// A game saved while a choice stands and loaded shows the choice over its page with the
// message window as the page had left it: the speaker given, the text only where the page
// kept it (all of it where two pages ran together), no window where the page hid it. A
// save made again at the loaded choice brings back the same.
TEST_F(DirectorPages, AGameLoadedAtAChoiceShowsTheWindowAsThePageLeftIt) {
    const char* header = "%line%,%seq%,%effect%,%pageflag%,%truename%,%name%,%text%\n";
    const std::string menuRows =
        ",$menu_begin 道,,,,,\n"
        "↓,\"$menu_item 1,右,done\",,,,,\n"
        "↓,$menu_end,,,,,\n";
    const std::string csv = std::string(header) + "1,@ends,,,,,\n2,,,,Kessa,少女,問い。\n3" + menuRows +
                            "10,@pauses,,,,,\n11,,,pause,Kessa,少女,問い。\n12" + menuRows +
                            "20,@hides,,,,,\n21,,,,Kessa,少女,問い。\n22,,<hide>,,,,\n23" + menuRows +
                            "40,@twice,,,,,\n41,,,p,Kessa,少女,問い。\n42,,,p,Kessa,少女,答え。\n43" + menuRows +
                            "30,@done,,,,,\n31,$exit done,,,,,\n";
    ASSERT_NO_FATAL_FAILURE(Append(csv));

    struct Window {
        bool visible = false;
        std::string trueName, text;
        bool operator==(const Window&) const = default;
    };
    const struct {
        const char* label;
        int pages;
        Window atChoice;
    } cases[] = {
        {"ends", 1, {true, "Kessa", ""}},
        {"pauses", 1, {true, "Kessa", Sjis("問い。")}},
        {"hides", 1, {false, "", ""}},
        {"twice", 2, {true, "Kessa", Sjis("問い。答え。")}},
    };
    // Played to the choice and saved there; loaded and saved again there; loaded again.
    constexpr int kRuns = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Window seen[kRuns];
        ref_ptr<GearMemStream> saved[2] = {ref_ptr<GearMemStream>(new GearMemStream()),
                                          ref_ptr<GearMemStream>(new GearMemStream())};
        int run = 0;
        bool noted[kRuns] = {};
        // What the window shows as the choice opens: a hidden window shows nothing.
        script->onFrame = [&] {
            if (!menu->HasParent() || noted[run]) return;
            noted[run] = true;
            if (text->IsVisible()) seen[run] = {true, text->trueName, text->text};
            if (run < kRuns - 1) {
                ASSERT_EQ(player->SaveGameToStream(saved[run].Get(), nullptr), S_OK);
                player->PostRequest("quit", nullptr);
            }
        };
        // Each run has a window of its own, hidden and empty, as the game's director makes.
        auto freshWindow = [&] {
            text->SetVisible(false);
            text->name.clear();
            text->trueName.clear();
            text->text.clear();
        };
        freshWindow();
        menu->choice = 0;
        for (int p = 1; p <= c.pages; ++p) Press(Now() + 1000 * p, kEnter);
        ASSERT_EQ(player->Restart(c.label), S_OK);
        ASSERT_EQ(player->Run(director.Get()), S_OK);

        for (run = 1; run < kRuns; ++run) {
            freshWindow();
            menu->choice = run == kRuns - 1 ? 1 : 0;
            saved[run - 1]->Seek(0);
            ASSERT_EQ(player->LoadGame(saved[run - 1].Get()), S_OK);
            ASSERT_EQ(player->Run(director.Get()), S_OK);
        }
        for (int r = 0; r < kRuns; ++r) {
            ASSERT_TRUE(noted[r]) << "the choice stood in run " << r;
            EXPECT_TRUE(seen[r] == c.atChoice) << "run " << r << ": " << seen[r].visible << " " << seen[r].trueName
                                               << " " << plat::Cp932ToUtf8(seen[r].text);
        }
    }
}

// A save that keeps no more than the page at the choice (as games saved before the window's
// texts were kept with it) still loads, and brings back that page's own text.
TEST_F(DirectorPages, AGameSavedWithoutTheWindowsTextsLoadsWithThePagesOwnText) {
    const char* header = "%line%,%seq%,%effect%,%pageflag%,%truename%,%name%,%text%\n";
    ASSERT_NO_FATAL_FAILURE(Append(std::string(header) +
                                   "40,@twice,,,,,\n41,,,p,Kessa,少女,問い。\n42,,,p,Kessa,少女,答え。\n"
                                   "43,$menu_begin 道,,,,,\n↓,\"$menu_item 1,右,done\",,,,,\n↓,$menu_end,,,,,\n"
                                   "30,@done,,,,,\n31,$exit done,,,,,\n"));
    // Played without a message window, the pages note nothing of one.
    director->SetTextWindow(nullptr);
    ref_ptr<GearMemStream> saved(new GearMemStream());
    ASSERT_NO_FATAL_FAILURE(SaveAtTheChoiceAfterTwoPages("twice", saved.Get()));

    director->SetTextWindow(text.Get());
    text->SetVisible(false);
    WindowAtChoice seen;
    NoteWindowAtTheChoice(seen);
    saved->Seek(0);
    ASSERT_EQ(player->LoadGame(saved.Get()), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    ASSERT_TRUE(seen.noted);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.speaker, "Kessa");
    EXPECT_EQ(seen.held, "答え。");
}

// A game loaded where a choice stands shows its window there only: a run that starts
// afresh later, with a choice before any page, shows that choice without a window or the
// loaded text, whether the player started it anew or went on to it after the loaded
// choice and a page that kept its text.
TEST_F(DirectorPages, ARunStartedAfterALoadAtAChoiceShowsItsFirstChoiceWithoutTheWindow) {
    const char* header = "%line%,%seq%,%effect%,%pageflag%,%truename%,%name%,%text%\n";
    const std::string csv = std::string(header) +
                            "10,@pauses,,,,,\n11,,,p,Kessa,少女,問い。\n12,,,p,Kessa,少女,答え。\n"
                            "13,$menu_begin 道,,,,,\n↓,\"$menu_item 1,右,after\",,,,,\n↓,$menu_end,,,,,\n"
                            "20,@after,,,,,\n21,,,p,Moiri,妹,続き。\n22,$exit done,,,,,\n"
                            "30,@fresh,,,,,\n"
                            "31,$menu_begin 道,,,,,\n↓,\"$menu_item 1,右,done\",,,,,\n↓,$menu_end,,,,,\n"
                            "40,@done,,,,,\n41,$exit done,,,,,\n";
    ASSERT_NO_FATAL_FAILURE(Append(csv));
    ref_ptr<GearMemStream> saved(new GearMemStream());
    ASSERT_NO_FATAL_FAILURE(SaveAtTheChoiceAfterTwoPages("pauses", saved.Get()));

    const struct {
        const char* how;
        bool pageFirst;  // the loaded game's choice is made and a page follows before the run ends
    } cases[] = {{"started anew", false}, {"gone on to after a page", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        text->SetVisible(false);
        text->text.clear();
        menu->choice = c.pageFirst ? 1 : 0;
        bool atChoice = false, pressed = false;
        script->onFrame = [&] {
            // The page after the choice goes on once it waits.
            if (atChoice && text->cursor && !pressed) {
                pressed = true;
                Press(Now() + 50, kEnter);
            }
            if (!menu->HasParent() || atChoice) return;
            atChoice = true;
            if (!c.pageFirst) player->PostRequest("quit", nullptr);
        };
        saved->Seek(0);
        ASSERT_EQ(player->LoadGame(saved.Get()), S_OK);
        ASSERT_EQ(player->Run(director.Get()), S_OK);
        ASSERT_TRUE(atChoice);
        if (c.pageFirst) {
            ASSERT_EQ(director->pages.back().text, "続き。");
            ASSERT_EQ(player->Go("fresh"), S_OK);
        } else {
            ASSERT_EQ(player->Restart("fresh"), S_OK);
        }

        // Hidden and empty, as the game's next director makes its window.
        text->SetVisible(false);
        text->text.clear();
        WindowAtChoice seen;
        NoteWindowAtTheChoice(seen);
        ASSERT_EQ(player->Run(director.Get()), S_OK);
        ASSERT_TRUE(seen.noted) << "the fresh run's choice stood";
        EXPECT_FALSE(seen.shown);
        EXPECT_EQ(seen.held, "");
    }
}

TEST_F(DirectorPages, APageWithoutTextEndsOnceThePictureHasSettled) {
    Run(std::string(kHeader) +
        "1,@start,,,,,,,,\n"
        "2,,1,,,,,,,\n"
        "3,,2,,,,,,,\n");
    const auto& pages = director->pages;
    ASSERT_EQ(pages.size(), 2u);
    // The transition of 1000 ms runs without holding the page back, but the page ends after it.
    ExpectTook(pages[1], 1000, 1200);
    EXPECT_EQ(Shown(10, 10), 0x30A040u);
}

// A window a page hid through its fade comes back whole when the next page shows it at
// once: under a transition that page waits for, and while skipping.
TEST_F(DirectorPages, AWindowAPageHidComesBackWholeUnderATransitionTheNextPageWaitsFor) {
    ShowAfterHiddenPage("<s_fade type=wipe time=200 param='dir=left' wa=true>", false);
}

TEST_F(DirectorPages, AWindowAPageHidComesBackWholeWhileSkipping) { ShowAfterHiddenPage("", true); }

TEST_F(DirectorPages, TheFirstPageRaisesTheWindowAboveTheTransitionAndLowersItAtTheEnd) {
    bool raised = false;
    script->onFrame = [&] { raised = raised || text->GetKey() == GearScDirector::kRaisedWindowKey; };
    Press(1500, kEnter);
    Run(std::string(kHeader) + "1,@start,,,,,,,,\n2,,1,,,,,,,一。\n");
    EXPECT_TRUE(raised);
    EXPECT_EQ(text->GetParent(), director->GetStageSprite());
    EXPECT_EQ(text->GetKey(), GearScDirector::kTextWindowKey);
    EXPECT_EQ(text->clears, 1);
}

}  // namespace
}  // namespace director_test
