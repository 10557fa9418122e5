// The sample game played end to end by its own program on the headless backend and the
// virtual clock: the driver (play_driver.h) answers what the game shows. The pictures of
// the named points are compared with the small ones kept in tests/data/playthrough/
// (GEAR_UPDATE_PLAYTHROUGH=1 writes them anew) and laid out on a contact sheet in the
// build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/job/root_job.h"
#include "engine/scenario/sc_run_record.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "platform/message_box.h"
#include "tests/playthrough/frame_pictures.h"
#include "tests/playthrough/play_driver.h"
#include "tests/playthrough/play_session.h"
#include "tests/support/files.h"
#include "tests/support/sample_features.h"
#include "tests/support/build_paths.h"

namespace playthrough {
namespace {

namespace fs = std::filesystem;

bool Updating() {
    const char* update = std::getenv("GEAR_UPDATE_PLAYTHROUGH");
    return update && std::string(update) == "1";
}

class Playthrough : public ::testing::Test {
protected:
    // The game plays in a copy of its data: what it writes beside the data (its settings and
    // global save when it finds no home of its own) stays with the test.
    Playthrough() {
        gear_test::CopySampleData(game_.path());
        here_.emplace(game_.path());
    }

    // RunGame's exit status; the driver's failure, if any, in failure_.
    int Play(PlayStyle style, const std::vector<std::string>& arguments = {},
             std::function<bool(const PlayRecord&)> stop = {}) {
        const PlayOutcome outcome = PlaySampleGame(platform_, style, record_, arguments, std::move(stop));
        failure_ = outcome.failure;
        return outcome.status;
    }

    std::string Log() const {
        std::string text;
        for (const std::string& line : record_.log) text += line + "\n";
        return text;
    }

    // Each named picture against the one kept for it; the sheet of them all in the build folder.
    void CheckPictures(const std::string& prefix, const std::string& sheetName) {
        const fs::path kept = fs::path(gear_test::TestDataDir()) / "playthrough";
        const fs::path failed = fs::path(gear_test::BuildDir()) / "test-pictures";
        std::vector<Picture> all;
        for (const auto& [name, picture] : record_.pictures) {
            all.push_back(picture);
            const fs::path want = kept / (prefix + name + ".png");
            if (Updating()) {
                EXPECT_TRUE(WritePng(want.string(), picture)) << want;
                continue;
            }
            Picture expected;
            if (!ReadPng(want.string(), &expected)) {
                ADD_FAILURE() << "no picture kept for " << name << " (" << want
                              << "); GEAR_UPDATE_PLAYTHROUGH=1 makes it";
                WritePng((failed / ("playthrough-" + prefix + name + "-got.png")).string(), picture);
                continue;
            }
            const PictureDifference d = Compare(picture, expected);
            if (!d.Close()) {
                const fs::path got = failed / ("playthrough-" + prefix + name + "-got.png");
                WritePng(got.string(), picture);
                ADD_FAILURE() << "the picture at " << name << " differs from " << want << ": mean "
                              << d.meanDifference << ", " << d.farShare * 100 << "% far off, "
                              << d.unmatchedShare * 100 << "% unmatched nearby; got " << got;
            }
        }
        if (!all.empty()) {
            EXPECT_TRUE(WritePng((fs::path(gear_test::BuildDir()) / sheetName).string(), ContactSheet(all, 4, 4)));
        }
    }
    bool Took(const std::string& name) const {
        return std::any_of(record_.pictures.begin(), record_.pictures.end(),
                           [&](const auto& p) { return p.first == name; });
    }

