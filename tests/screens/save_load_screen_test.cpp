// The save/load screen over a save folder made by the player's own writer: the pages,
// their slots' looks, numbers, dates and titles, saving and loading through the preview
// panel, the remembered page, and leaving by the close button or Escape.
#include "save_screen_fixture.h"

namespace screentest {
namespace {

// Sixteen and seventeen bytes of ASCII: the first test expects the sixteen-byte title in style
// Save16 and the seventeen-byte one in Save12, so these two lengths sit on either side of a change
// of title style.
const std::string kTitle16 = "ABCDEFGHIJKLMNOP";
const std::string kTitle17 = "ABCDEFGHIJKLMNOPQ";

// True only when all ten items of the page's list exist and have read their save info. A null item
// counts as not loaded, so a step that waits on this keeps returning false until the page has read
// every slot.
bool Loaded(const AVGSaveLoadScreen::View& view, int page) {
    AVGSaveList* list = view.lists[page];
    for (size_t i = 0; i < 10; ++i)
        if (!list->Item(i) || !list->Item(i)->Info().loaded) return false;
    return true;
}

// Gives -1 when the item has no number widget. The automatic-save page is checked for a null
// number, so -1 keeps such items apart from any numbered slot.
int64_t NumberOf(AVGSaveDataItem* item) { return item->Number() ? item->Number()->GetValue() : -1; }

// The pixels of the cell a button shows.
std::vector<uint32_t> ShownCell(GearBasicButton* button) {
    std::vector<uint32_t> pixels;
    // A null button, or one without parts, gives an empty vector. The page-button test checks that
    // the cells are not empty, so a missing look fails there.
    GearSpriteParts* parts = button ? button->GetParts() : nullptr;
    if (!parts) return pixels;
    // Walks the parts' children and keeps only sprite backgrounds that hand back a bitmap. Any
    // other child, and any sprite whose GetBg fails, is skipped.
    GearJobEnum* e = parts->EnumBegin();
    while (GearJob* child = parts->EnumNext(e)) {
        auto* sprite = dynamic_cast<GearSpriteBg*>(child);
        ref_ptr<IGBg> bg;
        RECT r{};
        if (!sprite || FAILED(sprite->GetBg(reinterpret_cast<IGBg**>(bg.Receive()), &r)) || !bg.Get()) continue;
        const uint32_t* const* lines = bg->GetLineTableConst();
        // Copies the rectangle row by row, left to right. The result holds width times height
        // pixels for each sprite, joined in the order the enumeration gives.
        for (int32_t y = r.top; y < r.bottom; ++y) pixels.insert(pixels.end(), lines[y] + r.left, lines[y] + r.right);
    }
    // Closes the enumeration opened by EnumBegin, once the loop has run out of children.
    parts->EnumEnd(e);
    return pixels;
}

// Two cells of one size whose pixels are the same but for the rounding of their edges and
// gradients, as they are seen (the colour weighed by the cover).
bool Alike(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Cells of different sizes are never alike. This also rejects an empty cell compared with a
    // drawn one.
    if (a.size() != b.size()) return false;
    // The alpha byte (shift 24) is compared as it stands. Each colour byte is first weighed by
    // alpha: for p = 0x80FF0000, red is 255 * 128 / 255 = 128. A fully transparent pixel therefore
    // weighs 0 in every colour channel, whatever colour it holds.
    auto seen = [](uint32_t p, int shift) {
        const int value = static_cast<int>((p >> shift) & 0xFF);
        return shift == 24 ? value : value * static_cast<int>(p >> 24) / 255;
    };
    // Every pixel must match in all four channels to within 8 after weighing. A single channel
    // further apart makes the cells different.
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(seen(a[i], shift) - seen(b[i], shift)) > 8) return false;
    return true;
}

// Adds nothing to the fixture. The save folder, the Step queue, the recorded questions and notices
// and the Save and SetTime helpers all come from SaveScreenTest.
class SaveLoadScreen : public SaveScreenTest {};

TEST_F(SaveLoadScreen, EveryPageShowsItsSlotsWithTheirLooksNumbersDatesAndTitles) {
    // 11 double-byte characters and one byte: 23 bytes.
    const std::string title23 = "港の灯りと小さな舟の話A";
    // The style expected for slot 12 on the second page rests on this byte count, so the test
    // stops here if the conversion gives any other length.
    ASSERT_EQ(Sjis(title23).size(), 23u);
    // A title is markup: its tags style it and are not shown.
    const std::string marked = "<#FF0000>[r]{x}";
    std::vector<std::string> autosaves;
    AtFirstPage([&] {
        Save("save01.sav", kTitle16);
        // Fixes the file's time, so the slot's date text can be checked exactly.
        SetTime("save01.sav", LocalSeconds(2026, 3, 7, 9, 5));
        Save("save02.sav", kTitle17);
        Save("save12.sav", title23);
        Save("save20.sav", marked);
        // The sixth page (numbers 51 to 60) is expected to show only its third item as used, and
        // this is the only save named in that way.
        Save("qsave03.sav", "Q");
        // Twelve automatic saves a minute apart; the two newest share one time.
        const time_t base = LocalSeconds(2026, 5, 1, 12, 0);
        for (int i = 0; i < 12; ++i) {
            // Gives names such as auto20260501120300.sav for i = 3, so the names sort in the same
            // order as i.
            const std::string name = GearFormatString("auto2026050112%02d0%d.sav", i, 0);
            Save(name, GearFormatString("auto %d", i), 0, "autosave");
            // min(i, 10) gives saves 10 and 11 the same time, base + 600. The order on the last
            // page then falls to the name, and saves 0 and 1 are the two oldest.
            SetTime(name, base + 60 * std::min(i, 10));
            autosaves.push_back(Path(name));
        }

        // Each step returns false while the page it needs has not read its slots. Once the page is
        // read, it checks the page and presses the next button.
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (!Loaded(view, 0)) return false;
            EXPECT_EQ(view.page, 0);
            // In load mode (Run(1)) there are seven pages: six of numbered slots and the automatic
            // saves. Save mode has five.
            EXPECT_EQ(view.lists.size(), 7u);
            EXPECT_EQ(view.pageButtons.size(), 7u);
            AVGSaveList* list = view.lists[0];
            EXPECT_TRUE(list->IsVisible());
            for (size_t i = 0; i < 10; ++i) {
                AVGSaveDataItem* item = list->Item(i);
                EXPECT_EQ(NumberOf(item), static_cast<int64_t>(i + 1));
                // Only slots 1 and 2 of the first page hold saves, so only they show the used
                // look, a thumbnail and a date.
                EXPECT_EQ(item->ShowsUsedLook(), i < 2) << i;
                EXPECT_EQ(item->Thumbnail() != nullptr, i < 2) << i;
                EXPECT_EQ(item->DateText() != nullptr, i < 2) << i;
            }
            EXPECT_EQ(TextOf(list->Item(0)->DateText()), "3 月07日09時05分");
            EXPECT_EQ(TextOf(list->Item(0)->TitleText()), kTitle16);
            EXPECT_EQ(StyleOf(list->Item(0)->TitleText()), GUID_AvgStyleSave16);
            EXPECT_EQ(TextOf(list->Item(1)->TitleText()), kTitle17);
            EXPECT_EQ(StyleOf(list->Item(1)->TitleText()), GUID_AvgStyleSave12);
            // The two title styles are placed two pixels apart vertically.
            EXPECT_EQ(list->Item(1)->TitleText()->GetPosition()[1] - list->Item(0)->TitleText()->GetPosition()[1], 2.0f);
            // The thumbnail is the slot's picture size.
            int w = 0, h = 0;
            list->Item(0)->Thumbnail()->GetSize(&w, &h);
            EXPECT_EQ(w, 64);
            EXPECT_EQ(h, 48);
            // Hidden pages have not read their files.
            EXPECT_FALSE(view.lists[1]->Item(1)->Info().loaded);
            view.pageButtons[1]->SetOn(true);
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (view.page != 1 || !Loaded(view, 1)) return false;
            EXPECT_FALSE(view.lists[0]->IsVisible());
            EXPECT_FALSE(view.lists[0]->Item(0)->IsVisible());
            EXPECT_FALSE(view.lists[0]->Item(0)->Thumbnail()->IsVisible());
            AVGSaveList* list = view.lists[1];
            // Page k holds the numbers 10k + 1 to 10k + 10: on page 1, item 0 is 11 and item 9 is
            // 20.
            for (size_t i = 0; i < 10; ++i) EXPECT_EQ(NumberOf(list->Item(i)), static_cast<int64_t>(i + 11));
            EXPECT_EQ(TextOf(list->Item(1)->TitleText()), title23);
            EXPECT_EQ(StyleOf(list->Item(1)->TitleText()), GUID_AvgStyleSave10);
            EXPECT_EQ(TextOf(list->Item(9)->TitleText()), "[r]{x}");
            view.pageButtons[5]->SetOn(true);
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (view.page != 5 || !Loaded(view, 5)) return false;
            AVGSaveList* list = view.lists[5];
            for (size_t i = 0; i < 10; ++i) {
                EXPECT_EQ(NumberOf(list->Item(i)), static_cast<int64_t>(i + 51));
                EXPECT_EQ(list->Item(i)->ShowsUsedLook(), i == 2) << i;
            }
            view.pageButtons[6]->SetOn(true);
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (view.page != 6 || !Loaded(view, 6)) return false;
            AVGSaveList* list = view.lists[6];
            // Newest first; the two of the same time both, the later name first; the
            // two oldest are left out.
            const std::vector<size_t> order = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
            for (size_t i = 0; i < 10; ++i) {
                // order maps each item to its index in autosaves. Item 0 is save 11, the later
                // name of the two sharing the newest time.
                EXPECT_EQ(list->Item(i)->Info().path, autosaves[order[i]]) << i;
                EXPECT_EQ(list->Item(i)->Number(), nullptr) << i;
                // Automatic saves carry slot number 0 and show no number widget.
                EXPECT_EQ(list->Item(i)->Info().slotNumber, 0);
                EXPECT_TRUE(list->Item(i)->ShowsUsedLook());
            }
            EXPECT_EQ(TextOf(list->Item(0)->TitleText()), "auto 11");
            return true;
        });
        // Run answers true when the screen is left without a load and the selected path stays
        // empty. The load test gets false and a path.
        StepEscape();
        AVGSaveLoadScreen screen;
        EXPECT_TRUE(screen.Run(1));
        EXPECT_EQ(screen.GetSelectedPath(), "");
    });
    EXPECT_TRUE(probe_->steps.empty()) << "the screen closed before every step ran";
}

