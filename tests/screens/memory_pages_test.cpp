// The gallery's pages and thumbnails: which rows are listed and how they group, the
// completion figure, the order in which a thumbnail's picture is looked for, the lazy
// loading of one picture per frame, and the fade effects' hold on input.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/codec/bg_codec.h"
#include "engine/config/cdb_node.h"
#include "engine/display/i_display.h"
#include "engine/display/i_scene_fader.h"
#include "engine/fader/scene_fader.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/image/bg.h"
#include "engine/registry/service.h"
#include "engine/stream/mem_stream.h"
#include "game/screens/memory_pages.h"
#include "tests/screens/gallery_fixture.h"

namespace shelltest {
namespace {

// Each case fills a table with "<number>/type" strings, lists the numbers for one letter, groups
// them and checks the completion figure and each group. In the first case the rows go in from 12
// down to 1 and come back as {1..9} and {10, 11, 12}: the list is ascending and a group holds the
// numbers of one ten. Its seen 1, 2 and 12 make 3 of 12, so 25.
TEST(MemoryGrouping, RowsOfALetterGroupByTensAndCountTheirPercentage) {
    struct Case {
        std::vector<std::pair<int, const char*>> rows;  // number, type
        const char* letter;
        std::vector<int> seen;
        std::vector<std::vector<int>> groups;
        int percent;
    };
    std::vector<Case> cases;
    Case twelve{{}, "A", {1, 2, 12}, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12}}, 25};
    for (int n = 12; n >= 1; --n) twelve.rows.push_back({n, "A"});
    cases.push_back(twelve);
    // 10 and 20 are in different tens, so they do not share a group; 1 of 3 seen gives 33.
    cases.push_back({{{10, "A"}, {20, "A"}, {21, "A"}}, "A", {20}, {{10}, {20, 21}}, 33});
    // 2 of 3 seen gives 66, not 67: the figure is truncated, not rounded.
    cases.push_back({{{1, "S"}, {2, "S"}, {3, "S"}}, "S", {1, 3}, {{1, 2, 3}}, 66});
    // Rows of other letters are left out; a row without a type is on every page.
    cases.push_back({{{1, "A"}, {2, "S"}, {3, ""}, {4, "H"}}, "H", {3}, {{3, 4}}, 50});
    // No row of the letter: an empty list, no groups and a figure of 0 rather than a division by
    // zero.
    cases.push_back({{{5, "A"}}, "S", {}, {}, 0});
    // 299 of 300 seen must stay 99; a rounded figure would claim 100 with one picture missing.
    Case many{{}, "A", {}, {}, 99};
    for (int n = 1; n <= 300; ++n) {
        many.rows.push_back({n, "A"});
        if (n != 150) many.seen.push_back(n);
    }
    cases.push_back(many);

    for (const Case& c : cases) {
        ref_ptr<IGCDBNode> table(new GearCDBNode());
        for (const auto& [n, type] : c.rows) table->CreateString((std::to_string(n) + "/type").c_str())->SetValue(type);
        const std::vector<int> numbers = ListMemoryNumbers(table.Get(), c.letter);
        auto isSeen = [&](int n) { return std::find(c.seen.begin(), c.seen.end(), n) != c.seen.end(); };
        const std::vector<MemoryCgGroup> groups = GroupMemoryCgs(numbers, isSeen);
        uint32_t seen = 0;
        for (int n : numbers) seen += isSeen(n) ? 1 : 0;
        EXPECT_EQ(MemoryPercent(seen, static_cast<uint32_t>(numbers.size())), c.percent) << c.rows.size() << " rows";
        // The 300-row case leaves its expected groups empty, so only its figure is checked.
        if (c.groups.empty() && c.percent == 99) continue;  // the 300 rows: only the figure matters
        ASSERT_EQ(groups.size(), c.groups.size()) << c.rows.size() << " rows";
        for (size_t g = 0; g < groups.size(); ++g) {
            std::vector<int> got;
            // A group holds up to ten numbers and a 0 ends it early; bit i of the seen mask
            // belongs to numbers[i].
            for (int i = 0; i < 10 && groups[g].numbers[i] != 0; ++i) {
                got.push_back(groups[g].numbers[i]);
                EXPECT_EQ((groups[g].seen >> i) & 1u, isSeen(groups[g].numbers[i]) ? 1u : 0u);
            }
            EXPECT_EQ(got, c.groups[g]);
        }
    }
}

// 0 of 0 is 0, and 100 comes only when every entry is seen; 299 of 300 stays 99.
TEST(MemoryGrouping, PercentageEdges) {
    EXPECT_EQ(MemoryPercent(0, 0), 0);
    EXPECT_EQ(MemoryPercent(299, 300), 99);
    EXPECT_EQ(MemoryPercent(300, 300), 100);
    EXPECT_EQ(MemoryPercent(2, 3), 66);
    EXPECT_EQ(MemoryPercent(0, 5), 0);
}

