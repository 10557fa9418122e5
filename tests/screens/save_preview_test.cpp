// The preview panel on its own over real saves: what it shows for used, empty and
// automatic saves, the large view's hover timings and the execute button's pop-in and
// glow on the virtual clock, and the conceal picture over the small thumbnail only.
#include <algorithm>

#include "engine/app/i_app.h"
#include "save_screen_fixture.h"

namespace screentest {
namespace {

// Adds helpers to the save screen fixture. They build a preview panel and slots from save files on
// disk, step frames against the virtual clock, and read back glow children and bitmap pixels so
// tests can compare them.
class SavePreview : public SaveScreenTest {
protected:
    // A panel on the root job, as the screen places it.
    ref_ptr<SaveDataPreview> MakePanel(bool loadMode) {
        // Both modes build the panel from the load layout picture. ASSERT_TRUE cannot be used in a
        // function that returns a value, so a missing layout is only reported here.
        ref_ptr<IGBg> layout = LoadGamePicture("pic/parts/save/load.pgx");
        EXPECT_TRUE(layout.Get());
        ref_ptr<SaveDataPreview> panel(new SaveDataPreview(layout.Get(), loadMode));
        // Hangs the panel under the root job with 1000 as the ordering argument. Each test
        // detaches the panel itself when it is done.
        GearFindService<GearRootJob>(IID_GearRootJob)->AddChild(panel.Get(), 1000);
        return panel;
    }
    // A slot as its list would load it.
    ref_ptr<AVGSaveDataItem> Slot(const std::string& name, int number) {
        // The slot's path is set before Load, so Load reads that file. The number passed here is
        // what the panel later shows, and 0 stands for an automatic save.
        ref_ptr<AVGSaveDataItem> item(new AVGSaveDataItem(0, number));
        item->Info().path = Path(name);
        item->Load();
        return item;
    }
    // All timings below are differences of this clock taken with unsigned 32-bit subtraction. That
    // subtraction still gives the right elapsed time if the counter wraps.
    static uint32_t Now() { return plat::CurrentClock().NowMs(); }
    // Runs frames until the condition holds (true) or ms have passed (false).
    static bool FramesUntil(const std::function<bool()>& done, uint32_t ms = 3000) {
        // The condition is checked before each frame, so one that already holds returns true
        // without stepping. The deadline is checked before stepping too, so by default the loop
        // gives up once more than 3000 ms have passed.
        const uint32_t start = Now();
        while (!done()) {
            if (Now() - start > ms) return false;
            AppFrameStep();
        }
        return true;
    }
    // Steps until at least ms have elapsed, so it can overshoot by up to one frame's delay.
    static void FramesFor(uint32_t ms) {
        const uint32_t start = Now();
        while (Now() - start < ms) AppFrameStep();
    }
    // Collects only the direct children of parent whose dynamic type is the execute button's glow
    // sprite. The EnumBegin, EnumNext and EnumEnd calls bracket a single walk over the children.
    static std::vector<SaveExecButton::doublesp*> Glows(GearJob* parent) {
        std::vector<SaveExecButton::doublesp*> glows;
        GearJobEnum* e = parent->EnumBegin();
        while (GearJob* child = parent->EnumNext(e))
            if (auto* glow = dynamic_cast<SaveExecButton::doublesp*>(child)) glows.push_back(glow);
        parent->EnumEnd(e);
        return glows;
    }
    // Copies width times height 32-bit pixels of the sprite's background. It returns an empty
    // vector when the sprite is null, GetBg fails or there is no picture, and tests read empty as
    // "shows no picture".
    static std::vector<uint32_t> Pixels(GearSpriteBg* sprite) {
        ref_ptr<IGBg> bg;
        RECT r{};
        if (!sprite || FAILED(sprite->GetBg(reinterpret_cast<IGBg**>(bg.Receive()), &r)) || !bg.Get()) return {};
        const uint32_t* bits = bg->GetBitsConst();
        return std::vector<uint32_t>(bits, bits + bg->GetSize()->cx * bg->GetSize()->cy);
    }
};

// One frame's tolerance on the virtual clock (the slowest frame delay of the settings).
constexpr uint32_t kFrame = 50;

// Runs once in save mode and once in load mode. It shows a used slot, then an automatic one, then
// an empty one on the same panel, so each Show must also clear what the slot before it had set.
TEST_F(SavePreview, WhatAUsedAnEmptyAndAnAutomaticSaveShow) {
    AtFirstPage([&] {
        // A plain save with CG 0 and its own page text. The automatic save below passes "autosave"
        // as its header title instead.
        Save("save04.sav", "第二章", 0, nullptr, "灯りが見えた。");
        Save("auto1.sav", "自動", 0, "autosave");
        for (bool loadMode : {false, true}) {
            ref_ptr<SaveDataPreview> panel = MakePanel(loadMode);
            ref_ptr<AVGSaveDataItem> used = Slot("save04.sav", 4), empty = Slot("save05.sav", 5),
                                     automatic = Slot("auto1.sav", 0);
            panel->Show(&used->Info());
            EXPECT_TRUE(panel->Thumb()->IsVisible());
            EXPECT_TRUE(panel->Number()->IsVisible());
            EXPECT_EQ(panel->Number()->GetValue(), 4);
            EXPECT_EQ(TextOf(panel->Title()), "第二章");
            EXPECT_EQ(TextOf(panel->PageText()), "灯りが見えた。");
            EXPECT_TRUE(panel->ExecButton()->HasParent());

            panel->Show(&automatic->Info());
            EXPECT_FALSE(panel->Number()->IsVisible()) << "an automatic save has no number";
            EXPECT_EQ(TextOf(panel->Title()), "自動");

            panel->Show(&empty->Info());
            if (loadMode) {
                // In load mode an empty slot must show none of these parts. A part counts as not
                // shown when it is either detached or hidden.
                for (GearSprite* part : {static_cast<GearSprite*>(panel->Frame()), static_cast<GearSprite*>(panel->Number()),
                                         static_cast<GearSprite*>(panel->Thumb()), static_cast<GearSprite*>(panel->Title()),
                                         static_cast<GearSprite*>(panel->ExecButton())})
                    EXPECT_FALSE(part->HasParent() && part->IsVisible());
            } else {
                // In save mode an empty slot still offers its frame, its number and the execute
                // button, so it can be saved into. It shows no picture, title or page text.
                EXPECT_TRUE(panel->Frame()->IsVisible());
                EXPECT_TRUE(panel->Number()->IsVisible());
                EXPECT_EQ(panel->Number()->GetValue(), 5);
                EXPECT_TRUE(panel->ExecButton()->IsVisible());
                EXPECT_FALSE(panel->Thumb()->IsVisible());
                EXPECT_FALSE(panel->Title()->IsVisible());
                EXPECT_FALSE(panel->PageText()->IsVisible());
            }
            // Detaching and then stepping a frame lets the removal take effect before the next
            // mode builds a new panel in the same place.
            panel->Detach();
            AppFrameStep();
        }
    });
}

// Hover timings of the large view, read from ViewPhase. Phase 0 is fading in, 1 is fully shown, 2
// is fading out and 3 is gone. The cursor at 790,590 stands for "outside" (SetUp parks it there
// too), and 600,200 for over the thumbnail.
TEST_F(SavePreview, TheLargeViewFollowsThePointerOnItsTimes) {
    AtFirstPage([&] {
        Save("save01.sav", "A");
        ref_ptr<SaveDataPreview> panel = MakePanel(true);
        ref_ptr<AVGSaveDataItem> slot = Slot("save01.sav", 1);
        panel->Show(&slot->Info());
        SaveDataPreview::ThumbSprite* thumb = panel->Thumb();
        // Lets the panel run a few frames so its large view exists before it is checked.
        FramesFor(100);
        ASSERT_TRUE(thumb->LargeView());
        EXPECT_FALSE(thumb->LargeView()->IsVisible());

        // In: the view starts fading in once the pointer has rested 700 ms.
        Window()->MoveCursorByUser(600, 200);
        const uint32_t in = Now();
        // Phases are seen only at frame boundaries. The delay is therefore accepted from 700 up to
        // 800 ms, which is two frames of kFrame.
        ASSERT_TRUE(FramesUntil([&] { return thumb->ViewPhase() == 0; }));
        EXPECT_GE(Now() - in, 700u);
        EXPECT_LE(Now() - in, 700u + 2 * kFrame);
        const uint32_t fadeIn = Now();
        // A quarter second into the half-second fade, the alpha must lie strictly between 150 and
        // 230. Bar 0 must fade in step with the view.
        FramesFor(250);
        EXPECT_TRUE(thumb->LargeView()->IsVisible());
        EXPECT_GT(thumb->LargeView()->GetAlpha(), 150);
        EXPECT_LT(thumb->LargeView()->GetAlpha(), 230);
        EXPECT_EQ(thumb->Bar(0)->GetAlpha(), thumb->LargeView()->GetAlpha());
        ASSERT_TRUE(FramesUntil([&] { return thumb->ViewPhase() == 1; }));
        EXPECT_GE(Now() - fadeIn, 500u);
        EXPECT_LE(Now() - fadeIn, 500u + 2 * kFrame);
        // One more frame after phase 1 begins, so the alpha has been written as fully opaque.
        AppFrameStep();
        EXPECT_EQ(thumb->LargeView()->GetAlpha(), 255);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(thumb->Bar(i)->IsVisible()) << i;

        // A short exit and return keeps it shown.
        Window()->MoveCursorByUser(790, 590);
        // Leaving for 200 ms is under the 300 ms exit delay. Returning then cancels the fade out,
        // and the view is still in phase 1 after 600 more ms.
        FramesFor(200);
        Window()->MoveCursorByUser(600, 200);
        FramesFor(600);
        EXPECT_EQ(thumb->ViewPhase(), 1);

        // Out for more than 300 ms: it fades out over 300 ms.
        Window()->MoveCursorByUser(790, 590);
        const uint32_t out = Now();
        ASSERT_TRUE(FramesUntil([&] { return thumb->ViewPhase() == 2; }));
        EXPECT_GE(Now() - out, 300u);
        EXPECT_LE(Now() - out, 300u + 2 * kFrame);
        const uint32_t fadeOut = Now();
        // The fade out itself also lasts 300 ms, measured from the start of phase 2.
        ASSERT_TRUE(FramesUntil([&] { return thumb->ViewPhase() == 3; }));
        EXPECT_GE(Now() - fadeOut, 300u);
        EXPECT_LE(Now() - fadeOut, 300u + 2 * kFrame);
        AppFrameStep();
        EXPECT_FALSE(thumb->LargeView()->IsVisible());
        EXPECT_FALSE(thumb->Bar(3)->IsVisible());
        panel->Detach();
    });
}

// The execute button pops in when a slot is shown, and two glows start a quarter second apart. It
// is sampled every frame for 1200 ms.
TEST_F(SavePreview, TheExecuteButtonPopsInAndSendsTwoFaintGlowsAQuarterSecondApart) {
    AtFirstPage([&] {
        Save("save01.sav", "A");
        ref_ptr<SaveDataPreview> panel = MakePanel(false);
        ref_ptr<AVGSaveDataItem> slot = Slot("save01.sav", 1);
        // Before any Show, the button is not attached to the panel at all.
        AppFrameStep();
        EXPECT_FALSE(panel->ExecButton()->HasParent());
        panel->Show(&slot->Info());
        const uint32_t start = Now();
        AppFrameStep();
        // One frame after Show, exactly two glow sprites hang directly under the panel.
        std::vector<SaveExecButton::doublesp*> glows = Glows(panel.Get());
        ASSERT_EQ(glows.size(), 2u);
        // Holding references keeps the glows alive after they leave the panel, so their HasParent
        // and alpha can still be read.
        ref_ptr<SaveExecButton::doublesp> first(glows[0]), second(glows[1]);
        uint32_t secondShows = 0, restAt = 0;
        uint8_t brightest = 0;
        while (Now() - start < 1200) {
            AppFrameStep();
            const uint32_t t = Now() - start;
            brightest = std::max({brightest, first->GetAlpha(), second->GetAlpha()});
            // Records the first frame on which the second glow has any alpha, and the first frame
            // on which the button reaches phase 2. Zero means "not yet seen".
            if (!secondShows && second->GetAlpha() > 0) secondShows = t;
            if (!restAt && panel->ExecButton()->Phase() == 2) restAt = t;
            // The button must be visible from the very first frames, during its pop-in.
            if (t < 80) {
                EXPECT_TRUE(panel->ExecButton()->IsVisible());
            }
        }
        EXPECT_GE(secondShows, 250u);
        EXPECT_LE(secondShows, 250u + 2 * kFrame);
        // The glows stay faint. Their highest alpha over the whole run must be above 20 and at
        // most 30.
        EXPECT_GT(brightest, 20);
        EXPECT_LE(brightest, 30);
        EXPECT_GE(restAt, 600u);
        EXPECT_LE(restAt, 600u + 2 * kFrame);
        EXPECT_FALSE(first->HasParent()) << "a glow leaves after 700 ms";
        EXPECT_FALSE(second->HasParent());
        EXPECT_TRUE(Glows(panel.Get()).empty());
        EXPECT_EQ(panel->ExecButton()->GetAlpha(), 255);
        panel->Detach();
    });
}

// With a conceal picture set for CG 12, the small thumbnail is covered. The 640 by 480 large view
// keeps the real picture.
TEST_F(SavePreview, AConcealedCgCoversTheSmallThumbnailsButNotTheLargeView) {
    AtFirstPage([&] {
        Save("save01.sav", "A", 12);
        ref_ptr<AVGSaveDataItem> plain = Slot("save01.sav", 1);
        // The conceal path is set only after the plain slot was loaded, so the two slots load the
        // same file with and without the cover.
        Player()->GetTableNode()->CreateString("cg/12/conceal")->SetValue("parts/save/btn_exec.pgx");
        ref_ptr<AVGSaveDataItem> covered = Slot("save01.sav", 1);
        ASSERT_TRUE(plain->Thumbnail() && covered->Thumbnail());
        EXPECT_NE(Pixels(plain->Thumbnail()), Pixels(covered->Thumbnail()));

        ref_ptr<SaveDataPreview> panel = MakePanel(true);
        panel->Show(&covered->Info());
        const std::vector<uint32_t> coveredSmall = Pixels(panel->Thumb());
        const std::vector<uint32_t> large = Pixels(panel->Thumb()->LargeView());
        // Clearing the setting and showing the same slot again changes the small thumbnail, so
        // Show reads the setting itself. The large view's pixels stay identical both times.
        Player()->GetTableNode()->CreateString("cg/12/conceal")->SetValue("");
        panel->Show(&covered->Info());
        EXPECT_NE(Pixels(panel->Thumb()), coveredSmall);
        EXPECT_EQ(Pixels(panel->Thumb()->LargeView()), large);
        EXPECT_EQ(large.size(), 640u * 480u);
        panel->Detach();
    });
}

// Each Load reads the file again. The slot starts empty, turns used once the save exists, and
// drops its thumbnail and title once the file is removed. Its number stays 3 throughout.
TEST_F(SavePreview, ASlotLoadedAgainFollowsItsFile) {
    AtFirstPage([&] {
        ref_ptr<AVGSaveDataItem> slot = Slot("save03.sav", 3);
        EXPECT_FALSE(slot->ShowsUsedLook());
        Save("save03.sav", "C");
        slot->Load();
        EXPECT_TRUE(slot->ShowsUsedLook());
        EXPECT_TRUE(slot->Thumbnail());
        ASSERT_TRUE(plat::RemoveFile(Path("save03.sav")));
        slot->Load();
        EXPECT_FALSE(slot->Info().exists);
        EXPECT_FALSE(slot->ShowsUsedLook());
        EXPECT_EQ(slot->Thumbnail(), nullptr);
        EXPECT_EQ(slot->TitleText(), nullptr);
        EXPECT_EQ(slot->Number()->GetValue(), 3);
    });
}

// A used slot whose picture could not be read (its list keeps neither picture nor tree)
// shows a blank thumbnail, not the picture of the slot shown before it.
TEST_F(SavePreview, AUsedSlotWithoutItsPictureShowsNoneOfTheSlotBefore) {
    // Runs in both modes: a real slot is shown first, so the panel holds a picture the next Show
    // could leave behind.
    AtFirstPage([&] {
        Save("save01.sav", "A");
        for (bool loadMode : {false, true}) {
            ref_ptr<SaveDataPreview> panel = MakePanel(loadMode);
            ref_ptr<AVGSaveDataItem> slot = Slot("save01.sav", 1);
            panel->Show(&slot->Info());
            ASSERT_FALSE(Pixels(panel->Thumb()).empty());
            // A copy of the used slot's info with number 2 and both the picture and the info tree
            // released. This imitates a used slot whose file could not be read.
            AVGSaveDataInfo unreadable = slot->Info();
            unreadable.slotNumber = 2;
            unreadable.thumbnail.Release();
            unreadable.info.Release();
            panel->Show(&unreadable);
            EXPECT_EQ(panel->Number()->GetValue(), 2);
            EXPECT_TRUE(Pixels(panel->Thumb()).empty()) << "the slot before's picture stayed";
            panel->Detach();
            AppFrameStep();
        }
    });
}

// Title size is chosen by byte length. Up to 16 bytes gives Large with 0, 17 to 22 gives Middle
// with 2, and 23 or more gives Small with 6. The table tests each boundary from both sides.
TEST_F(SavePreview, TitleSizesByByteLength) {
    const struct {
        size_t bytes;
        AvgSlotTitleSize size;
        int lower;
    } cases[] = {{0, AvgSlotTitleSize::Large, 0},   {16, AvgSlotTitleSize::Large, 0},  {17, AvgSlotTitleSize::Middle, 2},
                 {22, AvgSlotTitleSize::Middle, 2}, {23, AvgSlotTitleSize::Small, 6},  {200, AvgSlotTitleSize::Small, 6}};
    for (const auto& c : cases) {
        // Starting at -1 shows whether SlotTitleSize wrote the second result at all.
        int lower = -1;
        EXPECT_EQ(SlotTitleSize(c.bytes, &lower), c.size) << c.bytes;
        EXPECT_EQ(lower, c.lower) << c.bytes;
    }
}

}  // namespace
}  // namespace screentest