TEST_F(SaveLoadScreen, ThreeAutomaticSavesLeaveTheOtherSlotsEmptyAndSaveModeHasFivePages) {
    AtFirstPage([&] {
        for (int i = 0; i < 3; ++i) Save(GearFormatString("auto%d.sav", i), "a", 0, "autosave");
        Step([&](const AVGSaveLoadScreen::View& view) {
            // A screen with five page buttons has no index 6 to press, so the step is taken
            // without pressing.
            if (view.pageButtons.size() == 5) return true;  // the save screen, below
            view.pageButtons[6]->SetOn(true);
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (view.page != 6 || !Loaded(view, 6)) return false;
            // The three automatic saves fill the first three items, and the other seven stay
            // without a file.
            for (size_t i = 0; i < 10; ++i) EXPECT_EQ(view.lists[6]->Item(i)->Info().exists, i < 3) << i;
            view.close->SetOn(true);
            return true;
        });
        AVGSaveLoadScreen load;
        EXPECT_TRUE(load.Run(1));

        Step([&](const AVGSaveLoadScreen::View& view) {
            EXPECT_EQ(view.lists.size(), 5u);
            EXPECT_EQ(view.pageButtons.size(), 5u);
            view.close->SetOn(true);
            return true;
        });
        AVGSaveLoadScreen save;
        EXPECT_TRUE(save.Run(0));
    });
    EXPECT_TRUE(probe_->steps.empty());
}