// A picture written by the engine's own saver.
void WritePicture(const std::filesystem::path& path, IGBg* bg, const GUID& saverClass) {
    ref_ptr<IGBgSaver> saver;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(saverClass, saver.ReceiveUnknown()), S_OK);
    ref_ptr<GearMemStream> out(new GearMemStream());
    // The assertion expects Save to return 1 when it succeeds.
    ASSERT_EQ(saver->Save(out.Get(), bg), 1);
    std::vector<uint8_t> bytes(out->GetSize());
    // Rewinds to the start so that Read gets all GetSize() bytes that were written.
    out->Seek(0);
    out->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::filesystem::create_directories(path.parent_path());
    gear_test::WriteFile(path, bytes);
}

// A picture of one colour.
void WriteFilled(const std::filesystem::path& path, const GUID& saverClass, uint32_t rgb, int w = 64, int h = 48) {
    ref_ptr<IGBg> bg(new GearBg());
    ASSERT_EQ(bg->Create(w, h, false, false), S_OK);
    // The 0xFF top byte makes the fill opaque; rgb carries only the three colour bytes.
    bg->Fill(0xFF000000u | rgb, nullptr);
    WritePicture(path, bg.Get(), saverClass);
}

// Compares only the three low bytes, each within 8, and ignores alpha, so JPEG's loss still
// passes: 0xFFE41C22 is near 0xE02020.
bool Near(uint32_t pixel, uint32_t rgb) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 8) return false;
    return true;
}

// Initialises the app without the sample game; here_ is set from dir_ for each test and reset
// before shutdown, so the pictures written under dir_ are the ones looked up.
class MemoryThumbLookup : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        ASSERT_EQ(app_->Init(), S_OK);
        GearRegisterApp(app_.Get());
        here_.emplace(dir_.path());
    }
    void TearDown() override {
        here_.reset();
        app_->Shutdown();
        GameTest::TearDown();
    }
};

// Each name has decoys in four colours, so the colour that comes back shows which file was chosen.
TEST_F(MemoryThumbLookup, TheStreamAsJpegFirstThenWithJpgAddedThenTheImageManager) {
    constexpr uint32_t red = 0xE02020, blue = 0x2040E0, green = 0x20C040, yellow = 0xE0D020;
    // "a.jpg": the stream pic/a.jpg itself, not pic/a.jpg.jpg.
    WriteFilled(dir_ / "pic/a.jpg", CLSID_GearJPEGSaver, red);
    WriteFilled(dir_ / "pic/a.jpg.jpg", CLSID_GearJPEGSaver, blue);
    // "b": no pic/b, so pic/b.jpg.
    WriteFilled(dir_ / "pic/b.jpg", CLSID_GearJPEGSaver, blue);
    WriteFilled(dir_ / "pic/b.pgx", CLSID_GearPGXSaver, green);
    // "c.pgx": the stream opens but is no JPEG; the image manager reads it, pic/c.pgx.jpg is not tried.
    WriteFilled(dir_ / "pic/c.pgx", CLSID_GearPGXSaver, green);
    WriteFilled(dir_ / "pic/c.pgx.jpg", CLSID_GearJPEGSaver, blue);
    // "d.bmp": neither stream; the image manager's own search finds pic/d.jpg.
    WriteFilled(dir_ / "pic/d.jpg", CLSID_GearJPEGSaver, yellow);
    // Red can come only from pic/a.jpg, blue for "b" only from pic/b.jpg, green for "c.pgx" only
    // from the PGX, and yellow only from the image manager's search.
    const std::vector<std::pair<const char*, uint32_t>> cases = {{"a.jpg", red}, {"b", blue}, {"c.pgx", green}, {"d.bmp", yellow}};
    for (const auto& [file, want] : cases) {
        ref_ptr<IGBg> picture = LoadMemoryCgPicture(file);
        ASSERT_TRUE(picture.Get()) << file;
        EXPECT_TRUE(Near(picture->GetBits()[0], want)) << file << std::hex << ": " << picture->GetBits()[0];
    }
}

