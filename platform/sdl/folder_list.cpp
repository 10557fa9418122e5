#include "platform/sdl/folder_list.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/sdl/toolkit_fonts.h"
#include "platform/sdl/toolkit_keys.h"
#include "platform/text_encoding.h"

namespace plat {

namespace {

// A click whose press was the second of a double click: an entry acts on the release, and
// the first click already entered the folder under it, so this one lands on the new listing.
bool SecondOfDoubleClick() {
    return ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
           ImGui::GetIO().MouseClickedLastCount[ImGuiMouseButton_Left] >= 2;
}

}  // namespace

std::string FolderList(const std::string& folder, bool* entered) {
    std::string picked;
    if (!ImGui::BeginListBox("##folders", ImVec2(-1.0f, 300.0f))) return picked;
    // A folder entered shows its list from the top, not as far down as the last was scrolled.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID shownKey = ImGui::GetID("##shown"), shown = ImGui::GetID(folder.c_str());
    if (storage->GetInt(shownKey) != static_cast<int>(shown)) {
        storage->SetInt(shownKey, static_cast<int>(shown));
        ImGui::SetScrollY(0.0f);
    }
    // The toolkit takes Space alone on the entry the keyboard lights; Enter picks it too, as
    // on the sheet's lists.
    const auto chosen = [entered](bool clicked) {
        if (clicked) return true;
        if (!ImGui::IsItemFocused() || ImGui::GetCurrentContext()->NavDisableHighlight || !EnterPressed())
            return false;
        if (entered) *entered = true;
        return true;
    };
    if (folder != "/" && chosen(ImGui::Selectable(kParentFolderLabel))) {
        const size_t slash = folder.find_last_of('/', folder.size() > 1 ? folder.size() - 2 : 0);
        picked = slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
    }
    std::vector<std::string> names = ListFolder(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name.empty() || name[0] == '.') continue;
        const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
        if (!IsFolder(path)) continue;
        std::string label = Cp932ToUtf8(name);
        NoteShownText(label);
        if (chosen(ImGui::Selectable(label.c_str()))) picked = path;
    }
    ImGui::EndListBox();
    if (SecondOfDoubleClick()) picked.clear();
    return picked;
}

void FolderChooserBody(ui::Dialog& chooser, bool top) {
    const auto post = [&chooser](ui::Dialog::Input::What what, std::string text = {}) {
        ui::Dialog::Input input;
        input.what = what;
        input.text = std::move(text);
        chooser.Post(std::move(input));
    };
    std::string shown = Cp932ToUtf8(chooser.FolderPath());
    NoteShownText(shown);
    ImGui::TextUnformatted(shown.c_str());
    bool entered = false;
    std::string picked = FolderList(chooser.FolderPath(), &entered);
    if (!picked.empty()) post(ui::Dialog::Input::What::Folder, std::move(picked));
    ImGui::BeginDisabled(!chooser.FolderAccepted());
    if (DialogButton(kOkLabel, ImVec2(96.0f, 0.0f), &entered)) post(ui::Dialog::Input::What::Ok);
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Escape belongs to a box over the chooser while one stands.
    if (DialogButton(kCancelLabel, ImVec2(96.0f, 0.0f), &entered) ||
        (top && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)))
        post(ui::Dialog::Input::What::Cancel);
    else if (top && !entered && EnterPressed())
        post(ui::Dialog::Input::What::Ok);
}

}  // namespace plat
