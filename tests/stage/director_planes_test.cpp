// The director's stage and plane composition: layers, placements on the screen, event
// pictures over the stage, the zoom mode, overlaps, the blurred background and the page
// check's messages.
#include "director_fixture.h"
#include "engine/image/bg_mng.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_limits.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/sepia_sprite.h"
#include "engine/stage/sc_node_read.h"
#include "platform/message_box.h"

namespace director_test {
namespace {

// Fully opaque colours in ARGB; the pixel checks below compare the screen with their low 24 bits,
// so kRed is looked for as 0xFF0000.
constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// Fixture that begins the director on tables holding background 1 and event picture 3, both the
// red/blue halves picture, and two standing characters, ann and bob, made from the same face
// description.
class DirectorPlanes : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        // Red left of x = 400, blue right of it.
        std::filesystem::create_directories(folder / "pic");
        stx_test::DrawPng(folder / "pic" / "halves.png", 800, 600, [](int x, int) { return x < 400 ? kRed : kBlue; });
        TableString("bg/1/filename", "halves.png");
        TableString("cg/3/filename", "halves.png");
        // Both characters' stx files come from the face picture drawn here, and each maps face 0
        // of cloth school to 0.
        stx_test::DrawFaceCharacter(folder / "pic");
        stx_test::MakeStx(folder / "pic", "ann", stx_test::FaceDescription(1, ""));
        TableString("stand/ann/stx", "ann.stx");
        // Only ann gets a default cloth, while Stand below writes the cloth "default" into every
        // slot it fills.
        TableString("stand/ann/default_cloth", "school");
        TableLong("stand/ann/face_map/school/0", 0);
        stx_test::MakeStx(folder / "pic", "bob", stx_test::FaceDescription(1, ""));
        TableString("stand/bob/stx", "bob.stx");
        TableLong("stand/bob/face_map/school/0", 0);
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_EQ(director->Begin(player.Get()), S_OK);
    }
    void TearDown() override {
        // End is called only while the fixture still holds a director, and before the base
        // teardown runs.
        if (director) director->End();
        DirectorTest::TearDown();
    }
    // A new, empty page tree on each call, owned by the returned ref_ptr.
    ref_ptr<IGCDBNode> Page() { return ref_ptr<IGCDBNode>(new GearCDBNode()); }
    // Writes one plane of a page: its number under plane/<kind>/no, a two-element pos array and
    // the same zoom on both axes, where 4096 draws the picture at its own size and 8192 twice as
    // large (see the cases below).
    static void Plane(IGCDBNode* page, const char* kind, int no, int x, int y, int zoom) {
        page->CreateLong((std::string("plane/") + kind + "/no").c_str())->SetValue(no);
        IGCDBDataLongArray* pos = page->CreateLongArray((std::string("plane/") + kind + "/plane_info/pos").c_str());
        pos->SetValue(x, 0);
        pos->SetValue(y, 1);
        IGCDBDataLongArray* z = page->CreateLongArray((std::string("plane/") + kind + "/plane_info/zoom").c_str());
        z->SetValue(zoom, 0);
        z->SetValue(zoom, 1);
    }
    // The slot number becomes part of the path, e.g. slot 2 gives plane/stand/2/name and
    // plane/stand/2/cloth.
    static void Stand(IGCDBNode* page, int slot, const char* name) {
        page->CreateString(("plane/stand/" + std::to_string(slot) + "/name").c_str())->SetValue(name);
        page->CreateString(("plane/stand/" + std::to_string(slot) + "/cloth").c_str())->SetValue("default");
    }
    // Idles 40 ms past the current time so composed planes have been drawn before Shown reads
    // pixels.
    void Settle() { IdleUntil(Now() + 40); }
    // Names of the stands the stand manager holds now, in its order; stands on their way out are
    // read through Leaving instead.
    std::vector<std::string> StandNames() {
        std::vector<std::string> names;
        for (const StandEntry& e : director->GetStandMng()->GetStands()) names.push_back(e.name);
        return names;
    }
    // Returns a reference into the stand manager, so it shows the state after the latest
    // composition.
    const std::vector<std::string>& Leaving() { return director->GetStandMng()->GetLeaving(); }
};