// The save screen's page buttons name its pages as the load screen's first five do: the
// picture holds a cell for each page of each screen.
TEST_F(SaveLoadScreen, TheSaveScreensPageButtonsLookAsTheLoadScreensForTheSamePages) {
    // looks[mode] collects one cell per page button, in button order.
    std::vector<std::vector<uint32_t>> looks[2];  // by mode: 0 save, 1 load
    AtFirstPage([&] {
        // Load first, then save. Each step is queued just before the Run that uses it, and it
        // closes that screen.
        for (int mode : {1, 0}) {
            Step([&looks, mode](const AVGSaveLoadScreen::View& view) {
                for (PatternButtonEx* button : view.pageButtons) looks[mode].push_back(ShownCell(button));
                view.close->SetOn(true);
                return true;
            });
            AVGSaveLoadScreen screen;
            EXPECT_TRUE(screen.Run(mode));
        }
    });
    ASSERT_EQ(looks[1].size(), 7u);
    ASSERT_EQ(looks[0].size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(looks[0][i].empty()) << "page " << i + 1;
        EXPECT_TRUE(Alike(looks[0][i], looks[1][i])) << "page " << i + 1;
    }
    // Page 2's load cell must differ from pages 3 to 7. This shows that Alike can tell different
    // cells apart, so the first-five match means something.
    for (size_t i = 2; i < 7; ++i) EXPECT_FALSE(Alike(looks[1][1], looks[1][i])) << "pages 2 and " << i + 1;
}

