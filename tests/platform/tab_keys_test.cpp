// Tab and Shift+Tab in a sheet drawn by the toolkit itself without a window: its tab strip, a
// page's controls drawn as the overlay draws them (the toolkit's widgets with the keys the
// overlay gives them) and its buttons. Frames are fed the keys a player's hand would give;
// what the sheet is told goes to its model between frames, as the owner's loop pumps it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/sheet_tabs.h"
#include "platform/sdl/tab_keys.h"
#include "platform/sdl/toolkit_keys.h"
#include "platform/ui_dialog.h"
#include "tests/support/toolkit_context.h"

namespace {

using plat::ui::ControlKind;
using plat::ui::Dialog;
using What = Dialog::Input::What;

// Each control gets the same 120 by 14 size, so only its position, kind, id, text and group
// differ; the two radio buttons below share group 1.
plat::ui::ControlTemplate Ctl(ControlKind kind, int id, std::string text, int x, int y, int group = 0) {
    plat::ui::ControlTemplate control;
    control.kind = kind;
    control.id = id;
    control.textSjis = std::move(text);
    control.rect = {x, y, 120, 14};
    control.group = group;
    return control;
}

// The first page: a check box, an edit box, a slider, a list, two radio buttons (the second
// checked) and a push button, with a label first; the second page a check box alone.
std::vector<plat::ui::PageTemplate> Pages() {
    plat::ui::PageTemplate first{"first", 300, 200, {}};
    first.controls = {Ctl(ControlKind::Label, 0, "label", 0, 0),
                      Ctl(ControlKind::CheckBox, 10, "check", 0, 20),
                      Ctl(ControlKind::EditBox, 11, "", 0, 40),
                      Ctl(ControlKind::TrackBar, 12, "", 0, 60),
                      Ctl(ControlKind::DropDown, 13, "", 0, 80),
                      Ctl(ControlKind::RadioButton, 14, "a", 0, 100, 1),
                      Ctl(ControlKind::RadioButton, 15, "b", 150, 100, 1),
                      Ctl(ControlKind::PushButton, 16, "push", 0, 120)};
    plat::ui::PageTemplate second{"second", 300, 200, {}};
    second.controls = {Ctl(ControlKind::CheckBox, 20, "other", 0, 20)};
    return {first, second};
}

class SheetTabKeys : public testing::Test {
protected:
    void SetUp() override {
        context_ = NewTestToolkitContext(true);
        // The callback fills page 0's controls when it is first set up: the list gets three items
        // with the first selected, radio 15 is checked and the slider's top is 10. The tests count
        // on these: the list stops at item 2, the radio stop is 15 and the slider can reach 2.
        // Every kChanged id goes to heard_, and true is returned for every code.
        sheet_ = Dialog::MakeSheet("sheet", Pages(), 0, [this](Dialog& d, int page, int id, uint32_t code) {
            if (code == Dialog::kInit && page == 0 && id == 13) d.Find(13)->items = {"a", "b", "c"};
            if (code == Dialog::kInit && page == 0 && id == 13) d.Find(13)->selected = 0;
            if (code == Dialog::kInit && page == 0 && id == 15) d.Find(15)->checked = true;
            if (code == Dialog::kInit && page == 0 && id == 12) d.Find(12)->rangeMax = 10;
            if (code == Dialog::kChanged) heard_.push_back(id);
            return true;
        });
        // ToStrip asserts that the keyboard is already on control 10, so two frames are drawn
        // after Open before any test starts.
        sheet_->Open();
        Frame();
        Frame();
    }
    void TearDown() override { ImGui::DestroyContext(context_); }
    // The toolkit puts the keyboard on the first control of the page shown first, unlit.
    void ToStrip() {
        ASSERT_EQ(Keyboard(), "10");
        // Shift+Tab from the page's first control lands on tab 0 of the strip.
        Key(ImGuiKey_Tab, true);
        ASSERT_EQ(Keyboard(), "tab 0");
    }

