#include "platform/sdl/sheet_tabs.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sdl/tab_keys.h"
#include "platform/sdl/toolkit_fonts.h"
#include "platform/text_encoding.h"

namespace plat {

namespace {

std::string TabLabel(const ui::Dialog& sheet, int page) {
    const std::string caption = Cp932ToUtf8(sheet.PageLayout(page).captionSjis);
    NoteShownText(caption);
    return caption + "##" + std::to_string(page);
}

}  // namespace

int SheetTabs(const ui::Dialog& sheet, TabKeys* keys) {
    if (!ImGui::BeginTabBar("##pages")) return -1;
    // The toolkit would keep a selection of its own, changed by its clicks a frame later and
    // by ours a frame after that: told the model's page before it lays out, it never differs.
    ImGuiTabBar* bar = ImGui::GetCurrentContext()->CurrentTabBar;
    const ImGuiID shownTab = ImGui::GetID(TabLabel(sheet, sheet.CurrentPage()).c_str());
    bar->NextSelectedTabId = shownTab;
    int picked = -1;
    std::vector<ImGuiID> tabs;
    for (int page = 0; page < static_cast<int>(sheet.PageCount()); ++page) {
        const bool open = ImGui::BeginTabItem(TabLabel(sheet, page).c_str());
        tabs.push_back(ImGui::GetItemID());
        if (keys) keys->Note({ui::KeyStop::Where::Tabs, 0}, page == sheet.CurrentPage());
        // The toolkit picks a tab with the right button too; the system's sheets turn their
        // pages with the left one alone.
        if (bar->NextSelectedTabId == ImGui::GetItemID() && !ImGui::IsItemClicked(ImGuiMouseButton_Left) &&
            (ImGui::IsMouseClicked(ImGuiMouseButton_Right) || ImGui::IsMouseReleased(ImGuiMouseButton_Right)))
            bar->NextSelectedTabId = shownTab;
        // The toolkit drops a click on a tab that the pointer reached in the same frame from
        // another item (a busy frame, a quick hand): the click itself is read here. What the
        // toolkit took as a choice (the keyboard's among them) is its next selection.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left) || bar->NextSelectedTabId == ImGui::GetItemID()) picked = page;
        if (open) ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
    // The arrows on the tabs turn the pages as they move, as on the system's sheets; the
    // keyboard coming onto the strip from a page's controls lands on the shown page's tab.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID navKey = ImGui::GetID("##keyboard on the tabs");
    const auto onTab = [&tabs](ImGuiID id) { return std::ranges::find(tabs, id); };
    const ImGuiID before = static_cast<ImGuiID>(storage->GetInt(navKey, 0));
    if (picked < 0 && g.NavJustMovedToId != 0 && g.NavJustMovedToId == g.NavId && onTab(g.NavId) != tabs.end()) {
        const ImGuiID shown = tabs[static_cast<size_t>(sheet.CurrentPage())];
        if (onTab(before) != tabs.end()) {
            if (before != g.NavId) picked = static_cast<int>(onTab(g.NavId) - tabs.begin());
        } else if (g.NavId != shown) {
            ImGui::SetFocusID(shown, ImGui::GetCurrentWindow());
        }
    }
    storage->SetInt(navKey, static_cast<int>(g.NavId));
    // Ctrl+Tab and Ctrl+Shift+Tab turn the sheet's pages, round the ends, as the system's
    // sheets do. The keyboard goes to the new page's tab, lit as the keyboard's (as bright as
    // a click leaves it under the pointer), so that the next arrow turns from there: left on a
    // control of the page gone, it was nowhere, the tab drawn as in a sheet without the
    // keyboard. The pointer resting on a tab (the one it clicked) lights it no longer, as the
    // toolkit's own keys would have it: two tabs lit read as two pages shown.
    const ImGuiIO& io = ImGui::GetIO();
    const bool usable = !(g.CurrentItemFlags & ImGuiItemFlags_Disabled) &&
                        ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    if (usable && io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), true)) {
        const int count = static_cast<int>(sheet.PageCount());
        picked = (sheet.CurrentPage() + (io.KeyShift ? count - 1 : 1)) % count;
        ImGui::SetFocusID(tabs[static_cast<size_t>(picked)], ImGui::GetCurrentWindow());
        g.NavDisableHighlight = false;
        g.NavDisableMouseHover = true;
    }
    return picked;
}

}  // namespace plat