TEST_F(DirectorPlanes, StartMakesTheStageAndItsLayersInNameOrder) {
    GearSprite* stage = director->GetStageSprite();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->GetParent(), app->GetRootJob());
    EXPECT_TRUE(director->IsStarted());
    EXPECT_EQ(director->GetManagerJob()->GetParent(), stage);
    ASSERT_EQ(director->GetLayerCount(), 3);
    EXPECT_STREQ(director->GetLayerName(0), "bg");
    EXPECT_STREQ(director->GetLayerName(1), "cg");
    EXPECT_STREQ(director->GetLayerName(2), "ov");
    EXPECT_EQ(director->FindLayer("cg")->GetKey(), 12);
    // An index outside 0..count-1 gives null, for the layer and for its name alike.
    EXPECT_EQ(director->GetLayer(-1), nullptr);
    EXPECT_EQ(director->GetLayer(3), nullptr);
    EXPECT_EQ(director->GetLayerName(3), nullptr);
    // Created after bg, cg and ov, "a" still sorts first, so index 0 now holds it.
    IGScLayer* a = director->CreateLayer("a", 20);
    EXPECT_STREQ(director->GetLayerName(0), "a");
    EXPECT_EQ(director->GetLayer(0), a);
    // Removing a name that is not there still succeeds, and the count stays at four.
    EXPECT_EQ(director->RemoveLayer("nothing"), S_OK);
    EXPECT_EQ(director->GetLayerCount(), 4);
    // A layer that hangs somewhere keeps its place when it is registered.
    director->SetLayer("again", director->FindLayer("cg"), 99);
    // The key passed, 99, is not applied: the registered layer keeps the key it already had.
    EXPECT_EQ(director->FindLayer("again")->GetKey(), 12);
    // "st<n>" is the stand manager's, whatever the map holds; "s" is looked up in the map.
    director->CreateLayer("st2", 5);
    // Creating "st2" in the map does not make it findable, because the lookup asks the stand
    // manager, which has no character in slot 2 yet.
    EXPECT_EQ(director->FindLayer("st2"), nullptr) << "no character in slot 2";
    ref_ptr<IGCDBNode> page = Page();
    Stand(page.Get(), 2, "ann");
    // Composing a page with ann in slot 2 gives the stand manager a layer there, and FindLayer
    // returns that very layer.
    director->ComposePlanes(page.Get(), nullptr, 0);
    ASSERT_NE(director->FindLayer("st2"), nullptr);
    EXPECT_EQ(director->FindLayer("st2"), director->GetStandMng()->GetLayer(2));
    EXPECT_EQ(director->FindLayer("s"), nullptr);
    director->CreateLayer("s", 1);
    EXPECT_NE(director->FindLayer("s"), nullptr);

    // End, then Stop, then a settle so the stop is carried out before the checks: the stage is
    // detached and layer names no longer resolve.
    director->End();
    director->Stop();
    Settle();
    EXPECT_FALSE(director->IsStarted());
    EXPECT_FALSE(stage->HasParent());
    EXPECT_EQ(director->FindLayer("bg"), nullptr);
    // A run begun on a stopped director gets its stage back.
    EXPECT_EQ(director->Begin(player.Get()), S_OK);
    EXPECT_TRUE(director->IsStarted());
    // The stand manager hangs under the new stage sprite, not the one from the first run.
    EXPECT_EQ(director->GetStandMng()->GetParent(), director->GetStageSprite());
}