    // One frame of the sheet's window, its keys let go after it and what it posted acted on.
    void Frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(50.0f, 50.0f));
        ImGui::SetNextWindowSize(ImVec2(600.0f, 400.0f));
        ImGui::SetNextWindowFocus();
        ImGui::Begin("sheet", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
        // While any popup is open, such as the list's own, TabKeys is built inactive so the open
        // list keeps the keys.
        const bool listShown = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
        plat::TabKeys keys(!listShown && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows));
        const int picked = plat::SheetTabs(*sheet_, &keys);
        // SheetTabs gives a negative value when no tab was picked, and picking the tab already
        // shown posts nothing.
        if (picked >= 0 && picked != sheet_->CurrentPage()) Post(What::ShowPage, 0, picked);
        DrawPage(keys);
        using Where = plat::ui::KeyStop::Where;
        // Each button's item id is recorded under its name for Keyboard(), and Note adds it as a
        // stop in drawn order, so the round after the controls is OK, Cancel, Apply.
        if (ImGui::Button("OK")) Post(What::Ok);
        items_["OK"] = ImGui::GetItemID();
        keys.Note({Where::Ok, 0});
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) Post(What::Cancel);
        items_["Cancel"] = ImGui::GetItemID();
        keys.Note({Where::Cancel, 0});
        ImGui::SameLine();
        // While Apply is disabled it is still noted, but the first test shows Tab passing it over.
        ImGui::BeginDisabled(!sheet_->ApplyEnabled());
        if (ImGui::Button("Apply")) Post(What::Apply);
        items_["Apply"] = ImGui::GetItemID();
        keys.Note({Where::Apply, 0});
        ImGui::EndDisabled();
        // Move runs after every stop of the frame is noted and before End, so it sees the whole
        // round.
        moved_ = keys.Move(*sheet_);
        ImGui::End();
        ImGui::Render();
        // Keys are released after every frame, so a key set before a frame reads as down only in
        // that frame.
        for (bool& key : ImGui::GetIO().KeysDown) key = false;
        // Posted inputs reach the model only here, between frames, so a click or step shows from
        // the next frame on.
        sheet_->Pump();
    }

    // The shown page's controls with the widgets and keys the overlay gives them.
    void DrawPage(plat::TabKeys& keys) {
        const int page = sheet_->CurrentPage();
        // The page index is pushed first so controls on different pages get different toolkit ids.
        ImGui::PushID(page);
        for (plat::ui::Control& control : sheet_->Controls(page)) {
            const int id = control.layout.id;
            ImGui::PushID(id);
            // Positions are offset by 10 and 60 to leave room for the tab strip above the page.
            ImGui::SetCursorPos(ImVec2(static_cast<float>(control.layout.rect.x) + 10.0f,
                                       static_cast<float>(control.layout.rect.y) + 60.0f));
            ImGui::SetNextItemWidth(120.0f);
            switch (control.layout.kind) {
            case ControlKind::Label: ImGui::TextUnformatted(control.text.c_str()); break;
            case ControlKind::CheckBox: {
                // The check box is drawn from a copy; a click only posts, and the model changes at
                // Pump.
                bool checked = control.checked;
                if (ImGui::Checkbox(control.text.c_str(), &checked)) Post(What::Click, id);
                break;
            }
            case ControlKind::EditBox: {
                // The zeroed 64-byte buffer takes at most 63 characters, so it stays terminated.
                // Typed text is never written back; only the active edit box's id is kept.
                char buffer[64] = {};
                control.text.copy(buffer, sizeof buffer - 1);
                ImGui::InputText("##edit", buffer, sizeof buffer);
                if (ImGui::IsItemActive()) typingIn_ = id;
                break;
            }
            case ControlKind::TrackBar: {
                int pos = control.pos;
                // The slider takes no typed value, and a key step comes from SliderKeyStep with a
                // step of 1. In the third test two Right presses take the position to 2.
                ImGui::SliderInt("##slider", &pos, control.rangeMin, control.rangeMax, "", ImGuiSliderFlags_NoInput);
                if (const std::optional<int> to = plat::SliderKeyStep(control.pos, control.rangeMin, control.rangeMax, 1))
                    Post(What::Slide, id, *to);
                break;
            }
            case ControlKind::DropDown:
                // While the list is closed, ListKeyStep turns the arrows into a new item within
                // the item count: with 3 items, Down, Right, Right gives 1, 2, 2. When BeginCombo
                // opens the list, it is closed again with no items drawn.
                if (!ImGui::BeginCombo("##list", "")) {
                    if (const std::optional<int> item =
                            plat::ListKeyStep(control.selected, static_cast<int>(control.items.size())))
                        Post(What::Select, id, *item);
                } else {
                    ImGui::EndCombo();
                }
                break;
            case ControlKind::RadioButton:
                if (ImGui::RadioButton(control.text.c_str(), control.checked)) Post(What::Click, id);
                break;
            case ControlKind::PushButton:
                if (ImGui::Button(control.text.c_str())) Post(What::Click, id);
                break;
            default: break;
            }
            // The label has id 0, so it is never recorded or noted, and Tab passes it by.
            if (id != 0) {
                items_[std::to_string(id)] = ImGui::GetItemID();
                keys.Note({plat::ui::KeyStop::Where::Control, id});
            }
            ImGui::PopID();
        }
        ImGui::PopID();
    }

    void Post(What what, int id = 0, int value = 0) {
        Dialog::Input input;
        input.what = what;
        input.id = id;
        input.value = value;
        sheet_->Post(input);
    }
    // A key pressed in a frame, let go in the next, with the modifiers held meanwhile.
    void Key(ImGuiKey key, bool shift = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyShift = shift;
        io.KeysDown[key] = true;
        Frame();
        io.KeyShift = false;
        Frame();
    }

    // Where the keyboard stands: a control's id, "OK", "Cancel", "Apply", "tab N" or "".
    std::string Keyboard() const {
        // Recorded controls and buttons are checked first, then the tabs of the first tab bar. An
        // empty string means the keyboard is on neither.
        for (const auto& [name, item] : items_)
            if (item == context_->NavId) return name;
        const ImGuiTabBar& bar = *context_->TabBars.GetByIndex(0);
        for (int tab = 0; tab < bar.Tabs.Size; ++tab)
            if (bar.Tabs[tab].ID == context_->NavId) return "tab " + std::to_string(tab);
        return "";
    }

    ImGuiContext* context_ = nullptr;
    std::unique_ptr<Dialog> sheet_;
    // Ids the sheet reported as changed.
    std::vector<int> heard_;
    // Name to toolkit item id, refreshed each frame as items are drawn.
    std::map<std::string, ImGuiID> items_;
    std::optional<plat::ui::KeyStop> moved_;
    // Id of the last edit box that was active; -1 means none yet.
    int typingIn_ = -1;
};