    plat::ScopedVirtualClock clock_{1000};
    plat::HeadlessPlatform platform_;
    gear_test::TempFolder game_;
    std::optional<gear_test::ScopedCurrentFolder> here_;
    plat::ScopedRecordingSink boxes_;
    PlayRecord record_;
    std::string failure_;
};

// The comparison lets a picture through with its text moved a pixel (hinting) and the same
// page reached again, and refuses the kept picture of another screen that shares most of
// it: the maker's logo for the closing page, a later page with a name plate for the first,
// the name question asked again, whose line differs.
TEST(PlaythroughPictures, TheComparisonTellsAKeptScreenFromAnotherThatSharesMostOfIt) {
    const fs::path kept = fs::path(gear_test::TestDataDir()) / "playthrough";
    const auto read = [&kept](const std::string& name) {
        Picture picture;
        EXPECT_TRUE(ReadPng((kept / (name + ".png")).string(), &picture)) << name;
        return picture;
    };
    Picture moved = read("first-page");
    ASSERT_FALSE(moved.Empty());
    for (int y = 0; y < moved.height; ++y) {
        uint8_t* row = &moved.rgb[static_cast<size_t>(y) * moved.width * 3];
        std::copy_backward(row, row + (moved.width - 1) * 3, row + moved.width * 3);
    }
    EXPECT_TRUE(Compare(moved, read("first-page")).Close()) << "the first page moved a pixel to the right";
    EXPECT_TRUE(Compare(read("first-page-again"), read("first-page")).Close());

    const struct {
        const char *got, *want;
    } others[] = {{"logo", "closing-1"}, {"voiced-page", "first-page"}, {"name-question-again", "name-question"}};
    for (const auto& other : others) {
        const PictureDifference d = Compare(read(other.got), read(other.want));
        EXPECT_TRUE(d.sameSize) << other.got;
        EXPECT_FALSE(d.Close()) << other.got << " passed as " << other.want << ": mean " << d.meanDifference << ", "
                                << d.farShare * 100 << "% far off, " << d.unmatchedShare * 100 << "% unmatched nearby";
    }
}

// Under the sanitizers the play with clicks takes minutes of processor time; the run with
// skip and auto-play stands for it there unless GEAR_PLAYTHROUGH_FULL=1 asks for both.
#if defined(__SANITIZE_ADDRESS__)
#define GEAR_PLAYTHROUGH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GEAR_PLAYTHROUGH_SANITIZED 1
#endif
#endif

bool ClicksRunSkipped() {
#if defined(GEAR_PLAYTHROUGH_SANITIZED)
    const char* full = std::getenv("GEAR_PLAYTHROUGH_FULL");
    return !(full && std::string(full) == "1");
#else
    return false;
#endif
}

// One play with clicks shows both the screens on the way and that the sample story, written
// in the outline the driver follows, reaches every feature of the list: the hero's name asked
// early, the first ending opening the gallery.
TEST_F(Playthrough, ClicksThroughTheStoryToBothEndingsWithEveryScreenOnTheWay) {
    if (ClicksRunSkipped()) GTEST_SKIP() << "under the sanitizers; GEAR_PLAYTHROUGH_FULL=1 plays it";
    GearScClearRan();
    ASSERT_EQ(Play(PlayStyle::Clicks), 0) << Log();
    ASSERT_EQ(failure_, "") << Log();
    EXPECT_TRUE(boxes_.sink().shown.empty()) << "a box came up: " << Log();

    // Start: the first start's question, the logo, the title with its settings kept.
    EXPECT_TRUE(record_.folderAnswered);
    EXPECT_GT(record_.logoFrames, 0);
    EXPECT_TRUE(record_.titleSettingsKept) << "text at once, chosen on the title's settings";
    EXPECT_EQ(record_.titleVisits, 3) << "twice a game, then the exit";

    // The detours of the first run.
    EXPECT_FALSE(record_.quickSavedPage.empty());
    EXPECT_NE(record_.pageBeforeQuickLoad, record_.quickSavedPage) << "the quick load came a page later";
    EXPECT_EQ(record_.quickLoadedPage, record_.quickSavedPage) << "the quick load went back to the saved page";
    EXPECT_TRUE(record_.backlogShown);
    EXPECT_TRUE(record_.savedOnScreen);
    EXPECT_TRUE(record_.loadedOnScreen) << "the load on the screen came back to the page it was saved on";
    EXPECT_TRUE(record_.settingsChangedWhileOpen) << "the sheet's change took effect at once";
    EXPECT_TRUE(record_.settingsPutBack) << "Cancel put the settings back";

    // The first item at every menu of the first run; the second at the last menu, reached
    // again by its autosave.
    ASSERT_GE(record_.menuAnswers.size(), 2u) << Log();
    EXPECT_EQ(record_.menuAnswers.back(), 1);
    for (size_t i = 0; i + 1 < record_.menuAnswers.size(); ++i) {
        EXPECT_EQ(record_.menuAnswers[i], 0) << i;
    }
    EXPECT_TRUE(record_.loadedAutosave);

    // Two different endings, the closing pages after at least one.
    const std::set<std::string> codes(record_.exitCodes.begin(), record_.exitCodes.end());
    EXPECT_GE(codes.size(), 2u) << Log();
    EXPECT_FALSE(record_.endings.empty());
    EXPECT_GT(record_.specFrames, 0);
    if (record_.nameEntered) {
        EXPECT_EQ(record_.heroName, "浜辺 汐");
    }

    // A voice over the music while the first voiced page showed, and heard.
    EXPECT_GE(record_.voicedBuffers, 2u) << "the voice and the music";
    EXPECT_GT(record_.voicedPeak, 1000);
    EXPECT_GT(record_.renderedSeconds, 10.0);

    for (const char* name : {"logo", "title", "title-settings", "first-page", "voiced-page", "backlog", "save-screen",
                             "load-screen", "settings", "choice", "closing-1"}) {
        EXPECT_TRUE(Took(name)) << name << "\n" << Log();
    }

    // Every feature the story is written to show.
    const std::set<std::string> ran = GearScRan();
    std::string missing;
    for (const std::string& feature : SampleGameFeatures())
        if (!ran.count(feature)) missing += " " + feature;
    EXPECT_EQ(missing, "") << "features the play never reached";
    EXPECT_TRUE(record_.nameEntered) << Log();
    ASSERT_FALSE(record_.exitCodes.empty()) << Log();
    EXPECT_EQ(record_.exitCodes.front(), "_AbortSubtitle_for_Memory_");
    EXPECT_GE(record_.galleryRuns, 1);
    EXPECT_TRUE(record_.pictureViewed) << Log();
    EXPECT_TRUE(record_.eventReplayed) << Log();
    CheckPictures("", "playthrough-contact-sheet.png");
}

TEST_F(Playthrough, SkipAndAutoPlayAloneCarryTheStoryToAnEnding) {
    ASSERT_EQ(Play(PlayStyle::SkipAndAuto), 0) << Log();
    ASSERT_EQ(failure_, "") << Log();
    EXPECT_EQ(record_.pagesAdvancedByInput, 0);
    EXPECT_TRUE(record_.autoPlayUsed);
    EXPECT_GT(record_.pagesSeen, 2);
    EXPECT_FALSE(record_.exitCodes.empty()) << Log();
    EXPECT_EQ(record_.titleVisits, 2) << Log();
    EXPECT_FALSE(record_.menuAnswers.empty());
    CheckPictures("auto-", "playthrough-auto-contact-sheet.png");
}

// The story asks for the name where it likes; the developers' switch asks it at once, so
// the driver's way through the question and the dialog is seen before a story has one.
TEST_F(Playthrough, TheDriverEntersTheHerosNameWhereTheGameAsksForIt) {
    ASSERT_EQ(Play(PlayStyle::Clicks, {"--preview-name"}, [](const PlayRecord& r) { return !r.heroName.empty(); }), 0)
        << Log();
    ASSERT_EQ(failure_, "") << Log();
    EXPECT_TRUE(record_.nameEntered) << Log();
    EXPECT_EQ(record_.heroName, "浜辺 汐");
    EXPECT_TRUE(Took("name-question") && Took("name-entry") && Took("name-question-again")) << Log();
    CheckPictures("preview-", "playthrough-name-contact-sheet.png");
}

// What each present of a play showed: the areas it was given and their pixels, one digest
// a present, taken at every step of the driver.
std::vector<uint64_t> PresentDigests(bool shortcutsTaken, std::string* failure) {
    GearRootJob::SetRestsHonoured(shortcutsTaken);
    GearRootJob::SetCoversHonoured(shortcutsTaken);
    plat::ScopedVirtualClock clock{1000};
    plat::HeadlessPlatform platform;
    gear_test::TempFolder game;
    gear_test::CopySampleData(game.path());
    gear_test::ScopedCurrentFolder here(game.path());
    plat::ScopedRecordingSink boxes;
    PlayRecord record;
    std::vector<uint64_t> digests;
    int seen = -1;
    const PlayOutcome outcome = PlaySampleGame(platform, PlayStyle::Clicks, record, {}, [&](const PlayRecord&) {
        const plat::HeadlessPresenter* presenter = GamePresenter();
        if (!presenter || presenter->presents == seen) return false;
        seen = presenter->presents;
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        for (const plat::Rect& r : presenter->presentedUploads) {
            for (int v : {r.left, r.top, r.right, r.bottom}) mix(static_cast<uint64_t>(v));
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    mix(presenter->frame[static_cast<size_t>(y) * static_cast<size_t>(presenter->width) + x]);
        }
        digests.push_back(h);
        return false;
    });
    GearRootJob::SetRestsHonoured(true);
    GearRootJob::SetCoversHonoured(true);
    *failure = outcome.status != 0 ? "exit status " + std::to_string(outcome.status) : outcome.failure;
    return digests;
}

// Jobs that rest are passed by the walk, and layers under an opaque picture are not painted
// where it covers a change, without a pixel's difference: the story played with clicks
// (pages, transitions, menus, the backlog, choices, standing pictures, the save screens and
// settings) presents the same frames as with every job read and every layer painted every frame.
TEST(PlaythroughFrames, PassingRestingJobsByAndCoveredLayersPresentsTheSameFramesAsDoingAll) {
    if (ClicksRunSkipped()) GTEST_SKIP() << "under the sanitizers; GEAR_PLAYTHROUGH_FULL=1 plays it";
    std::string failure;
    const std::vector<uint64_t> resting = PresentDigests(true, &failure);
    ASSERT_EQ(failure, "");
    const std::vector<uint64_t> every = PresentDigests(false, &failure);
    ASSERT_EQ(failure, "");
    ASSERT_GT(resting.size(), 1000u);
    const auto [a, b] = std::mismatch(resting.begin(), resting.end(), every.begin(), every.end());
    EXPECT_TRUE(a == resting.end() && b == every.end())
        << "the presents part at " << (a - resting.begin()) << " of " << resting.size() << " and " << every.size();
}

}  // namespace
}  // namespace playthrough