TEST_F(DirectorPlanes, BackgroundPositionCountsOnlyWhenZoomedAndEventPicturesAlwaysMove) {
    // Each case is a plane kind, its x position, its zoom and the screen x where red turns to
    // blue.
    const struct {
        const char* kind;
        int x, zoom, boundary;
    } cases[] = {
        {"bg", 100, 4096, 400},  // unzoomed: drawn where it is
        {"bg", 100, 8192, 500},  // twice as large about (500, 300)
        {"cg", 100, 4096, 500},  // only moved
    };
    ref_ptr<IGCDBNode> before;
    // Each page is composed against the one before, so the loop also covers a change of zoom on
    // the same background and a switch from background to event picture.
    for (const auto& c : cases) {
        ref_ptr<IGCDBNode> page = Page();
        Plane(page.Get(), c.kind, c.kind[0] == 'b' ? 1 : 3, c.x, 0, c.zoom);
        director->ComposePlanes(page.Get(), before.Get(), 0);
        Settle();
        // Smoothed scaling blurs the edge by a pixel.
        EXPECT_GE(Shown(c.boundary - 4, 300), 0xF00000u) << c.kind << " " << c.zoom;
        EXPECT_LT(Shown(c.boundary - 4, 300) & 0xFFFF, 0x10u);
        EXPECT_GE(Shown(c.boundary + 4, 300) & 0xFF, 0xF0u) << c.kind << " " << c.zoom;
        EXPECT_LT(Shown(c.boundary + 4, 300), 0x100000u);
        before = page;
    }
    // ReadPlaneInfo is called on the class alone, with a page that holds only an alpha.
    ScPlaneInfo info;
    ref_ptr<IGCDBNode> alpha = Page();
    alpha->CreateLong("alpha")->SetValue(300);
    GearScDirector::ReadPlaneInfo(alpha.Get(), &info);
    // An alpha of 300, past a byte, is read neither as 300 nor as 255; the expected 44 equals 300
    // − 256.
    EXPECT_EQ(info.alpha, 44);
}

TEST_F(DirectorPlanes, AnEventPictureClearsTheBackgroundAndTheStandsEvenWhenItStays) {
    ref_ptr<IGCDBNode> a = Page(), b = Page(), c = Page();
    // First page: background 1 and ann in slot 0, with no previous page, so every bit in 1|2|4 is
    // set.
    Plane(a.Get(), "bg", 1, 0, 0, 4096);
    Stand(a.Get(), 0, "ann");
    EXPECT_EQ(director->ComposePlanes(a.Get(), nullptr, 0), 1 | 2 | 4);
    EXPECT_EQ(StandNames(), std::vector<std::string>{"ann"});
    EXPECT_NE(director->Content("bg"), nullptr);
    // Pages b and c are the same: event picture 3, and ann still named in slot 0.
    for (IGCDBNode* p : {b.Get(), c.Get()}) {
        Plane(p, "cg", 3, 0, 0, 4096);
        Stand(p, 0, "ann");
    }
    // Against a, only bit 1 is reported, yet the background content goes away and ann moves to the
    // leaving list although the page still names her.
    EXPECT_EQ(director->ComposePlanes(b.Get(), a.Get(), 0), 1);
    EXPECT_EQ(director->Content("bg"), nullptr);
    EXPECT_EQ(Leaving(), std::vector<std::string>{"ann"});
    // Showing event picture 3 sets /cg/3 to 1 in the player's global node.
    EXPECT_EQ(player->GetGlobalNode()->FindLong("/cg/3")->GetValue(), 1) << "seen in the gallery";
    GearSprite* shown = director->Content("cg");
    // Page c equals b, so no bit is set and the event picture sprite is the same object; the
    // background stays cleared and ann stays in the leaving list.
    EXPECT_EQ(director->ComposePlanes(c.Get(), b.Get(), 0), 0);
    EXPECT_EQ(director->Content("cg"), shown) << "unchanged: kept";
    EXPECT_EQ(director->Content("bg"), nullptr);
    EXPECT_EQ(Leaving(), std::vector<std::string>{"ann"});
}