TEST_F(SheetTabKeys, TabAndShiftTabGoRoundTheStripTheControlsAndTheButtonsLit) {
    ToStrip();
    // The radio buttons are one stop, at the checked one; Apply is disabled.
    const std::vector<std::string> round = {"10", "11", "12", "13", "15", "16", "OK", "Cancel", "tab 0"};
    for (const std::string& want : round) {
        Key(ImGuiKey_Tab);
        EXPECT_EQ(Keyboard(), want);
        EXPECT_FALSE(context_->NavDisableHighlight) << "the keyboard's frame shows on " << want;
    }
    // Starting on tab 0, the walk back begins at Cancel (rbegin() + 1) and ends on 10.
    for (auto it = round.rbegin() + 1; it != round.rend(); ++it) {
        Key(ImGuiKey_Tab, true);
        EXPECT_EQ(Keyboard(), *it);
    }
    Key(ImGuiKey_Tab, true);
    EXPECT_EQ(Keyboard(), "tab 0") << "Shift+Tab from the first control goes back to the strip";
    Key(ImGuiKey_Tab, true);
    EXPECT_EQ(Keyboard(), "Cancel") << "and from the strip round to the last button";
    EXPECT_EQ(sheet_->CurrentPage(), 0) << "Tab turns no page";
}

TEST_F(SheetTabKeys, TheStripsStopIsTheShownPagesTabAndApplyJoinsOnceEnabled) {
    ToStrip();
    // Right along the strip picks the second tab, and the ShowPage it posts is applied at Pump.
    Key(ImGuiKey_RightArrow);  // along the tabs to the second page
    Frame();
    ASSERT_EQ(sheet_->CurrentPage(), 1);
    Key(ImGuiKey_Tab);
    EXPECT_EQ(Keyboard(), "20");
    // Marking a change enables Apply. The first Shift+Tab from 20 goes to tab 1, and the second
    // wraps round to the last button, now Apply.
    sheet_->MarkChanged();
    Key(ImGuiKey_Tab, true);
    Key(ImGuiKey_Tab, true);
    EXPECT_EQ(Keyboard(), "Apply");
    Key(ImGuiKey_Tab);
    EXPECT_EQ(Keyboard(), "tab 1") << "the keyboard comes back onto the shown page's tab";
    Key(ImGuiKey_LeftArrow);
    Frame();
    EXPECT_EQ(sheet_->CurrentPage(), 0) << "the arrows go on along the tabs from there";
}

TEST_F(SheetTabKeys, TheKeysOfTheControlTabReachedActOnIt) {
    ToStrip();
    // Tab from tab 0 reaches the check box at 10, and Space then checks it.
    Key(ImGuiKey_Tab);
    Key(ImGuiKey_Space);
    EXPECT_TRUE(sheet_->Find(10)->checked) << "Space checks the check box";
    Key(ImGuiKey_Tab);
    Frame();
    Frame();
    EXPECT_EQ(typingIn_, 11) << "the edit box takes what is typed";
    Key(ImGuiKey_Tab);
    EXPECT_EQ(Keyboard(), "12") << "Tab leaves the edit box it typed into";
    Key(ImGuiKey_RightArrow);
    Key(ImGuiKey_RightArrow);
    EXPECT_EQ(sheet_->Find(12)->pos, 2) << "Right steps the slider";
    Key(ImGuiKey_Tab);
    // The list at 13 starts at item 0: Down gives 1, Right gives 2, and the second Right stays at
    // the last item.
    Key(ImGuiKey_DownArrow);
    Key(ImGuiKey_RightArrow);
    Key(ImGuiKey_RightArrow);
    EXPECT_EQ(sheet_->Find(13)->selected, 2) << "Down and Right choose the list's next items, no further than its end";
    Key(ImGuiKey_UpArrow);
    EXPECT_EQ(sheet_->Find(13)->selected, 1);
    EXPECT_EQ(Keyboard(), "13") << "the arrows leave the keyboard on the list";
    // Two Tabs pass the radio stop at 15 and reach the push button at 16. heard_ is cleared first
    // so only the push's report is seen.
    Key(ImGuiKey_Tab);
    Key(ImGuiKey_Tab);
    heard_.clear();
    Key(ImGuiKey_Space);
    EXPECT_EQ(heard_, std::vector<int>{16}) << "Space presses the push button";
}

}  // namespace