TEST_F(SaveLoadScreen, SavingIntoSlot37WritesTheFileRemembersPage3AndShowsTheNotice) {
    AtFirstPage([&] {
        Step([&](const AVGSaveLoadScreen::View& view) {
            // No save has been recorded yet, so the screen opens at the first page.
            EXPECT_EQ(view.page, 0) << "nothing saved yet";
            view.pageButtons[3]->SetOn(true);
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (view.page != 3 || !Loaded(view, 3)) return false;
            // Page 3, item 6 is slot 3 * 10 + 6 + 1 = 37.
            view.lists[3]->Item(6)->SetOn(true);  // slot 37
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            // The preview panel is attached only once a slot has been chosen, so this step waits
            // until then.
            if (!view.preview->HasParent()) return false;
            EXPECT_EQ(view.preview->Shown().slotNumber, 37);
            // An empty slot in save mode: frame, number and button, nothing else.
            EXPECT_TRUE(view.preview->Frame()->HasParent());
            EXPECT_TRUE(view.preview->Number()->IsVisible());
            EXPECT_EQ(view.preview->Number()->GetValue(), 37);
            EXPECT_FALSE(view.preview->Thumb()->IsVisible());
            EXPECT_FALSE(view.preview->Title()->HasParent());
            // Saving into an empty slot still asks first. That is the first of the two questions
            // checked after the run.
            view.preview->ExecButton()->SetOn(true);
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (Notices().empty()) return false;
            AVGSaveDataItem* item = view.lists[3]->Item(6);
            EXPECT_TRUE(item->ShowsUsedLook());
            EXPECT_TRUE(view.preview->Thumb()->IsVisible());
            EXPECT_EQ(TextOf(view.preview->Title()), "第一章");
            EXPECT_EQ(TextOf(view.preview->PageText()), "波の音がする。");
            return true;
        });
        // A frame later (a momentary button is on for one frame only), no to the
        // overwrite keeps the file.
        Step([&](const AVGSaveLoadScreen::View& view) {
            // Queues "no" for the next question, which is the overwrite question, since slot 37 is
            // now used.
            windows_->answers.push_back(false);
            view.preview->ExecButton()->SetOn(true);
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            // Waits until the second question has been asked and answered before closing.
            if (Questions().size() < 2 || windows_->asking) return false;
            view.close->SetOn(true);
            return true;
        });
        // The preview shows this title with the colour tag gone, and this page text, read back
        // from slot 37 after the save.
        saving_->title = Sjis("<#FF0000>第一章");
        saving_->text = Sjis("波の音がする。");
        Player()->UpdateThumbnail();
        AVGSaveLoadScreen screen;
        EXPECT_TRUE(screen.Run(0));
        EXPECT_TRUE(plat::IsFile(Path("save37.sav")));
        EXPECT_EQ(LastSaved(), 37);
        // The first question is for the empty slot, the second for overwriting it.
        EXPECT_EQ(Questions(), (std::vector<std::string>{"セーブしてもよろしいですか？", "上書きセーブしてもよろしいですか？"}));
        EXPECT_EQ(Notices(), (std::vector<std::string>{"セーブしました。"}));

        // The global save data holds the page for the next opening.
        Player()->GetGlobalNode()->CreateLong("/quorvin/system/lastsave")->SetValue(0);
        // The node was zeroed just before, so getting 37 back proves that the save stored the slot
        // in the global data on disk.
        ASSERT_EQ(Player()->LoadGlobal(), S_OK);
        EXPECT_EQ(LastSaved(), 37);
        // Slot 37 opens page 3, and its button is both on and blocked.
        Step([&](const AVGSaveLoadScreen::View& view) {
            EXPECT_EQ(view.page, 3);
            EXPECT_TRUE(view.lists[3]->IsVisible());
            EXPECT_TRUE(view.pageButtons[3]->IsOn());
            EXPECT_TRUE(view.pageButtons[3]->IsBlocked());
            view.close->SetOn(true);
            return true;
        });
        EXPECT_TRUE(AVGSaveLoadScreen().Run(0));
    });
    EXPECT_TRUE(probe_->steps.empty());
}