TEST_F(DirectorPlanes, TheZoomModeKeepsTheFirstStandFromItsLargeFileAndBlursTheBackground) {
    std::string large = stx_test::FaceDescription(1, "");
    // The copy's canvas grows from 40×60 to 80×90; the replaced text is exactly 16 characters
    // long, so the count must change with it. Saved as l_ann.stx, it is the file the zoom mode
    // reads for ann.
    large.replace(large.find("canvas 0 0 40 60"), 16, "canvas 0 0 80 90");
    stx_test::MakeStx(folder / "pic", "l_ann", large);
    // The two pages differ only in the zoom mode set on page below; both hold bob in slot 0 and
    // ann in slot 1.
    ref_ptr<IGCDBNode> before = Page(), page = Page();
    Plane(before.Get(), "bg", 1, 0, 0, 4096);
    Plane(page.Get(), "bg", 1, 0, 0, 4096);
    for (IGCDBNode* p : {before.Get(), page.Get()}) {
        Stand(p, 0, "bob");
        Stand(p, 1, "ann");
    }
    director->ComposePlanes(before.Get(), nullptr, 0);
    page->CreateLong("plane/zoom/mode")->SetValue(1);
    // Entering the zoom mode reports 2|4|16 and writes "#obi" into the page as its overlap name,
    // so the overlap comes from the mode and not from the page.
    const int bits = director->ComposePlanes(page.Get(), before.Get(), 0);
    EXPECT_EQ(bits, 2 | 4 | 16);
    EXPECT_EQ(ScStringOf(page.Get(), "plane/overlap/name"), "#obi");
    EXPECT_EQ(Leaving(), std::vector<std::string>{"ann"}) << "only the first stand stays";
    // bob has no large file: the normal one; ann's would be large, but she left.
    auto* bob = dynamic_cast<GearScLayer*>(director->GetStandMng()->GetLayer(0));
    ASSERT_TRUE(bob && bob->CurrentSprite());
    // 40 is the normal canvas width, so bob is drawn from bob.stx.
    EXPECT_EQ(bob->CurrentSprite()->GetSize()[0], 40);
    // A fresh zoom-mode page puts ann in slot 0, so she comes back as the first stand, this time
    // from the large file.
    ref_ptr<IGCDBNode> annPage = Page();
    Plane(annPage.Get(), "bg", 1, 0, 0, 4096);
    Stand(annPage.Get(), 0, "ann");
    annPage->CreateLong("plane/zoom/mode")->SetValue(1);
    director->ComposePlanes(annPage.Get(), page.Get(), 0);
    GearScLayer* ann = nullptr;
    for (const StandEntry& e : director->GetStandMng()->GetStands())
        if (e.name == "ann") ann = const_cast<StandEntry&>(e).layer.Get();
    ASSERT_TRUE(ann && ann->CurrentSprite());
    EXPECT_EQ(ann->CurrentSprite()->GetSize()[0], 80) << "from l_ann.stx";

    // The blurred background is cached under its key.
    auto images = GearFindService<IGBgMng>(IID_IGBgMng);
    ref_ptr<IGBg> cached;
    // Both lookups fill a ref_ptr through Receive; comparing the raw pointers checks that the
    // sprite shows the cached object itself.
    ASSERT_EQ(images->FindCache("boke_bg:1:1", reinterpret_cast<IGBg**>(cached.Receive())), S_OK);
    ref_ptr<IGBg> shown;
    ASSERT_EQ(static_cast<GearSpriteBg*>(director->Content("bg"))->GetBg(reinterpret_cast<IGBg**>(shown.Receive()), nullptr), S_OK);
    EXPECT_EQ(shown.Get(), cached.Get());
    // The blurred background keeps the source's full 800-pixel width.
    EXPECT_EQ(cached->GetSize()->cx, 800);
    Settle();
    // At x 390, ten pixels left of the red/blue edge, a pure red pixel would mean no blur was
    // applied.
    EXPECT_EQ(Shown(10, 10), 0u) << "the letterbox bar";
    EXPECT_NE(Shown(390, 300), kRed & 0xFFFFFF) << "the edge between the halves is blurred";
}

