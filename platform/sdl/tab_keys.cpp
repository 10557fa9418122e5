#include "platform/sdl/tab_keys.h"

#include <algorithm>

namespace plat {

TabKeys::TabKeys(bool usable) {
    const ImGuiIO& io = ImGui::GetIO();
    pressed_ = usable && !io.KeyCtrl && !io.KeyAlt && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), true);
    backward_ = io.KeyShift;
    // The toolkit's request, made as its frame began, would take the keyboard to a text
    // field of its own choosing (or nowhere) once the items are drawn.
    if (pressed_) ImGui::NavMoveRequestCancel();
}

void TabKeys::Note(const ui::KeyStop& stop, bool lands) {
    if (!pressed_) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    noted_.push_back({stop, g.LastItemData.ID, ImGui::WindowRectAbsToRel(window, g.LastItemData.NavRect), lands});
}

std::optional<ui::KeyStop> TabKeys::Move(const ui::Dialog& dialog) {
    if (!pressed_) return std::nullopt;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    std::optional<ui::KeyStop> from;
    if (g.NavWindow == window && g.NavLayer == ImGuiNavLayer_Main && g.NavId != 0)
        if (const auto at = std::ranges::find(noted_, g.NavId, &Noted::item); at != noted_.end()) from = at->stop;
    const std::optional<ui::KeyStop> to = dialog.NextKeyStop(from, backward_);
    if (!to) return std::nullopt;
    const auto target = std::ranges::find_if(noted_, [&to](const Noted& n) { return n.lands && n.stop == *to; });
    if (target == noted_.end() || target->item == 0) return std::nullopt;
    // What the keyboard held (a slider Space took, an edit box typed into) is let go, as the
    // toolkit's own moves do.
    if (g.ActiveId != 0) ImGui::ClearActiveID();
    ImGui::SetFocusID(target->item, window);
    // The arrows' next move starts from the item reached, not from where the keyboard was.
    window->NavRectRel[ImGuiNavLayer_Main] = target->navRect;
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    // An edit box reached takes what is typed from the next frame, as the system's do.
    const ui::Control* control = to->where == ui::KeyStop::Where::Control ? dialog.Find(to->id) : nullptr;
    if (control && control->layout.kind == ui::ControlKind::EditBox && !control->readOnly) {
        g.NavNextActivateId = target->item;
        g.NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
    }
    return to;
}

}  // namespace plat
