/*
 * Drives the menu bar through its tree of menu nodes: adding items by backslash-separated paths,
 * numbering items and command ids, building the platform menu, keeping radio groups to one checked
 * item, dispatching chosen commands, and showing or hiding the bar both directly and through the
 * manager job that watches the cursor over frames of virtual time. The fixture starts the window,
 * clock, root job and input services; Install then puts the bar and its manager on the window.
 * TearDown takes the bar off the window before releasing the bar and the manager, then stops the
 * services.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/frame/input.h"
#include "engine/frame/menubar.h"
#include "engine/frame/menubar_mng.h"
#include "engine/frame/window.h"
#include "engine/image/bg.h"
#include "engine/job/root_job.h"
#include "engine/registry/counter.h"
#include "engine/registry/if_singleton.h"
#include "engine/registry/interface_mng.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "tests/support/frame_services.h"
#include "tests/support/registry_scope.h"

namespace {

// Records every call of a command: (parameter, item caption or "<none>").
struct Calls {
    // Pairs are kept in call order; the callbacks capture this, so a Calls must outlive every
    // callback made from it.
    std::vector<std::pair<unsigned long, std::string>> seen;
    ref_ptr<IGMenuCallback> Make() {
        return ref_ptr<IGMenuCallback>(new GearMenuCallback([this](unsigned long param, IGCDBNode* item) {
            const char* caption = item && item->FindString("string") ? item->FindString("string")->GetValue() : nullptr;
            seen.emplace_back(param, caption ? caption : "<none>");
        }));
    }
};

// Missing node or key reads as -1 here and as an empty string in Str, so expectations can compare
// plain values.
int Long(IGCDBNode* node, const char* key) {
    IGCDBDataLong* value = node ? node->FindLong(key) : nullptr;
    return value ? value->GetValue() : -1;
}
std::string Str(IGCDBNode* node, const char* key) {
    IGCDBDataString* value = node ? node->FindString(key) : nullptr;
    return value && value->GetValue() ? value->GetValue() : "";
}

// The main window on the headless backend, a frame clock on virtual time, a root job
// and input, as the application publishes them.
class Menubar : public gear_test::FrameServicesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartServices(100, 50, false));
        bar = ref_ptr<GearMenubar>(new GearMenubar());
    }
    void TearDown() override {
        // The bar is taken off the window only while the window still exists, before the
        // references below are released.
        if (window.Get()) window->SetMenubar(ref_ptr<GearMenubar>(), nullptr);
        manager.Release();
        bar.Release();
        StopServices();
    }
    // The bar on the window with its manager and hook, as the game sets it up.
    void Install() {
        manager = ref_ptr<GearMenubarMng>(new GearMenubarMng());
        window->SetMenubar(bar, manager.Get());
        bar->AttachToWindow(window.Get());
    }
    // One frame at the given virtual time: messages, clock, input, jobs.
    void FrameAt(uint32_t ms) {
        // Messages posted through the overlay are delivered here, so a choice or dismissal is
        // handled within the same frame's job run.
        platform.WaitUntil(ms);
        counter->Update();
        input->Update(true);
        root->RunFrame();
    }
    int AddCommand(const char* path, Calls& calls, unsigned long param = 0, int type = GEAR_MENU_COMMAND) {
        // Every command starts unchecked and enabled with a fresh callback; the return value is
        // the item's index in its own menu.
        return bar->AddItem(nullptr, path, type, GEAR_MENU_UNCHECKED | GEAR_MENU_ENABLED, calls.Make().Get(), param);
    }
    plat::HeadlessOverlay& Ui() { return hw->overlay; }

    ref_ptr<GearMenubar> bar;
    ref_ptr<GearMenubarMng> manager;
};

TEST_F(Menubar, PathsMakeOnePopupPerCaptionAndNumberItemsInOrder) {
    Calls calls;
    EXPECT_EQ(AddCommand("A\\B", calls), 0);
    EXPECT_EQ(AddCommand("A\\C", calls), 1);
    // Root children are named by their index, so "0" is the A popup; the second path reuses it
    // instead of adding node "1".
    IGCDBNode* a = bar->RootMenu()->FindNode("0");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Str(a, "string"), "A");
    EXPECT_EQ(Long(a, "type"), GEAR_MENU_SUBMENU);
    EXPECT_EQ(bar->RootMenu()->FindNode("1"), nullptr) << "one submenu for both paths";
    IGCDBNode* items = a->FindNode("submenu");
    EXPECT_EQ(Str(items->FindNode("0"), "string"), "B");
    EXPECT_EQ(Str(items->FindNode("1"), "string"), "C");
    // callback_handle counts from 1 across the whole bar: B got 1 and C got 2, which is why
    // FindItemByCommand(2) finds C.
    EXPECT_EQ(Long(items->FindNode("0"), "callback_handle"), 1);
    EXPECT_EQ(Long(items->FindNode("1"), "callback_handle"), 2);
    EXPECT_EQ(bar->FindItem(nullptr, "A\\C"), items->FindNode("1"));
    EXPECT_EQ(bar->FindItemByCommand(2, bar->RootMenu()), items->FindNode("1"));

    // Lookups with empty paths, missing submenus and duplicate captions.
    EXPECT_EQ(bar->AddSubmenu(items, ""), items);
    EXPECT_EQ(bar->FindSubmenu(nullptr, ""), nullptr);
    AddCommand("B", calls);
    EXPECT_EQ(bar->FindItem(nullptr, "X\\B"), nullptr) << "no submenu X, whatever the root holds";
    // A second A\B is added beside the first rather than merged; lookups return the first one,
    // whose param is 0.
    AddCommand("A\\B", calls, 7);
    EXPECT_EQ(Long(bar->FindItem(nullptr, "A\\B"), "callback_param"), 0) << "the first of two equal captions";
}

TEST_F(Menubar, ShiftJisTrailBytesAreNeverSeparators) {
    Calls calls;
    // "表" ends in the byte 0x5C: the path is one submenu and one item, not three parts.
    const std::string table = GearSjis("表");
    ASSERT_EQ(table.back(), '\\');
    // The path holds three 0x5C bytes, but only the middle one follows a complete character, so it
    // parses as one submenu and one item.
    AddCommand((table + "\\" + table).c_str(), calls);
    IGCDBNode* submenu = bar->FindSubmenu(nullptr, table.c_str());
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(Str(submenu->FindNode("0"), "string"), table);
    EXPECT_NE(bar->FindItem(nullptr, (table + "\\" + table).c_str()), nullptr);
}

TEST_F(Menubar, BuildShowsSeparatorsSubmenusRadioMarksAndGreyedChecks) {
    Calls calls;
    AddCommand("File\\Open\tCtrl+O", calls);
    bar->AddItem(nullptr, "File\\-", GEAR_MENU_SEPARATOR, 10, nullptr, 0);
    // GEAR_MENU_NEW_COLUMN is ORed into the type and comes out as newColumn on the built item.
    bar->AddItem(nullptr, "File\\Recent\\One", GEAR_MENU_COMMAND | GEAR_MENU_NEW_COLUMN, 10, calls.Make().Get(), 0);
    // Type 0 is no kind: the node is added to the root, but Build leaves it out, so four root
    // nodes build into three items.
    bar->AddItem(nullptr, "Hidden", 0, 10, nullptr, 0);
    const int locked = AddCommand("Locked", calls);
    bar->SetItemState(bar->RootMenu()->FindNode(std::to_string(locked).c_str()),
                      GEAR_MENU_CHECKED | GEAR_MENU_DISABLED);
    // Types 7 and 11 open and close a radio group, so Window and Full form a group of two and
    // checking Full leaves Window unchecked.
    AddCommand("Mode\\Window", calls, 0, 7);
    AddCommand("Mode\\Full", calls, 0, 11);
    bar->SetItemState(bar->FindItem(nullptr, "Mode\\Full"), GEAR_MENU_CHECKED);

    // Any change to the tree sets NeedsRebuild, and Build clears it.
    EXPECT_TRUE(bar->NeedsRebuild());
    std::unique_ptr<plat::ui::Menu> menu = bar->Build();
    EXPECT_FALSE(bar->NeedsRebuild());
    ASSERT_EQ(menu->size(), 3u) << "the item of no kind stays in the tree, unseen";
    const plat::ui::MenuItem& file = (*menu)[0];
    EXPECT_EQ(file.kind, plat::ui::ItemKind::Popup);
    ASSERT_EQ(file.items.size(), 3u);
    EXPECT_EQ(file.items[0].captionSjis, "Open\tCtrl+O");
    // A built item's id is its callback handle; Open was the first command, so 1.
    EXPECT_EQ(file.items[0].id, 1);
    EXPECT_EQ(file.items[1].kind, plat::ui::ItemKind::Separator);
    EXPECT_EQ(file.items[2].kind, plat::ui::ItemKind::Popup);
    EXPECT_TRUE(file.items[2].items[0].newColumn);
    const plat::ui::MenuItem& lockedItem = (*menu)[1];
    EXPECT_TRUE(lockedItem.grayed);
    EXPECT_TRUE(lockedItem.checked) << "a disabled item keeps its check mark";
    const plat::ui::MenuItem& mode = (*menu)[2];
    EXPECT_TRUE(mode.items[0].radio);
    EXPECT_FALSE(mode.items[0].checked);
    EXPECT_TRUE(mode.items[1].checked);
}

TEST_F(Menubar, RadioGroupKeepsOneCheckedItem) {
    Calls calls;
    // Four root items captioned r: 7 opens a radio group, each 3 continues it and 11 closes it, so
    // the type-3 item added next lies outside the group.
    for (int type : {7, 3, 3, 11}) bar->AddItem(nullptr, "r", type, 10, calls.Make().Get(), 0);
    AddCommand("after the group", calls, 0, 3);
    IGCDBNode* r[5];
    for (int i = 0; i < 5; ++i) r[i] = bar->RootMenu()->FindNode(std::to_string(i).c_str());
    bar->SetItemState(r[1], bar->GetItemStatus(r[1]) | GEAR_MENU_CHECKED);
    bar->SetItemState(r[4], GEAR_MENU_CHECKED);
    // Checking r[3] unchecks r[1], the other checked item of its group, while r[4] outside the
    // group keeps its mark.
    bar->SetItemState(r[3], (bar->GetItemStatus(r[3]) & ~GEAR_MENU_UNCHECKED) | GEAR_MENU_CHECKED);
    EXPECT_EQ(bar->GetItemStatus(r[1]), GEAR_MENU_UNCHECKED | GEAR_MENU_ENABLED);
    EXPECT_EQ(bar->GetItemStatus(r[3]), GEAR_MENU_CHECKED | GEAR_MENU_ENABLED);
    EXPECT_EQ(bar->GetItemStatus(r[4]) & GEAR_MENU_CHECKED, GEAR_MENU_CHECKED) << "outside the group";

    // Asking for the check again keeps it; asking without it unchecks.
    bar->SetItemState(r[3], bar->GetItemStatus(r[3]));
    EXPECT_EQ(bar->GetItemStatus(r[3]) & GEAR_MENU_CHECKED, GEAR_MENU_CHECKED);
    bar->SetItemState(r[3], bar->GetItemStatus(r[3]) & ~GEAR_MENU_CHECKED);
    EXPECT_EQ(bar->GetItemStatus(r[3]), GEAR_MENU_UNCHECKED | GEAR_MENU_ENABLED);

    // Plain items: check, uncheck, disable; a null item reads as 10.
    AddCommand("plain", calls);
    IGCDBNode* plain = bar->FindItem(nullptr, "plain");
    bar->SetItemState(plain, GEAR_MENU_CHECKED | GEAR_MENU_DISABLED);
    EXPECT_EQ(bar->GetItemStatus(plain), GEAR_MENU_CHECKED | GEAR_MENU_DISABLED);
    bar->SetItemState(plain, GEAR_MENU_UNCHECKED | GEAR_MENU_ENABLED);
    EXPECT_EQ(bar->GetItemStatus(plain), GEAR_MENU_UNCHECKED | GEAR_MENU_ENABLED);
    EXPECT_EQ(bar->GetItemStatus(nullptr), 10);
}

TEST_F(Menubar, ClearingAndRefillingKeepsOtherIdsAndOldCommandsStillDispatch) {
    Calls calls;
    AddCommand("Keep", calls, 5);
    AddCommand("Sub\\One", calls, 6);
    AddCommand("Sub\\Two", calls, 7);
    IGCDBNode* sub = bar->FindSubmenu(nullptr, "Sub");
    // ClearItems removes the submenu's items but keeps Sub itself; the old commands stay
    // registered, as the dispatch of id 2 shows.
    bar->ClearItems(sub);
    EXPECT_EQ(sub->FindNode("0"), nullptr);
    AddCommand("Sub\\One", calls, 8);
    EXPECT_EQ(Long(bar->FindItem(nullptr, "Keep"), "callback_handle"), 1);
    // Keep took 1, One 2 and Two 3, so the re-added One takes 4.
    EXPECT_EQ(Long(bar->FindItem(nullptr, "Sub\\One"), "callback_handle"), 4) << "a new id for a rebuilt item";
    bar->Build();
    // Building an unchanged tree again gives Keep, the first root item, the same id 1.
    EXPECT_EQ(bar->Build()->at(0).id, 1) << "rebuilding keeps the ids";

    bar->DispatchCommand(2);  // the old "One"
    bar->DispatchCommand(4);
    bar->DispatchCommand(99);
    ASSERT_EQ(calls.seen.size(), 2u);
    EXPECT_EQ(calls.seen[0], (std::pair<unsigned long, std::string>{0, "<none>"}));
    EXPECT_EQ(calls.seen[1], (std::pair<unsigned long, std::string>{8, "One"}));
}

TEST_F(Menubar, CommandIdsSkipTheApplicationsAndStayWithin16Bits) {
    Calls calls;
    AddCommand("Kept", calls);  // id 1, carried by an item
    ref_ptr<IGMenuCallback> callback = calls.Make();
    // A null callback is given no id and gets 0.
    EXPECT_EQ(bar->RegisterCallback(nullptr), 0);
    int id = 0;
    // With id 1 taken by Kept, the loop registers ids 2 through 9999.
    for (int i = 2; i < 10000; ++i) id = bar->RegisterCallback(callback.Get());
    EXPECT_EQ(id, 9999);
    EXPECT_EQ(bar->RegisterCallback(callback.Get()), 10005) << "10000 to 10004 are the application's";
    while (id != 0xFFFF) id = bar->RegisterCallback(callback.Get());
    // Used up: the ids no item carries are free again, the lowest first.
    EXPECT_EQ(bar->RegisterCallback(callback.Get()), 2);
    EXPECT_EQ(bar->RegisterCallback(callback.Get()), 3);
    // Only three commands are counted after the reuse: Kept's 1 and the reissued 2 and 3.
    EXPECT_EQ(bar->CommandCount(), 3u);
}

TEST_F(Menubar, ShowBuildsHidesAndSwapsTheBarOnTheWindow) {
    Calls calls;
    Install();
    AddCommand("Game\\Quit", calls);
    GearMenubarStatus status;
    // The status below reports (400, 55) for this client point, 100 and 50 more, matching the
    // arguments given to StartServices.
    hw->MoveCursorByUser(300, 5);
    EXPECT_FALSE(bar->Show(false, hw)) << "nothing to hide";
    EXPECT_TRUE(bar->Show(true, hw));
    EXPECT_TRUE(bar->IsShown());
    ASSERT_TRUE(Ui().menu.has_value());
    EXPECT_EQ(Ui().menu->at(0).items.at(0).captionSjis, "Quit");
    bar->GetStatus(&status);
    // The bar height is taken from the overlay's menu height when the bar is shown.
    EXPECT_EQ(status.barHeight, Ui().menuHeight);
    EXPECT_EQ(status.cursorX, 400);
    EXPECT_EQ(status.cursorY, 55);
    EXPECT_FALSE(bar->Show(true, hw)) << "shown, nothing changed";
    // menuSets counts menus handed to the overlay; the repeated Show handed none.
    EXPECT_EQ(Ui().menuSets, 1);

    // A change while shown swaps the bar in place; height and cursor stay.
    AddCommand("Game\\Title", calls);
    hw->MoveCursorByUser(10, 10);
    // The overlay now reports 25, but the swap keeps the height and cursor recorded when the bar
    // was first shown: 20 and 400.
    Ui().menuHeight = 25;
    EXPECT_TRUE(bar->Show(true, hw));
    EXPECT_EQ(Ui().menuSets, 2);
    EXPECT_EQ(Ui().menu->at(0).items.size(), 2u);
    bar->GetStatus(&status);
    EXPECT_EQ(status.barHeight, 20);
    EXPECT_EQ(status.cursorX, 400);

    EXPECT_TRUE(bar->Show(false, hw));
    EXPECT_FALSE(Ui().menu.has_value());
    // Hiding ends any open menu on the overlay at least once.
    EXPECT_GE(Ui().endMenus, 1);
    bar->GetStatus(&status);
    EXPECT_EQ(status.barHeight, 0);
    EXPECT_FALSE(bar->Show(false, hw));
}

TEST_F(Menubar, ChosenItemRunsItsCommandOnceThenTheBarHides) {
    Calls calls;
    Install();
    AddCommand("Game\\Save", calls, 42);
    bar->ShowOnMainWindow(true);
    const int id = Ui().menu->at(0).items.at(0).id;
    Ui().Choose(id);
    FrameAt(10);
    ASSERT_EQ(calls.seen.size(), 1u);
    EXPECT_EQ(calls.seen[0], (std::pair<unsigned long, std::string>{42, "Save"}));
    EXPECT_FALSE(bar->IsShown());
    FrameAt(20);
    EXPECT_EQ(calls.seen.size(), 1u) << "once";

    // An accelerator's command neither dispatches nor hides; closing the menu hides.
    bar->ShowOnMainWindow(true);
    // The same id as the chosen item, so only the accelerator flag tells this message apart from a
    // choice.
    hw->Post(plat::Message{plat::Msg::Command, plat::CommandArgs{id, true}});
    FrameAt(30);
    EXPECT_EQ(calls.seen.size(), 1u);
    EXPECT_TRUE(bar->IsShown());
    // Closing the menu without a choice hides the bar on the next frame.
    Ui().Dismiss();
    FrameAt(40);
    EXPECT_FALSE(bar->IsShown());
}

TEST_F(Menubar, CommandThatLetsTheBarGoIsSafe) {
    Install();
    bool ran = false;
    ref_ptr<IGMenuCallback> drop(new GearMenuCallback([&](unsigned long, IGCDBNode*) {
        ran = true;
        // The callback takes the bar off the window and drops the test's reference while the bar
        // is still dispatching; the test holds if the frame finishes and the overlay menu is gone.
        window->SetMenubar(ref_ptr<GearMenubar>(), manager.Get());
        bar.Release();
    }));
    bar->AddItem(nullptr, "Drop", GEAR_MENU_COMMAND, 10, drop.Get(), 0);
    bar->ShowOnMainWindow(true);
    // Drop is the bar's only command, so it carries the first handle, 1.
    Ui().Choose(1);
    FrameAt(10);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(Ui().menu.has_value()) << "a bar that goes takes itself off the window";
}

TEST_F(Menubar, ManagerShowsAfterTheDelayInTheBandAndHidesWhenTheCursorLeaves) {
    Calls calls;
    Install();
    AddCommand("Game\\Quit", calls);
    // Install's manager is published as the singleton and joins the root job as a child.
    EXPECT_EQ(GearIfSingleton<GearMenubarMng>::GetInstance(IID_GearMenubarMng), manager.Get());
    EXPECT_EQ(manager->GetParent(), root.Get());
    uint32_t t = 1000;
    auto frames = [&](int ms) {
        // Each step is one 10 ms frame, so frames(100) runs ten frames; t carries on across calls.
        for (int i = 0; i < ms; i += 10) FrameAt(t += 10);
    };
    // In the band for 100 ms, then away: never shown.
    hw->MoveCursorByUser(400, 10);
    frames(100);
    EXPECT_TRUE(input->IsIgnored()) << "input near the bar is not the game's";
    hw->MoveCursorByUser(400, 300);
    frames(300);
    EXPECT_FALSE(bar->IsShown());
    EXPECT_FALSE(input->IsIgnored());
    // 30 pixels above the client area (the title bar) is in the band: shown after > 150 ms.
    hw->MoveCursorByUser(400, -30);
    frames(150);
    EXPECT_FALSE(bar->IsShown());
    // 150 ms in the band is not enough and 170 is, so the show delay must be exceeded, not just
    // reached.
    frames(20);
    EXPECT_TRUE(bar->IsShown());
    // Over the bar itself the bar stays.
    hw->MoveCursorByUser(400, 12);
    frames(500);
    EXPECT_TRUE(bar->IsShown());
    // 25 pixels below the top is out of the band; the bar goes after > 200 ms.
    hw->MoveCursorByUser(400, 25);
    frames(200);
    EXPECT_TRUE(bar->IsShown());
    frames(20);
    // 200 ms out of the band keeps the bar and 220 hides it.
    EXPECT_FALSE(bar->IsShown());
}

TEST_F(Menubar, OpenPopupOrUnmovedCursorKeepsTheBar) {
    Calls calls;
    Install();
    // After the popup closes, 400 ms still shows the bar and 420 hides it, so the second delay is
    // the one that hides.
    manager->SetDelays(200, 400);
    AddCommand("Game\\Quit", calls);
    uint32_t t = 1000;
    auto frames = [&](int ms) {
        for (int i = 0; i < ms; i += 10) FrameAt(t += 10);
    };
    // Shown by the key (the cursor far below): it stays while the cursor does not move.
    hw->MoveCursorByUser(100, 400);
    // Shown with the cursor far below the band; while the cursor does not move away, the hide
    // timer does not run.
    bar->ShowOnMainWindow(true);
    frames(600);
    EXPECT_TRUE(bar->IsShown());
    hw->MoveCursorByUser(100, 380);  // upwards still counts as unmoved
    frames(600);
    EXPECT_TRUE(bar->IsShown());
    // An open popup keeps it wherever the cursor goes.
    Ui().popupOpen = true;
    hw->MoveCursorByUser(500, 500);
    frames(600);
    EXPECT_TRUE(bar->IsShown());
    Ui().popupOpen = false;
    frames(400);
    EXPECT_TRUE(bar->IsShown());
    frames(20);
    EXPECT_FALSE(bar->IsShown());
}

TEST_F(Menubar, WindowHoldsTheBarAndSetsItsIconAndClass) {
    Install();
    EXPECT_EQ(window->GetMenubar(), bar.Get());

    GearBg icon;
    ASSERT_EQ(icon.Create(2, 2, true, false), S_OK);
    uint32_t* bits = icon.GetBits();
    // The pitch is in bytes, so dividing by 4 gives pixels per row and bits[pitch] is the start of
    // the second row.
    const int pitch = icon.GetPitch() / 4;
    bits[0] = 0xFF102030;
    bits[1] = 0xFF405060;
    bits[pitch] = 0x80000000;
    bits[pitch + 1] = 0x00FFFFFF;
    window->SetIcon(&icon);
    EXPECT_EQ(hw->iconWidth, 2);
    // The platform receives the rows packed without padding, alpha kept, in the order written.
    EXPECT_EQ(hw->icon, (std::vector<uint32_t>{0xFF102030, 0xFF405060, 0x80000000, 0x00FFFFFF}));
    window->SetIcon(nullptr);
    // A null icon clears the platform icon, leaving width 0.
    EXPECT_EQ(hw->iconWidth, 0);

    // A derived window changes its class before registration.
    struct Renamed final : GearWindow {
        // Receives the class name passed to Create and changes it before the window registers the
        // class, as ClassName shows.
        bool OnRegisterClass(GearWindowClass& wc) override {
            wc.name = "Renamed_" + wc.name;
            return true;
        }
    };
    ref_ptr<Renamed> other(new Renamed());
    other->Create("other", GEAR_WS_MAIN, 0, 0, 100, 100, "CLASS");
    EXPECT_EQ(other->ClassName(), "Renamed_CLASS");
}

}  // namespace