TEST_F(SaveLoadScreen, ASaveThatFailsSaysSoAndKeepsTheSlotEmpty) {
    AtFirstPage([&] {
        // A folder in the slot's place: the save cannot be written.
        ASSERT_TRUE(plat::MakeFolders(Path("save05.sav")));
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (!Loaded(view, 0)) return false;
            view.lists[0]->Item(4)->SetOn(true);
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (!view.preview->HasParent()) return false;
            view.preview->ExecButton()->SetOn(true);
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (Notices().empty()) return false;
            // The failed save leaves the slot with its empty look, and the exec button is off
            // again.
            EXPECT_FALSE(view.lists[0]->Item(4)->ShowsUsedLook());
            EXPECT_FALSE(view.preview->ExecButton()->IsOn());
            view.close->SetOn(true);
            return true;
        });
        Player()->UpdateThumbnail();
        EXPECT_TRUE(AVGSaveLoadScreen().Run(0));
        EXPECT_EQ(Notices(), (std::vector<std::string>{"セーブに失敗しました。"}));
        // A failed save records no slot, so the next opening falls back to the first page.
        EXPECT_EQ(LastSaved(), 0);
    });
    EXPECT_TRUE(probe_->steps.empty());
}

TEST_F(SaveLoadScreen, LoadingReturnsTheChosenPathAndAnEmptySlotShowsNothing) {
    AtFirstPage([&] {
        Save("save02.sav", "B");
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (!Loaded(view, 0)) return false;
            view.lists[0]->Item(0)->SetOn(true);  // empty
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (!view.preview->HasParent()) return false;
            // In load mode an empty slot shows no exec button and no frame, unlike save mode,
            // where the frame, number and button show.
            EXPECT_FALSE(view.preview->ExecButton()->HasParent());
            EXPECT_FALSE(view.preview->Frame()->HasParent());
            view.lists[0]->Item(1)->SetOn(true);
            return true;
        });
        Step([&](const AVGSaveLoadScreen::View& view) {
            if (!view.preview->ExecButton()->HasParent()) return false;
            // Item 1 of the first page is slot 2, the one saved above.
            EXPECT_EQ(view.preview->Shown().slotNumber, 2);
            view.preview->ExecButton()->SetOn(true);
            return true;
        });
        AVGSaveLoadScreen screen;
        // Choosing a load makes Run answer false and hand over the file's path.
        EXPECT_FALSE(screen.Run(1));
        EXPECT_EQ(screen.GetSelectedPath(), Path("save02.sav"));
        EXPECT_EQ(Questions(), (std::vector<std::string>{"ロードしてもよろしいですか？"}));
    });
    EXPECT_TRUE(probe_->steps.empty());
}

TEST_F(SaveLoadScreen, EscapeClosesAndARememberedPageOutOfRangeOpensAValidPage) {
    AtFirstPage([&] {
        for (int mode : {0, 1}) {
            // 999 is past every page and lands on page 4, the last of the save screen's five. Load
            // mode gets page 4 as well, not its last page.
            Player()->GetGlobalNode()->CreateLong("/quorvin/system/lastsave")->SetValue(999);
            Step([&](const AVGSaveLoadScreen::View& view) {
                EXPECT_EQ(view.page, 4);
                EXPECT_TRUE(view.lists[4]->IsVisible());
                return true;
            });
            StepEscape();
            AVGSaveLoadScreen screen;
            EXPECT_TRUE(screen.Run(mode)) << mode;
            EXPECT_TRUE(probe_->steps.empty()) << mode;
        }
    });
}

TEST_F(SaveLoadScreen, TheRememberedSlotPicksItsPage) {
    // The cases map a remembered slot to its page: 1 to 10 give 0, 11 gives 1, 37 gives 3, and 41
    // and 50 give 4. 999 is held at 4, and 0 and negative slots give 0.
    const struct {
        int64_t slot;
        int page;
    } cases[] = {{0, 0}, {1, 0}, {10, 0}, {11, 1}, {37, 3}, {41, 4}, {50, 4}, {999, 4}, {-7, 0}, {-100000, 0}};
    for (const auto& c : cases) EXPECT_EQ(AVGSaveLoadScreen::PageOfSlot(c.slot), c.page) << c.slot;
}

}  // namespace
}  // namespace screentest