TEST_F(DirectorPlanes, OverlapsPicturesSepiaAndTheLetterbox) {
    stx_test::DrawPng(folder / "pic" / "mark.png", 20, 20, stx_test::Plain(kGreen));
    ref_ptr<IGCDBNode> page = Page();
    Plane(page.Get(), "bg", 1, 0, 0, 4096);
    // The overlap name is a file and then a number; with 10, the 20×20 mark is centred at x 410,
    // so it covers 400..419 across and 290..309 down. The checks take its left column, its
    // bottom-right pixel and x 399 just outside it, which is still in the red half.
    page->CreateString("plane/overlap/name")->SetValue("mark.png, 10");
    director->ComposePlanes(page.Get(), nullptr, 0);
    Settle();
    EXPECT_EQ(Shown(401, 300), kGreen & 0xFFFFFF) << "centred 10 pixels right of the middle";
    EXPECT_EQ(Shown(419, 309), kGreen & 0xFFFFFF);
    EXPECT_EQ(Shown(399, 300), kRed & 0xFFFFFF);

    // Records the message boxes shown while it lives; the count below expects exactly one.
    plat::ScopedRecordingSink boxes;  // the image manager reports the missing tone picture
    ref_ptr<IGCDBNode> sepia = Page();
    Plane(sepia.Get(), "bg", 1, 0, 0, 4096);
    sepia->CreateString("plane/overlap/name")->SetValue("#sep");
    // Only the overlap differs from the previous page, so the result is 16 alone, and the ov
    // layer's content is a sepia sprite.
    EXPECT_EQ(director->ComposePlanes(sepia.Get(), page.Get(), 0), 16);
    EXPECT_NE(dynamic_cast<GearScSepiaSprite*>(director->Content("ov")), nullptr);
    Settle();
    EXPECT_EQ(Shown(100, 100), 0x555555u) << "red's grey level on the grey ramp (no tone picture)";
    EXPECT_EQ(boxes.sink().shown.size(), 1u);

    ref_ptr<IGCDBNode> plain = Page();
    Plane(plain.Get(), "bg", 1, 0, 0, 4096);
    // A page with no overlap name leaves the ov layer empty.
    director->ComposePlanes(plain.Get(), sepia.Get(), 0);
    EXPECT_EQ(director->Content("ov"), nullptr);

    // Entering the zoom mode with no transition running shows the letterbox at once.
    ref_ptr<IGCDBNode> zoom = Page();
    zoom->CreateLong("plane/zoom/mode")->SetValue(1);
    const uint32_t t = Now();
    director->ChangeZoomMode(zoom.Get(), plain.Get());
    // The call returns within 100 ms of the test clock, so nothing is waited for.
    EXPECT_LT(Now() - t, 100u);
    ASSERT_NE(director->Content("ov"), nullptr);
    // The letterbox overlap hangs under the ov layer, while the text window stays a direct child
    // of the stage sprite.
    EXPECT_EQ(director->Content("ov")->GetParent(), director->FindLayer("ov"));
    EXPECT_EQ(text->GetParent(), director->GetStageSprite());
    Settle();
    // Bottom-left is the black bar, while mid-left still shows the red half of the background.
    EXPECT_EQ(Shown(10, 590), 0u);
    EXPECT_EQ(Shown(10, 300), kRed & 0xFFFFFF);
}