// A 400 x 300 picture is reduced to a 100 x 75 thumbnail, and the cover named by "conceal" is
// stretched over it.
TEST_F(MemoryThumbLookup, AThumbnailIsTheReducedPictureUnderItsScaledCover) {
    WriteFilled(dir_ / "pic/cg/wide.jpg", CLSID_GearJPEGSaver, 0x2040E0, 400, 300);
    // A cover of 40 x 30 whose left half is opaque red and right half transparent.
    ref_ptr<IGBg> cover(new GearBg());
    ASSERT_EQ(cover->Create(40, 30, true, false), S_OK);
    // Clears the whole cover to fully transparent before the left half is painted opaque.
    cover->Fill(0, nullptr);
    const RECT left{0, 0, 20, 30};
    cover->Fill(0xFFE02020u, &left);
    WritePicture(dir_ / "pic/cover.pgx", cover.Get(), CLSID_GearPGXSaver);

    ref_ptr<IGCDBNode> row(new GearCDBNode());
    row->CreateString("filename")->SetValue("cg/wide.jpg");
    ref_ptr<IGBg> plain = MakeMemoryThumbnail(row.Get(), 100, 75);
    ASSERT_TRUE(plain.Get());
    EXPECT_EQ(plain->GetSize()->cx, 100);
    EXPECT_TRUE(Near(plain->GetBits()[75 * 37 + 80], 0x2040E0));
    row->CreateString("conceal")->SetValue("cover.pgx");
    ref_ptr<IGBg> covered = MakeMemoryThumbnail(row.Get(), 100, 75);
    ASSERT_TRUE(covered.Get());
    const int pitch = covered->GetPitch() / 4;
    // The 40-pixel cover is stretched 2.5 times to 100, so its red columns 0..19 become 0..49 and
    // column 20 lies in the red.
    EXPECT_TRUE(Near(covered->GetBits()[pitch * 37 + 20], 0xE02020)) << "the cover, stretched over the left half";
    EXPECT_TRUE(Near(covered->GetBits()[pitch * 37 + 80], 0x2040E0)) << "the picture through the cover's clear half";
}

class MemoryPages : public GalleryTest {};

// The sample's "A" rows are 1, 2, 3 and 11, which make two groups, 1-3 and 11.
TEST_F(MemoryPages, TheSampleCgPageGroupsItsPicturesAndKnowsWhatWasSeen) {
    SetSeenCg(1);
    SetSeenCg(3);
    ref_ptr<MemoryCgWin> page(new MemoryCgWin());
    page->Build("A");
    ASSERT_EQ(page->Groups().size(), 2u);
    EXPECT_EQ(page->Percent(), 50);  // 2 of 1, 2, 3 and 11
    MemoryCgThumb* first = page->Thumb(0);
    EXPECT_EQ(first->FirstSeen(), 1);
    EXPECT_FALSE(first->IsBlocked());
    EXPECT_TRUE(page->Thumb(1)->IsBlocked()) << "nothing of 11 was seen";

    // A group whose first picture is unseen shows the second; all seen takes the full frame.
    ref_ptr<MemoryCgThumb> second(new MemoryCgThumb());
    MemoryCgGroup group;
    // The mask 0x2 marks only numbers[1] as seen, so the thumbnail shows 2 in the plain frame; 0x3
    // marks both, which takes the full frame.
    group.numbers[0] = 1, group.numbers[1] = 2, group.seen = 0x2;
    second->Setup(&group);
    EXPECT_EQ(second->FirstSeen(), 2);
    ref_ptr<IGBg> frame;
    RECT rect;
    ASSERT_EQ(second->Frame()->GetBg(reinterpret_cast<IGBg**>(frame.Receive()), &rect), S_OK);
    EXPECT_EQ(frame.Get(), LoadGamePicture(kMemoryThumbFrame).Get());
    ref_ptr<MemoryCgThumb> full(new MemoryCgThumb());
    group.seen = 0x3;
    full->Setup(&group);
    ASSERT_EQ(full->Frame()->GetBg(reinterpret_cast<IGBg**>(frame.Receive()), &rect), S_OK);
    EXPECT_EQ(frame.Get(), LoadGamePicture(kMemoryThumbFrameFull).Get());
    // A number 0 ends the group's scan.
    MemoryCgGroup cut;
    // The 0 in numbers[0] stops the scan before bit 1 is read, so no picture counts as seen.
    cut.numbers[0] = 0, cut.numbers[1] = 2, cut.seen = 0x2;
    ref_ptr<MemoryCgThumb> none(new MemoryCgThumb());
    none->Setup(&cut);
    EXPECT_EQ(none->FirstSeen(), 0);
}

// Only the second event's label is marked, so 1 of 3 is seen (33) and only item 1 takes input.
TEST_F(MemoryPages, TheEventPageMarksEventsSeenByTheirLabels) {
    MarkLabel("t04_dawn.boat");
    ref_ptr<MemoryEventWin> page(new MemoryEventWin());
    page->Build("A");
    ASSERT_EQ(page->Records().size(), 3u);
    EXPECT_FALSE(page->Records()[0].seen);
    EXPECT_TRUE(page->Records()[1].seen);
    EXPECT_FALSE(page->Records()[2].seen);
    EXPECT_EQ(page->Percent(), 33);
    EXPECT_TRUE(page->Item(0)->IsBlocked());
    EXPECT_FALSE(page->Item(1)->IsBlocked());
}

