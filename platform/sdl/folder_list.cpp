#include "platform/sdl/folder_list.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/sdl/toolkit_fonts.h"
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

std::string FolderList(const std::string& folder) {
    std::string picked;
    if (!ImGui::BeginListBox("##folders", ImVec2(-1.0f, 300.0f))) return picked;
    // A folder entered shows its list from the top, not as far down as the last was scrolled.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID shownKey = ImGui::GetID("##shown"), shown = ImGui::GetID(folder.c_str());
    if (storage->GetInt(shownKey) != static_cast<int>(shown)) {
        storage->SetInt(shownKey, static_cast<int>(shown));
        ImGui::SetScrollY(0.0f);
    }
    if (folder != "/" && ImGui::Selectable(kParentFolderLabel)) {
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
        if (ImGui::Selectable(label.c_str())) picked = path;
    }
    ImGui::EndListBox();
    if (SecondOfDoubleClick()) picked.clear();
    return picked;
}

}  // namespace plat