// A default zoom past a hundred times, as the table prints it, is held there: the picture
// shows; an infinite one is no number.
TEST_F(DirectorPlanes, DefaultZoomsOfTablesAreHeld) {
    // A float far above a hundred, in the form the table prints it. Held at a hundred times about
    // the centre, screen x 100 maps to picture x 400 + (100 − 400) / 100 = 397, which is red, and
    // x 700 maps to 403, which is blue.
    TableString("bg/1/defzoom", "1000000000000000019884624838656.000000");
    ref_ptr<IGCDBNode> page = Page();
    Plane(page.Get(), "bg", 1, 0, 0, 4096);
    director->ComposePlanes(page.Get(), nullptr, 0);
    Settle();
    // Smoothed scaling leaves a step of rounding.
    EXPECT_GE(Shown(100, 300), 0xF00000u) << "the left half, a hundred times as large";
    EXPECT_LT(Shown(100, 300) & 0xFFFF, 0x10u);
    EXPECT_GE(Shown(700, 300) & 0xFF, 0xF0u);
    EXPECT_LT(Shown(700, 300), 0x100000u);
    // An infinite one is no number: the picture is drawn at no size.
    TableString("bg/2/filename", "halves.png");
    TableString("bg/2/defzoom", "inf");
    ref_ptr<IGCDBNode> none = Page();
    Plane(none.Get(), "bg", 2, 0, 0, 4096);
    director->ComposePlanes(none.Get(), page.Get(), 0);
    Settle();
    // With the picture drawn at no size, the screen stays black where the red half was.
    EXPECT_EQ(Shown(100, 300), 0u) << "drawn at no size";
}

// A standing picture and an overlap at the ends of 32 bits, on a page as a saved game may
// hold it, stay a dozen screens out, and the picture's zoom a hundred times either way.
TEST_F(DirectorPlanes, FarPlacementsOfPagesAreHeld) {
    stx_test::DrawPng(folder / "pic" / "mark.png", 20, 20, stx_test::Plain(kGreen));
    ref_ptr<IGCDBNode> far = Page();
    Plane(far.Get(), "bg", 1, 0, 0, 4096);
    Stand(far.Get(), 0, "ann");
    // Overwrites ann's plane_info: both positions at INT32_MAX, zoom INT32_MAX across and
    // INT32_MIN down.
    IGCDBDataLongArray* pos = far->CreateLongArray("plane/stand/0/plane_info/pos");
    pos->SetValue(INT32_MAX, 0);
    pos->SetValue(INT32_MAX, 1);
    IGCDBDataLongArray* zoom = far->CreateLongArray("plane/stand/0/plane_info/zoom");
    zoom->SetValue(INT32_MAX, 0);
    zoom->SetValue(INT32_MIN, 1);
    // The overlap's fields after the file: INT32_MAX, a value beyond 32 bits, and 999.
    far->CreateString("plane/overlap/name")->SetValue("mark.png,2147483647,-99999999999,999");
    director->ComposePlanes(far.Get(), nullptr, 0);
    auto* ann = dynamic_cast<GearScLayer*>(director->GetStandMng()->GetLayer(0));
    ASSERT_TRUE(ann && ann->CurrentSprite());
    const float* at = ann->CurrentSprite()->GetPosition();
    // Held at 10000, twelve and a half 800-pixel screens to the right.
    EXPECT_EQ(at[0], 10000.0f);
    // The y offset is also held at 10000, but a stand is measured from the screen's foot: 10000 +
    // 600 minus the sprite's height.
    EXPECT_EQ(at[1], float(10000 + 600 - ann->CurrentSprite()->GetSize()[1])) << "standing on the screen's foot";
    // Each zoom is held at kScZoomUnitsMax and keeps its sign.
    EXPECT_EQ(ann->PlaneInfo().zoomX, kScZoomUnitsMax);
    EXPECT_EQ(ann->PlaneInfo().zoomY, -kScZoomUnitsMax);
    GearSprite* overlap = director->Content("ov");
    ASSERT_NE(overlap, nullptr);
    // The overlap's centre (400, 300) is moved by offsets held at +10000 and −10000, and alpha 999
    // is held at 255.
    EXPECT_EQ(overlap->GetPosition()[0], 400.0f + 10000.0f);
    EXPECT_EQ(overlap->GetPosition()[1], 300.0f - 10000.0f);
    EXPECT_EQ(overlap->GetAlpha(), 255);
}