TEST_F(MemoryPages, AtMostOnePictureIsDecodedPerFrameAndNoneDuringAFade) {
    // Seven groups, five of them seen, and two unseen ones settled without decoding.
    IGCDBNode* tables = Player()->GetTableNode();
    // The numbers 10 to 70 lie in seven different tens, so each makes a one-picture group; 20 and
    // 50 stay unseen.
    for (int tens = 1; tens <= 7; ++tens) {
        const int n = tens * 10;
        tables->CreateString(("cg/" + std::to_string(n) + "/filename").c_str())->SetValue("cg/ev01.jpg");
        tables->CreateString(("cg/" + std::to_string(n) + "/type").c_str())->SetValue("H");
        if (tens != 2 && tens != 5) SetSeenCg(n);
    }
    ref_ptr<MemoryCgWin> page(new MemoryCgWin());
    page->Build("H");
    ASSERT_EQ(page->EntryCount(), 7u);

    // A running fade holds the loading back.
    FreezeScreen();
    // The cross fade runs for 300 ms, and the page is attached only after it starts, so not a
    // single frame loads before the fade.
    ref_ptr<IGFaderPlugin> fade(new SfCrossFade(4));
    Fader()->Start(fade.Get(), 300);
    app_->GetRootJob()->AddChild(page.Get(), 100);
    int busyFrames = 0, previous = 0;
    std::vector<int> increments;
    // While the fader is busy no picture may show; after that every frame in which the count
    // changes records by how much.
    for (int frame = 0; frame < 200; ++frame) {
        app_->FrameStep();
        const int now = Pictures(page.Get());
        if (Fader()->IsBusy()) {
            ++busyFrames;
            EXPECT_EQ(now, 0) << "frame " << frame;
        } else if (now != previous) {
            increments.push_back(now - previous);
        }
        previous = now;
    }
    EXPECT_GT(busyFrames, 5);
    // One more picture a frame until the five seen ones are done.
    EXPECT_EQ(increments, (std::vector<int>{1, 1, 1, 1, 1}));
    // The two unseen groups also count as loaded, although no picture was decoded for them.
    for (size_t i = 0; i < page->EntryCount(); ++i) EXPECT_TRUE(page->Thumb(i)->IsLoaded());
    page->Detach();
}

// Only 2 is seen, so thumbnail 0 (group 1-3) can be freed and thumbnail 1 (11) cannot.
TEST_F(MemoryPages, ClosingBlocksEveryEntryAndOpeningFreesOnlyTheSeenOnes) {
    SetSeenCg(2);
    ref_ptr<MemoryCgWin> page(new MemoryCgWin());
    page->Build("A");
    app_->GetRootJob()->AddChild(page.Get(), 100);
    app_->FrameStep();
    // Switching thumbnail 0 on lets the close be checked for switching it off again.
    page->Thumb(0)->SetOn(true);

    page->StartEffect("close");
    app_->FrameStep();
    EXPECT_TRUE(page->IsBlocked()) << "blocked from the close's first frame";
    // The close holds full alpha for its first 200 ms before it fades.
    EXPECT_EQ(page->GetAlpha(), 255) << "held for 200 ms";
    const uint32_t start = plat::CurrentClock().NowMs();
    while (page->IsEffectRunning()) app_->FrameStep();
    // The whole close takes at least 580 ms of virtual time.
    EXPECT_GE(plat::CurrentClock().NowMs() - start, 580u);
    EXPECT_EQ(page->GetAlpha(), 0);
    EXPECT_FALSE(page->Thumb(0)->IsOn());
    EXPECT_TRUE(page->Thumb(0)->IsBlocked());

    page->StartEffect("open");
    app_->FrameStep();
    EXPECT_LT(page->GetAlpha(), 128) << "fading in";
    EXPECT_TRUE(page->Thumb(0)->IsBlocked());
    while (page->IsEffectRunning()) app_->FrameStep();
    // One more frame after the effect ends, before the page and its entries are expected to take
    // input again.
    app_->FrameStep();
    EXPECT_EQ(page->GetAlpha(), 255);
    EXPECT_FALSE(page->IsBlocked());
    EXPECT_FALSE(page->Thumb(0)->IsBlocked()) << "2 was seen";
    EXPECT_TRUE(page->Thumb(1)->IsBlocked()) << "nothing of 11 was seen";
    page->Detach();
}

}  // namespace
}  // namespace shelltest
