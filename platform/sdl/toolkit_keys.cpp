/*
 * Key handling between SDL and the toolkit, plus the per-frame key reading of the overlay's
 * dialogs. FeedToolkitEvent hands each event to the backend and then overwrites the io modifier
 * flags with the ones a key event carried; FeedToolkitKeys drains the queue through it in batches
 * that fit one frame. After a frame begins, PutDownWindowSwitcher and LetGoOfKeyboardHoldOnClick
 * reset navigation state held in the toolkit's context. The remaining functions run while drawing,
 * right after the item or bar they concern, and read that frame's last item and key state.
 * NoteOpenMenuTitle and BackToTitleOnEscape share keys in the bar window's state storage from one
 * frame to the next.
 */
#include "platform/sdl/toolkit_keys.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace plat {

void FeedToolkitEvent(const SDL_Event& event) {
    // The backend runs first, so the modifiers it read from SDL's state are then replaced by the
    // event's own mod field; other event types keep the backend's reading.
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    const Uint16 mod = event.key.keysym.mod;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = (mod & KMOD_SHIFT) != 0;
    io.KeyCtrl = (mod & KMOD_CTRL) != 0;
    io.KeyAlt = (mod & KMOD_ALT) != 0;
    io.KeySuper = (mod & KMOD_GUI) != 0;
}

void FeedToolkitKeys(std::deque<SDL_Event>& keys) {
    constexpr Uint16 kModifiers = KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI;
    std::vector<SDL_Scancode> changed;
    // Empty until the batch's first key event, which sets the modifiers that every later key in
    // the batch must match.
    std::optional<Uint16> modifiers;
    while (!keys.empty()) {
        // Typed text shares the queue; only key events carry a scan code.
        if (keys.front().type == SDL_KEYDOWN || keys.front().type == SDL_KEYUP) {
            const SDL_Scancode code = keys.front().key.keysym.scancode;
            const Uint16 held = keys.front().key.keysym.mod & kModifiers;
            // Breaking leaves the event at the queue's front for the next frame's call. Example: A
            // down then A up both queued: A down is fed, and A up waits because A is already in
            // changed.
            if (std::find(changed.begin(), changed.end(), code) != changed.end()) break;
            // Example: A down with Ctrl held, then B down without it: B waits, so A reaches the
            // toolkit as Ctrl+A.
            if (modifiers && *modifiers != held) break;
            changed.push_back(code);
            modifiers = held;
        }
        // Events other than keys, such as typed text, are fed without ending the batch.
        FeedToolkitEvent(keys.front());
        keys.pop_front();
    }
}

void PutDownWindowSwitcher() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    g.NavWindowingTarget = g.NavWindowingTargetAnim = nullptr;
    g.NavWindowingTimer = g.NavWindowingHighlightAlpha = 0.0f;
    // A lone Alt turns to the menu layer as it is let go; a dialog or box has only its close
    // box there, which Enter would then press: the player's changes dropped as by its ×.
    if (g.NavWindow && !(g.NavWindow->RootWindow->Flags & ImGuiWindowFlags_MenuBar)) g.NavWindowingToggleLayer = false;
}

void LetGoOfKeyboardHoldOnClick() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiIO& io = ImGui::GetIO();
    const bool pressed = io.MouseClicked[0] || io.MouseClicked[1] || io.MouseClicked[2];
    // Only a hold the keyboard started is let go; a hold the mouse started belongs to this very
    // click.
    if (pressed && g.ActiveId != 0 && g.ActiveIdSource == ImGuiInputSource_Nav) ImGui::ClearActiveID();
}

void ForgetClosedWindow(const char* name) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (!window) return;
    // A hold in a child window counts as well, since its root is the closed dialog's window.
    if (g.ActiveId != 0 && g.ActiveIdWindow && g.ActiveIdWindow->RootWindow == window) ImGui::ClearActiveID();
    for (int layer = 0; layer < ImGuiNavLayer_COUNT; ++layer) {
        window->NavLastIds[layer] = 0;
        window->NavRectRel[layer] = ImRect();
    }
    // The current nav id is cleared only when the closed window still has the keyboard.
    if (g.NavWindow == window) ImGui::SetNavID(0, ImGuiNavLayer_Main, 0, ImRect());
}

namespace {

// Where the bar's window keeps the title noted: its id and its rectangle in the window. The
// same keys wherever the titles push ids of their own.
ImGuiID TitleKey(int part) { return ImHashStr("##open menu title", 0, static_cast<ImGuiID>(part)); }

}  // namespace

