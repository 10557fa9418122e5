/*
 * Exercises plat::ui::Dialog without a window. Sheets built from page templates, plain dialogs and
 * a folder chooser are driven in two ways: by direct calls such as Open, PressOk, Click, Type and
 * Slide, or by Post followed by Pump. A handler records each (page, id, code) it hears. The tests
 * fix when pages are initialised and applied, how control values are clamped and reported, and
 * which controls the keyboard reaches by Tab. RunDialog is checked feeding scripted steps on the
 * virtual clock between frames, and ClipSjis is checked on its own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "platform/text_encoding.h"
#include "platform/ui.h"

namespace {

using plat::ui::ControlKind;
using plat::ui::Dialog;
using What = Dialog::Input::What;

// The text is moved in as the control's Shift-JIS caption. group stays 0 unless given; the radio
// tests set it to 1 or 2 to form groups.
plat::ui::ControlTemplate Ctl(ControlKind kind, int id, std::string text = {}, int group = 0) {
    plat::ui::ControlTemplate control;
    control.kind = kind;
    control.id = id;
    control.textSjis = std::move(text);
    control.group = group;
    return control;
}

// An Input with only its kind set and every other field at its default, which is enough for the
// Ok, Cancel and CloseBox posts below.
Dialog::Input In(What what) {
    Dialog::Input input;
    input.what = what;
    return input;
}

// One handler call as the fixtures record it. The defaulted == lets EXPECT_EQ compare whole
// vectors of calls.
struct Heard {
    int page, id;
    uint32_t code;
    bool operator==(const Heard&) const = default;
};

// Two pages whose controls are listed out of id order, with a label that has no id.
std::vector<plat::ui::PageTemplate> TwoPages() {
    plat::ui::PageTemplate first{"one", 100, 100, {}};
    // Listed as 12, label, 10, 11 so the tests can show that notifications follow id order (10,
    // 11, 12) rather than listing order, and that the id-0 label hears nothing.
    first.controls = {Ctl(ControlKind::TrackBar, 12),
                      Ctl(ControlKind::Label, 0, "label"),
                      Ctl(ControlKind::CheckBox, 10, "check"),
                      Ctl(ControlKind::EditBox, 11)};
    plat::ui::PageTemplate second{"two", 100, 100, {}};
    second.controls = {Ctl(ControlKind::DropDown, 21), Ctl(ControlKind::PushButton, 20, "push")};
    return {first, second};
}

// The handler captures this, so a fixture is used only where it was built; a moved copy would
// still report into the original's vector.
struct SheetFixture {
    std::vector<Heard> heard;
    // At 0 it refuses nothing: the id-less label is never notified, as the expectations below show
    // only 10, 11 and 12 hearing.
    int refuseId = 0;  // the control that refuses an apply
    std::unique_ptr<Dialog> sheet = Dialog::MakeSheet("sheet", TwoPages(), 0, [this](Dialog&, int page, int id, uint32_t code) {
        heard.push_back({page, id, code});
        // The expectations write the codes as numbers: 0 for the init a page gets when first
        // shown, and 3 for an apply.
        return !(code == Dialog::kApply && id == refuseId);
    });
};

// Open initialises only the start page, in id order. OK applies only pages that have been created.
TEST(DialogSheet, InitialisesAPageOnceWhenFirstShownAndAppliesShownPagesInIdOrder) {
    SheetFixture f;
    f.sheet->Open();
    EXPECT_EQ(f.heard, (std::vector<Heard>{{0, 10, 0}, {0, 11, 0}, {0, 12, 0}}));
    f.heard.clear();
    f.sheet->PressOk();  // only the page shown hears the apply
    EXPECT_EQ(f.heard, (std::vector<Heard>{{0, 10, 3}, {0, 11, 3}, {0, 12, 3}}));
    EXPECT_TRUE(f.sheet->Ended());
    EXPECT_EQ(f.sheet->Result(), Dialog::kIdOk);

    // Showing page 1 and going back creates both pages. The later OK then has two pages to walk.
    SheetFixture g;
    g.sheet->Open();
    g.sheet->ShowPage(1);
    g.sheet->ShowPage(0);
    g.sheet->ShowPage(1);
    g.heard.clear();
    g.refuseId = 11;
    g.sheet->PressOk();
    // The walk stops at the refusal, so 12 and all of page 1 hear nothing. The sheet neither ends
    // nor stays on page 1.
    EXPECT_EQ(g.heard, (std::vector<Heard>{{0, 10, 3}, {0, 11, 3}})) << "the walk stops at the refusal";
    EXPECT_FALSE(g.sheet->Ended());
    EXPECT_EQ(g.sheet->CurrentPage(), 0) << "the sheet shows the page that refused";
    g.refuseId = 0;
    g.heard.clear();
    g.sheet->PressOk();
    // Page 0 and then page 1, each in id order: page 1 lists 21 before 20 but hears 20 first.
    EXPECT_EQ(g.heard, (std::vector<Heard>{{0, 10, 3}, {0, 11, 3}, {0, 12, 3}, {1, 20, 3}, {1, 21, 3}}));
    EXPECT_EQ(g.sheet->Result(), Dialog::kIdOk);
}

// Apply stays disabled until MarkChanged. A refused apply leaves it enabled for a retry, and a
// successful one disables it again without ending the sheet.
TEST(DialogSheet, ApplyNeedsAChangeAndKeepsTheSheetOpen) {
    SheetFixture f;
    f.sheet->Open();
    f.heard.clear();
    f.sheet->PressApply();
    EXPECT_TRUE(f.heard.empty()) << "Apply is disabled until a handler marks a change";
    f.sheet->MarkChanged();
    f.refuseId = 12;
    f.sheet->PressApply();
    EXPECT_TRUE(f.sheet->ApplyEnabled()) << "a refused apply leaves it enabled";
    f.refuseId = 0;
    f.sheet->PressApply();
    EXPECT_FALSE(f.sheet->ApplyEnabled());
    EXPECT_FALSE(f.sheet->Ended());
}

TEST(DialogSheet, CancelAndTheCloseBoxEndWithoutApplying) {
    for (const What what : {What::Cancel, What::CloseBox}) {
        SheetFixture f;
        f.sheet->Open();
        f.heard.clear();
        f.sheet->Post(In(what));
        // Pump returning false goes with the sheet having ended, here with kIdCancel and no apply
        // heard.
        EXPECT_FALSE(f.sheet->Pump());
        EXPECT_EQ(f.sheet->Result(), Dialog::kIdCancel);
        EXPECT_TRUE(f.heard.empty());
    }
}

TEST(DialogSheet, OpensOnItsStartPageOrTheFirst) {
    // Start 2 and -1 lie outside the two pages and fall back to page 0. In every case only the
    // shown page is created.
    for (const auto& [start, shown] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}, {-1, 0}}) {
        auto sheet = Dialog::MakeSheet("s", TwoPages(), start, nullptr);
        sheet->Open();
        EXPECT_EQ(sheet->CurrentPage(), shown) << start;
        EXPECT_TRUE(sheet->PageCreated(shown));
        EXPECT_FALSE(sheet->PageCreated(1 - shown));
    }
}

TEST(DialogControls, UsingAControlChangesItThenNotifies) {
    std::vector<std::tuple<int, bool, int, std::string>> seen;  // id, checked, pos, text when heard
    // The handler reads the controls as they are when it is called, so each tuple shows the state
    // just after the change.
    auto sheet = Dialog::MakeSheet("s", TwoPages(), 0, [&](Dialog& d, int, int id, uint32_t code) {
        if (code != Dialog::kInit)
            seen.emplace_back(id, d.Find(10)->checked, d.Find(12)->pos, d.Find(11)->text + "/" + std::to_string(code));
        // Init is where the handler sets the track bar's range to -5..5 and the edit box's byte
        // limit; later Slide and Type calls are clamped to these.
        if (code == Dialog::kInit && id == 12) d.Find(12)->rangeMin = -5, d.Find(12)->rangeMax = 5;
        if (code == Dialog::kInit && id == 11) d.Find(11)->byteLimit = 5;
        return true;
    });
    sheet->Open();
    sheet->Click(10);
    // 9 is above the range maximum 5, so the position stored and reported with code 1 is 5.
    sheet->Slide(12, 9, false);  // clamped to the range
    sheet->Slide(12, -2, true);  // let go: changed, then the end of the move
    const std::string kana = plat::Utf8ToCp932("あいう");
    // "ab" plus three double-byte characters is 8 bytes. Keeping 5 would split the second
    // character, so 4 bytes are kept: "ab" and the first character.
    sheet->Type(11, "ab" + kana);  // 2 + 6 bytes cut to 5 on a whole character
    // Clipping gives the same 4 bytes already stored, so no notification follows.
    sheet->Type(11, "ab" + kana);  // the same text again: no change
    EXPECT_EQ(seen, (std::vector<std::tuple<int, bool, int, std::string>>{
                        {10, true, 0, "/1"},
                        {12, true, 5, "/1"},
                        {12, true, -2, "/1"},
                        {12, true, -2, "/11"},
                        {11, true, -2, "ab" + kana.substr(0, 2) + "/1"}}));
}

// A read-only edit box ignores Type, and a disabled button ignores Click: nothing is stored and
// nothing is heard. Flags changed on the live control through Find take effect at once.
TEST(DialogControls, DisabledAndReadOnlyControlsTakeNothing) {
    std::vector<int> heard;
    plat::ui::PageTemplate page{"p", 10, 10, {}};
    page.controls = {Ctl(ControlKind::EditBox, 5), Ctl(ControlKind::PushButton, 6, "b")};
    page.controls[0].readOnly = true;
    auto dialog = Dialog::MakePlain("d", page, true, [&](Dialog&, int, int id, uint32_t code) {
        if (code == Dialog::kChanged) heard.push_back(id);
        return true;
    });
    dialog->Open();
    dialog->Type(5, "x");
    dialog->Find(6)->enabled = false;
    dialog->Click(6);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(dialog->Find(5)->text, "");
    dialog->Find(5)->readOnly = false;
    dialog->Find(6)->enabled = true;
    dialog->Type(5, "x");
    dialog->Click(6);
    EXPECT_EQ(heard, (std::vector<int>{5, 6}));
}

// Buttons 1 and 2 share group 1, and 3 is alone in group 2. Clicking 2 unchecks 1 but leaves 3
// checked.
TEST(DialogControls, ARadioButtonUnchecksOnlyItsOwnGroup) {
    plat::ui::PageTemplate page{"p", 10, 10, {}};
    page.controls = {Ctl(ControlKind::RadioButton, 1, "a", 1),
                     Ctl(ControlKind::RadioButton, 2, "b", 1),
                     Ctl(ControlKind::RadioButton, 3, "c", 2)};
    auto dialog = Dialog::MakePlain("d", page, true, nullptr);
    dialog->Open();
    dialog->Click(3);
    dialog->Click(1);
    dialog->Click(2);
    EXPECT_FALSE(dialog->Find(1)->checked);
    EXPECT_TRUE(dialog->Find(2)->checked);
    EXPECT_TRUE(dialog->Find(3)->checked);
}

// A page as the settings' pages are laid out: labels and a group box between controls, a
// disabled list, and three radio buttons of one group, the second checked.
plat::ui::PageTemplate KeyboardPage() {
    plat::ui::PageTemplate page{"keys", 100, 100, {}};
    page.controls = {Ctl(ControlKind::GroupBox, 0, "group"),
                     Ctl(ControlKind::CheckBox, 30, "check"),
                     Ctl(ControlKind::Label, 0, "label"),
                     Ctl(ControlKind::DropDown, 31),
                     Ctl(ControlKind::RadioButton, 32, "a", 1),
                     Ctl(ControlKind::RadioButton, 33, "b", 1),
                     Ctl(ControlKind::RadioButton, 34, "c", 1),
                     Ctl(ControlKind::PushButton, 35, "push"),
                     Ctl(ControlKind::EditBox, 36),
                     Ctl(ControlKind::TrackBar, 37)};
    return page;
}

using plat::ui::KeyStop;
using Where = KeyStop::Where;

// The expected round: the tab strip, then the page's controls in listing order, with the radio
// group standing as its checked button 33, then OK and Cancel. Labels, the group box and the
// disabled list 31 are left out, and so is Apply while it is disabled.
TEST(DialogKeyStops, TabGoesRoundTheStripThePagesControlsInTheirOrderAndTheSheetsButtons) {
    auto sheet = Dialog::MakeSheet("s", {KeyboardPage(), TwoPages()[0]}, 0, nullptr);
    sheet->Open();
    sheet->Find(31)->enabled = false;
    sheet->Find(33)->checked = true;
    const std::vector<KeyStop> round = {{Where::Tabs, 0},    {Where::Control, 30}, {Where::Control, 33},
                                        {Where::Control, 35}, {Where::Control, 36}, {Where::Control, 37},
                                        {Where::Ok, 0},       {Where::Cancel, 0}};
    EXPECT_EQ(sheet->KeyStops(), round);
    // Forward from each stop to the next and round the end; backward the other way.
    for (size_t i = 0; i < round.size(); ++i) {
        // Forward from the last stop (Cancel) wraps to the tab strip, and backward from the tab
        // strip wraps to Cancel.
        EXPECT_EQ(sheet->NextKeyStop(round[i], false), round[(i + 1) % round.size()]) << i;
        EXPECT_EQ(sheet->NextKeyStop(round[(i + 1) % round.size()], true), round[i]) << i;
    }
    // A radio button the pointer put the keyboard on stands for its group; a place outside
    // the round (a disabled list, none at all) starts it from either end.
    EXPECT_EQ(sheet->NextKeyStop(KeyStop{Where::Control, 34}, false), (KeyStop{Where::Control, 35}));
    EXPECT_EQ(sheet->NextKeyStop(KeyStop{Where::Control, 32}, true), (KeyStop{Where::Control, 30}));
    // 31 is disabled and not on the round, so forward starts again from the first stop; a missing
    // place going backward starts from the last.
    EXPECT_EQ(sheet->NextKeyStop(KeyStop{Where::Control, 31}, false), (KeyStop{Where::Tabs, 0}));
    EXPECT_EQ(sheet->NextKeyStop(std::nullopt, true), (KeyStop{Where::Cancel, 0}));
    // Apply takes the keyboard once it is enabled; the list once enabled again.
    sheet->MarkChanged();
    sheet->Find(31)->enabled = true;
    // Once Apply is enabled it joins the round after Cancel and so sits between Cancel and the tab
    // strip.
    EXPECT_EQ(sheet->NextKeyStop(KeyStop{Where::Cancel, 0}, false), (KeyStop{Where::Apply, 0}));
    EXPECT_EQ(sheet->NextKeyStop(KeyStop{Where::Tabs, 0}, true), (KeyStop{Where::Apply, 0}));
    EXPECT_EQ(sheet->NextKeyStop(KeyStop{Where::Control, 30}, false), (KeyStop{Where::Control, 31}));
    // The round is the shown page's.
    sheet->ShowPage(1);
    // On page 1 the first control in listing order is track bar 12, even though 10 has the lower
    // id.
    EXPECT_EQ(sheet->NextKeyStop(KeyStop{Where::Tabs, 0}, false), (KeyStop{Where::Control, 12}));
    // 30 is not on page 1's round, so forward restarts at the tab strip.
    EXPECT_EQ(sheet->NextKeyStop(KeyStop{Where::Control, 30}, false), (KeyStop{Where::Tabs, 0}));
}

// No button is checked here, so the group's stop is its first enabled button in listing order:
// with 32 disabled that is 33.
TEST(DialogKeyStops, ARadioGroupWithNoneCheckedIsReachedAtItsFirstEnabledButton) {
    auto sheet = Dialog::MakeSheet("s", {KeyboardPage()}, 0, nullptr);
    sheet->Open();
    sheet->Find(32)->enabled = false;
    EXPECT_EQ(sheet->NextKeyStop(KeyStop{Where::Control, 31}, false), (KeyStop{Where::Control, 33}));
    sheet->Find(33)->enabled = sheet->Find(34)->enabled = false;
    EXPECT_EQ(sheet->NextKeyStop(KeyStop{Where::Control, 31}, false), (KeyStop{Where::Control, 35}))
        << "a group of disabled buttons takes no keyboard";
}

TEST(DialogPlain, EnterPressesTheDefaultButtonAndEscapeOrTheCloseBoxIsCancel) {
    struct Case {
        bool withDefault;
        What what;
        int heardId;
    };
    // With a default button, Ok notifies button 7, whose handler ends the dialog with 70. Without
    // one, Ok is heard under kIdOk, and Cancel or CloseBox under kIdCancel; these leave the dialog
    // open because the handler ends it only for 7.
    for (const Case c : {Case{true, What::Ok, 7}, Case{false, What::Ok, Dialog::kIdOk}, Case{true, What::Cancel, Dialog::kIdCancel},
                         Case{true, What::CloseBox, Dialog::kIdCancel}}) {
        plat::ui::PageTemplate page{"p", 10, 10, {}};
        page.controls = {Ctl(ControlKind::PushButton, 7, "go")};
        page.controls[0].defaultButton = c.withDefault;
        std::vector<int> heard;
        auto dialog = Dialog::MakePlain("d", page, true, [&](Dialog& d, int, int id, uint32_t code) {
            if (code == Dialog::kChanged) heard.push_back(id);
            if (id == 7 && code == Dialog::kChanged) d.End(70);
            return true;
        });
        dialog->Open();
        dialog->Post(In(c.what));
        dialog->Pump();
        EXPECT_EQ(heard, std::vector<int>{c.heardId});
        EXPECT_EQ(dialog->Ended(), c.heardId == 7) << "only its handler ends a plain dialog";
    }
}

// The chooser opens on "/bad", which the check rejects, so OK does nothing. After choosing
// "/good", OK ends with kIdOk and the chosen path.
TEST(DialogFolder, OkTakesOnlyAFolderTheCheckAccepts) {
    auto chooser = Dialog::MakeFolderChooser("t", "/bad", [](const std::string& path) { return path != "/bad"; });
    chooser->Open();
    EXPECT_FALSE(chooser->FolderAccepted());
    chooser->PressOk();
    EXPECT_FALSE(chooser->Ended());
    chooser->ChooseFolder("/good");
    chooser->PressOk();
    EXPECT_EQ(chooser->Result(), Dialog::kIdOk);
    EXPECT_EQ(chooser->FolderPath(), "/good");
}

TEST(ClipSjis, CutsOnWholeCharacters) {
    const std::string a = plat::Utf8ToCp932("あ");  // two bytes
    // "a" plus a two-byte character at limit 2 keeps only "a", since 2 bytes would split the
    // character. Two such characters at limit 3 keep one of them.
    for (const auto& [text, limit, kept] : std::vector<std::tuple<std::string, size_t, std::string>>{
             {"abc", 5, "abc"}, {"abc", 2, "ab"}, {"a" + a, 2, "a"}, {"a" + a, 3, "a" + a}, {a + a, 3, a}, {"", 0, ""}})
        EXPECT_EQ(plat::ui::ClipSjis(text, limit), kept) << limit;
}

// In a window: the scripted steps reach the dialog on the virtual clock while frames go on.
TEST(DialogSession, RunsScriptedStepsOnTheVirtualClockBetweenFrames) {
    // The virtual clock starts at 1000 ms, and nothing advances it but the WaitUntil calls in the
    // frame callback.
    plat::ScopedVirtualClock clock(1000);
    plat::HeadlessPlatform platform;
    auto owned = platform.CreateWindow(plat::WindowDesc{});
    auto& window = static_cast<plat::HeadlessWindow&>(*owned);
    SheetFixture f;
    // The last argument is a delay counted from the step before: the click lands at 1100 and OK 50
    // ms later at 1150.
    window.overlay.dialogScript.push_back(plat::HeadlessOverlay::Step(What::Click, 10, 0, 100));
    window.overlay.dialogScript.push_back(plat::HeadlessOverlay::Step(What::Ok, 0, 0, 50));
    std::vector<uint32_t> clicked;
    int frames = 0;
    // Each frame moves the clock on by 10 ms. The 150 ms the script spans therefore takes at least
    // 15 frames.
    const int result = plat::ui::RunDialog(window, *f.sheet, [&] {
        ++frames;
        EXPECT_TRUE(window.overlay.NeedsFrames());
        if (f.sheet->Find(10)->checked && clicked.empty()) clicked.push_back(clock.clock().NowMs());
        platform.WaitUntil(clock.clock().NowMs() + 10);
    });
    EXPECT_EQ(result, Dialog::kIdOk);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], 1100u);
    EXPECT_EQ(clock.clock().NowMs(), 1150u);
    EXPECT_GE(frames, 15);
    // Once the dialog has ended, the overlay holds none, and its caption log shows the one dialog
    // opened.
    EXPECT_TRUE(window.overlay.dialogs.empty());
    EXPECT_EQ(window.overlay.dialogCaptions, std::vector<std::string>{"sheet"});

    // The window going ends a dialog as gone.
    SheetFixture g;
    // Destroying the window from inside the frame callback ends the run with kGone, not with a
    // button result.
    const int gone = plat::ui::RunDialog(window, *g.sheet, [&] { window.Destroy(); });
    EXPECT_EQ(gone, Dialog::kGone);
}

}  // namespace