TEST_F(DirectorPlanes, AStandWhoseFileCannotBeOpenedIsReportedAndLeftOut) {
    // Declared before composing, so the report made during ComposePlanes is recorded.
    plat::ScopedRecordingSink boxes;
    TableString("stand/cid/stx", "missing.stx");
    ref_ptr<IGCDBNode> page = Page();
    Stand(page.Get(), 0, "cid");
    director->ComposePlanes(page.Get(), nullptr, 0);
    ASSERT_EQ(boxes.sink().shown.size(), 1u);
    // The box text is in code page 932 and is converted to UTF-8 to compare; the path is given
    // relative to the folder.
    EXPECT_EQ(plat::Cp932ToUtf8(boxes.sink().shown[0].text), "STXファイルがオープンできません(pic/missing.stx)");
    // No stand entry is kept for cid.
    EXPECT_TRUE(StandNames().empty());
}

TEST_F(DirectorPlanes, ThePageCheckReportsWhatTheTablesDoNotKnow) {
    ref_ptr<GearMemStream> trace(new GearMemStream());
    player->SetTraceStream(trace.Get(), false);
    // Turns on the file-existence check that the voice lines below depend on.
    SystemLong("check_avg/behavior/check_fileexist", 1);
    ref_ptr<IGCDBNode> page = Page();
    page->CreateLong("plane/bg/no")->SetValue(9);
    page->CreateLong("plane/cg/no")->SetValue(8);
    page->CreateString("text/name")->SetValue("far too long a name");
    // Text with a full-width opening bracket and no closing one.
    page->CreateString("text/text")->SetValue(Sjis("x＜open").c_str());
    Stand(page.Get(), 0, "zed");
    Stand(page.Get(), 1, "n");
    Stand(page.Get(), 2, "ann");
    // Overwrites the "default" cloth that Stand wrote, so slot 2 asks for cloth swim.
    page->CreateString("plane/stand/2/cloth")->SetValue("swim");
    Stand(page.Get(), 3, "ann");
    page->CreateLong("plane/stand/3/face")->SetValue(4);
    // Two voice names joined by a full-width at sign, each checked and reported on its own.
    page->CreateString("text/voice")->SetValue(Sjis("gone＠also").c_str());
    EXPECT_EQ(director->CheckPage(player.Get(), page.Get()), S_OK);
    // Reads the whole trace from the start into a string of its size.
    std::string report(trace->GetSize(), '\0');
    trace->Seek(0);
    trace->Read(report.data(), uint32_t(report.size()));
    report = plat::Cp932ToUtf8(report);
    for (const char* line : {"名前がはみ出している:far too long a name", "未定義のＢＧが使用されている:9",
                             "未定義のＣＧが使用されている:8", "未定義のキャラＩＤが使用されている:zed",
                             "未定義の服装ＩＤが使用されている:swim", "未定義の表情番号が使用されている:4",
                             "ボイスファイルが存在しない:gone", "ボイスファイルが存在しない:also",
                             "タグの閉じ忘れです:x＜open"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    // Report lines end in a carriage return, so ":n\r" would only appear if the narrator "n" were
    // reported as an undefined character.
    EXPECT_EQ(report.find(":n\r"), std::string::npos) << "the narrator passes";
    EXPECT_EQ(report.find("閉じ忘れです:far"), std::string::npos) << "a name without markup is whole";
    // CheckPage is given a player, and afterwards the director holds the fixture's player again.
    EXPECT_EQ(director->GetPlayer(), player.Get()) << "the player is put back";
}

}  // namespace
}  // namespace director_test