void NoteOpenMenuTitle() {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImVec2 origin = ImGui::GetCurrentWindow()->Pos, min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    // Part 0 is the title's id; parts 1 to 4 are its rectangle relative to the window's position,
    // the form SetNavID takes.
    storage->SetInt(TitleKey(0), static_cast<int>(ImGui::GetItemID()));
    const float rect[4] = {min.x - origin.x, min.y - origin.y, max.x - origin.x, max.y - origin.y};
    for (int i = 0; i < 4; ++i) storage->SetFloat(TitleKey(i + 1), rect[i]);
}

void BackToTitleOnEscape(bool anyOpen) {
    if (anyOpen) return;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const auto title = static_cast<ImGuiID>(storage->GetInt(TitleKey(0)));
    // The id is cleared in every frame with no open drop-down, so only a title noted in the frame
    // just before counts; the rectangle is read only when that id is nonzero.
    storage->SetInt(TitleKey(0), 0);
    if (title == 0 || !ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return;
    const ImRect rect(storage->GetFloat(TitleKey(1)), storage->GetFloat(TitleKey(2)), storage->GetFloat(TitleKey(3)),
                      storage->GetFloat(TitleKey(4)));
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // The bar's window gets focus first, so the nav id set next belongs to the window that has the
    // keyboard.
    ImGui::FocusWindow(ImGui::GetCurrentWindow());
    ImGui::SetNavID(title, ImGuiNavLayer_Menu, 0, rect);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

bool EnterPressed() {
    if (ImGui::GetIO().KeyAlt) return false;
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

std::optional<int> SliderKeyStep(int pos, int min, int max, int step) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiIO& io = ImGui::GetIO();
    const bool mouseHolds = ImGui::IsItemActive() && g.ActiveIdSource == ImGuiInputSource_Mouse;
    if ((g.LastItemData.InFlags & ImGuiItemFlags_Disabled) || !ImGui::IsItemFocused() || mouseHolds ||
        !ImGui::IsWindowFocused() || io.KeyCtrl || io.KeyAlt)
        return std::nullopt;
    const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); };
    // A step below 1 would leave the slider where it is; example: step 0 at pos 5, Right gives 6.
    step = std::max(step, 1);
    std::optional<int> to;
    if (pressed(ImGuiKey_RightArrow) || pressed(ImGuiKey_PageDown)) to = pos + step;
    else if (pressed(ImGuiKey_LeftArrow) || pressed(ImGuiKey_PageUp)) to = pos - step;
    else if (pressed(ImGuiKey_Home)) to = min;
    else if (pressed(ImGuiKey_End)) to = max;
    if (!to) return std::nullopt;
    // Calls off the toolkit's own move of the keyboard to a neighbouring control, which the same
    // arrow asked for.
    ImGui::NavMoveRequestCancel();
    // The keyboard is in use: its frame shows on the slider, and the pointer lights nothing
    // until it moves.
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    // Example: min 0, max 10, pos 9, step 5: Right gives 14, clamped to 10. std::max keeps clamp's
    // bounds ordered when max < min, and the result is then min.
    return std::clamp(*to, min, std::max(min, max));
}

std::optional<int> ListKeyStep(int selected, int count) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiIO& io = ImGui::GetIO();
    if ((g.LastItemData.InFlags & ImGuiItemFlags_Disabled) || !ImGui::IsItemFocused() || !ImGui::IsWindowFocused() ||
        io.KeyCtrl || io.KeyAlt)
        return std::nullopt;
    const auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); };
    int by = 0;
    if (pressed(ImGuiKey_DownArrow) || pressed(ImGuiKey_RightArrow)) by = 1;
    else if (pressed(ImGuiKey_UpArrow) || pressed(ImGuiKey_LeftArrow)) by = -1;
    if (by == 0) return std::nullopt;
    ImGui::NavMoveRequestCancel();
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    // The move is called off before this check, so an empty list still keeps the keyboard; it just
    // yields no item.
    if (count <= 0) return std::nullopt;
    // Example: selected 2 of count 3, Down: clamp(3, 0, 2) keeps 2. With selected -1, any arrow
    // gives 0.
    return selected < 0 ? 0 : std::clamp(selected + by, 0, count - 1);
}

bool DialogButton(const char* label, const ImVec2& size, bool* entered) {
    if (ImGui::Button(label, size)) return true;
    // The toolkit itself presses the button the keyboard is on by Space alone. The keyboard
    // stays on a button the pointer pressed, unlit: Enter is the dialog's then.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // NavDisableHighlight is set once the pointer presses, so Enter then falls to the dialog's
    // default button.
    if ((g.LastItemData.InFlags & ImGuiItemFlags_Disabled) || !ImGui::IsItemFocused() || g.NavDisableHighlight ||
        !EnterPressed())
        return false;
    if (entered) *entered = true;
    return true;
}

}  // namespace plat
