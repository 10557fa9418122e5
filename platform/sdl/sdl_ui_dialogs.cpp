// The dialogs of the overlay, drawn with the toolkit inside the window's frame. What
// the user does is posted to the dialog's queue; its owner's loop acts on it.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/debug_output.h"
#include "platform/sdl/folder_list.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_ui.h"
#include "platform/sdl/server_wait.h"
#include "platform/sdl/sheet_tabs.h"
#include "platform/sdl/tab_keys.h"
#include "platform/sdl/toolkit_fonts.h"
#include "platform/sdl/toolkit_keys.h"
#include "platform/text_encoding.h"

namespace plat {

namespace {

using What = ui::Dialog::Input::What;

// Pixels per dialog unit: the pages' layouts fit the 800 × 600 picture with room for
// the caption, the tabs and the sheet's buttons.
constexpr float kUnit = 1.75f;
// The layouts were measured for a smaller face than the overlay's: the overlay makes one
// for dialogs, else the overlay's face is scaled.
constexpr float kDialogFontScale = 0.85f;
// Pixels kept free between a one-line label's text and the control beside it.
constexpr float kLabelGap = 4.0f;
// How far a one-line label's face shrinks to keep clear of the control beside it.
constexpr float kSmallestLabelScale = 0.75f;
// An edit box's buffer (UTF-8): room for 260 Shift-JIS bytes of any characters.
constexpr size_t kEditBytes = 1024;

ui::Dialog::Input Input(What what, int id = 0, int value = 0) {
    ui::Dialog::Input input;
    input.what = what;
    input.id = id;
    input.value = value;
    return input;
}

// The label of the sheet's own Apply button.
constexpr const char* kApplyLabel = "適用(A)";

// Every text of the model is drawn through here: the fonts see it before it shows.
std::string Utf8(const std::string& sjis) {
    std::string text = Cp932ToUtf8(sjis);
    NoteShownText(text);
    return text;
}

// Dialog units from a control's left edge to the nearest control beside it on its right
// (group boxes aside: they only frame), a large number when nothing stands there.
float RoomRightOf(const std::vector<ui::Control>& controls, const ui::Control& control) {
    const ui::DialogRect& r = control.layout.rect;
    int room = 100000;
    for (const ui::Control& other : controls) {
        const ui::DialogRect& o = other.layout.rect;
        if (&other == &control || other.layout.kind == ui::ControlKind::GroupBox) continue;
        if (o.x > r.x && o.y < r.y + r.height && r.y < o.y + o.height) room = std::min(room, o.x - r.x);
    }
    return static_cast<float>(room);
}

// Keeps what is typed within the edit box's byte limit in Shift-JIS, on whole characters.
int LimitEdit(ImGuiInputTextCallbackData* data) {
    const auto* control = static_cast<const ui::Control*>(data->UserData);
    if (!control || control->byteLimit == 0) return 0;
    const std::string sjis = Utf8ToCp932(std::string_view(data->Buf, static_cast<size_t>(data->BufTextLen)));
    if (sjis.size() <= control->byteLimit) return 0;
    const std::string kept = Cp932ToUtf8(ui::ClipSjis(sjis, control->byteLimit));
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, kept.c_str());
    return 0;
}

}  // namespace

const char* SdlOverlay::ToolkitWindow(const ui::Dialog& dialog) {
    return dialog.kind() == ui::Dialog::Kind::Folder ? "###folder" : "###dialog";
}

void SdlOverlay::FollowTextInput(bool wanted) {
    // The input method is on only while an edit box has the keyboard.
    if (wanted == textInput_ || IsServerConnectionLost()) return;
    textInput_ = wanted;
    if (wanted)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void SdlOverlay::NoteDialog(ui::Dialog& dialog) {
    auto note = [this](const std::string& sjis) { fonts_->Note(Cp932ToUtf8(sjis)); };
    for (const char* label : {kOkLabel, kCancelLabel, kApplyLabel, kParentFolderLabel}) fonts_->Note(label);
    note(dialog.caption());
    note(dialog.FolderPath());
    for (int page = 0; page < static_cast<int>(dialog.PageCount()); ++page) {
        note(dialog.PageLayout(page).captionSjis);
        for (const ui::Control& control : dialog.Controls(page)) {
            note(control.text);
            for (const std::string& item : control.items) note(item);
        }
    }
}

void SdlOverlay::DrawDialog(ui::Dialog& dialog, bool top) {
    if (!dialog.Opened() || dialog.Ended()) return;
    auto drawn = std::ranges::find(drawn_, &dialog, &Drawn::dialog);
    const bool appearing = drawn == drawn_.end();
    if (appearing) drawn = drawn_.insert(drawn_.end(), Drawn{&dialog, top, -1});
    // Back on top (a box over it answered), or left by Enter, the edit box that had the
    // keyboard has it again, so that typing goes on where it was.
    const int refocus = top && (!drawn->top || drawn->enterLeft) ? drawn->keyboardIn : -1;
    drawn->enterLeft = false;
    drawn->top = top;
    ImGui::PushID(&dialog);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (dialog.kind() == ui::Dialog::Kind::Folder) {
        if (!top) ImGui::BeginDisabled();
        DrawFolderChooser(dialog, top);
        if (!top) ImGui::EndDisabled();
        ImGui::PopID();
        return;
    }
    const bool sheet = dialog.kind() == ui::Dialog::Kind::Sheet;
    float width = 0.0f, height = 0.0f;
    for (size_t i = 0; i < dialog.PageCount(); ++i) {
        width = std::max(width, static_cast<float>(dialog.PageLayout(static_cast<int>(i)).width) * kUnit);
        height = std::max(height, static_cast<float>(dialog.PageLayout(static_cast<int>(i)).height) * kUnit);
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float line = ImGui::GetFrameHeight();
    const float tabs = sheet ? line + style.ItemSpacing.y : 0.0f;
    const float buttons = sheet ? line + 2.0f * style.ItemSpacing.y : 0.0f;
    ImGui::SetNextWindowSize(ImVec2(width + 2.0f * style.WindowPadding.x,
                                    height + tabs + buttons + ImGui::GetFrameHeight() + 2.0f * style.WindowPadding.y));
    bool open = true;
    const std::string title = Utf8(dialog.caption()) + ToolkitWindow(dialog);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
    // The dialog keeps the keyboard, except from its own open list, which focusing the
    // dialog again would close.
    if (top && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        ImGui::SetNextWindowFocus();
    ImGui::Begin(title.c_str(), &open, flags);
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    const bool dialogFace = fonts->Fonts.Size > 1;
    if (dialogFace) ImGui::PushFont(fonts->Fonts[1]);
    else ImGui::SetWindowFontScale(kDialogFontScale);
    if (!top) ImGui::BeginDisabled();
    const ui::Control* typing = nullptr;  // the control whose edit box has the keyboard
    buttonEntered_ = false;
    // Tab goes round a sheet's tabs, its page's controls and its buttons; a plain dialog keeps
    // the toolkit's own, between its edit boxes.
    const bool listShown = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    TabKeys tabKeys(sheet && top && !listShown && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows));
    if (sheet) {
        const float origin = ImGui::GetCursorPosY();
        const int picked = SheetTabs(dialog, &tabKeys);
        if (picked >= 0 && picked != dialog.CurrentPage()) dialog.Post(Input(What::ShowPage, 0, picked));
        // The model's page: a pick shows from the next frame, its tab and its page together.
        const int page = dialog.CurrentPage();
        ImGui::PushID(page);
        if (dialog.PageCreated(page)) DrawPage(dialog, page, origin + tabs, appearing, refocus, typing, tabKeys);
        ImGui::PopID();
        // OK, Cancel and Apply along the bottom right.
        const float buttonWidth = 96.0f;
        ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() - style.WindowPadding.x - 3.0f * buttonWidth -
                                       2.0f * style.ItemSpacing.x,
                                   origin + tabs + height + style.ItemSpacing.y));
        if (DialogButton(kOkLabel, ImVec2(buttonWidth, 0.0f), &buttonEntered_)) dialog.Post(Input(What::Ok));
        tabKeys.Note({ui::KeyStop::Where::Ok, 0});
        ImGui::SameLine();
        if (DialogButton(kCancelLabel, ImVec2(buttonWidth, 0.0f), &buttonEntered_)) dialog.Post(Input(What::Cancel));
        tabKeys.Note({ui::KeyStop::Where::Cancel, 0});
        ImGui::SameLine();
        ImGui::BeginDisabled(!dialog.ApplyEnabled());
        if (DialogButton(kApplyLabel, ImVec2(buttonWidth, 0.0f), &buttonEntered_)) dialog.Post(Input(What::Apply));
        tabKeys.Note({ui::KeyStop::Where::Apply, 0});
        ImGui::EndDisabled();
        // Tab took the keyboard out of the edit box it was in: a box shown over the sheet no
        // longer gives it back there.
        if (tabKeys.Move(dialog)) drawn->keyboardIn = -1;
    } else {
        DrawPage(dialog, 0, ImGui::GetCursorPosY(), appearing, refocus, typing, tabKeys);
    }
    if (top) {
        if (!open) dialog.Post(Input(What::CloseBox));
        // Escape and Enter in an open list close the list (the toolkit has closed it already
        // this frame, or picks its item), not the dialog as well; Enter on a button pressed it.
        const bool listKey = drawn->listOpen;
        if (!listKey && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            dialog.Post(Input(What::Cancel));
        else if (!listKey && !buttonEntered_ && EnterPressed())
            dialog.Post(Input(What::Ok));
        FollowTextInput(typing != nullptr);
        // Keys sent before an edit box has the keyboard are not read as text into it: the
        // trace says when one has, for a driver of the window to type only then.
        const int typingIn = typing ? typing->layout.id : -1;
        if (typing && typingIn != typingIn_)
            DebugOutput("ui: edit box " + std::to_string(typingIn) + " has the keyboard\n");
        typingIn_ = typingIn;
        // Enter leaves the toolkit's edit box without taking the keyboard elsewhere, and the
        // keyboard goes back to it, as in the system's dialogs, whatever OK did (a dialog
        // that stays, its OK disabled, takes what is typed next); a click on a button takes it.
        const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
        drawn->enterLeft = !typing && enter && drawn->keyboardIn >= 0 && !ImGui::IsAnyItemActive();
        if (typing) drawn->keyboardIn = typingIn;
        else if (ImGui::IsAnyItemActive()) drawn->keyboardIn = -1;
        if (typing) {
            // The input method's candidates show by the edit box.
            SDL_Rect rect{static_cast<int>(ImGui::GetItemRectMin().x * scale_),
                          static_cast<int>(ImGui::GetItemRectMax().y * scale_), 1, 1};
            SDL_SetTextInputRect(&rect);
        }
    }
    if (!top) ImGui::EndDisabled();
    if (dialogFace) ImGui::PopFont();
    drawn->listOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    ImGui::End();
    ImGui::PopID();
}

void SdlOverlay::DrawPage(ui::Dialog& dialog, int page, float top, bool appearing, int refocus,
                          const ui::Control*& typing, TabKeys& tabKeys) {
    const float left = ImGui::GetStyle().WindowPadding.x;
    // A plain dialog opens with the keyboard in its first edit box that takes text.
    bool focusEdit = dialog.kind() == ui::Dialog::Kind::Plain && appearing;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (ui::Control& control : dialog.Controls(page)) {
        const ui::DialogRect& r = control.layout.rect;
        const ImVec2 at(left + static_cast<float>(r.x) * kUnit, top + static_cast<float>(r.y) * kUnit);
        const float width = static_cast<float>(r.width) * kUnit, height = static_cast<float>(r.height) * kUnit;
        const std::string text = Utf8(control.text);
        const int id = control.layout.id;
        ImGui::PushID(id ? id : static_cast<int>(&control - dialog.Controls(page).data()) + 100000);
        ImGui::SetCursorPos(at);
        ImGui::BeginDisabled(!control.enabled);
        switch (control.layout.kind) {
        case ui::ControlKind::Label: {
            // A label of one line's height stays on one line, in a smaller face where our
            // font (larger than the layouts were measured for) would run into the control
            // beside it; taller ones wrap in their width.
            const float scale = ImGui::GetCurrentWindow()->FontWindowScale;
            const float wide = ImGui::CalcTextSize(text.c_str()).x;
            const float room = r.height <= 12 ? RoomRightOf(dialog.Controls(page), control) * kUnit - kLabelGap : wide;
            const bool shrink = wide > room;
            if (shrink) ImGui::SetWindowFontScale(scale * std::max(kSmallestLabelScale, room / wide));
            if (r.height > 12) ImGui::PushTextWrapPos(at.x + width + ImGui::GetFontSize());
            ImGui::TextUnformatted(text.c_str());
            if (r.height > 12) ImGui::PopTextWrapPos();
            if (shrink) ImGui::SetWindowFontScale(scale);
            break;
        }
        case ui::ControlKind::GroupBox: {
            const ImVec2 origin = ImGui::GetCursorScreenPos();
            const float half = ImGui::GetFontSize() * 0.5f;
            // Four one-pixel bars: thin lines of the renderer come out broken in places.
            const float x0 = std::floor(origin.x), y0 = std::floor(origin.y + half);
            const float x1 = std::floor(origin.x + width), y1 = std::floor(origin.y + height);
            const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
            draw->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + 1.0f), border);
            draw->AddRectFilled(ImVec2(x0, y1 - 1.0f), ImVec2(x1, y1), border);
            draw->AddRectFilled(ImVec2(x0, y0), ImVec2(x0 + 1.0f, y1), border);
            draw->AddRectFilled(ImVec2(x1 - 1.0f, y0), ImVec2(x1, y1), border);
            const ImVec2 size = ImGui::CalcTextSize(text.c_str());
            draw->AddRectFilled(ImVec2(origin.x + 6.0f, origin.y), ImVec2(origin.x + 10.0f + size.x, origin.y + size.y),
                                ImGui::GetColorU32(ImGuiCol_WindowBg));
            draw->AddText(ImVec2(origin.x + 8.0f, origin.y), ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
            break;
        }
        case ui::ControlKind::DropDown: {
            ImGui::SetNextItemWidth(width);
            const std::string preview =
                control.selected >= 0 && static_cast<size_t>(control.selected) < control.items.size()
                    ? Utf8(control.items[static_cast<size_t>(control.selected)])
                    : std::string();
            if (!ImGui::BeginCombo("##list", preview.c_str())) {
                // Shut, the list takes its arrows as the system's do.
                if (const std::optional<int> item = ListKeyStep(control.selected, static_cast<int>(control.items.size()));
                    item && *item != control.selected)
                    dialog.Post(Input(What::Select, id, *item));
            } else {
                for (size_t i = 0; i < control.items.size(); ++i) {
                    const std::string item = Utf8(control.items[i]) + "##" + std::to_string(i);
                    const bool clicked = ImGui::Selectable(item.c_str(), static_cast<int>(i) == control.selected);
                    // The arrows start from the shown item, also in a list the pointer opened
                    // (else the first press went round from the top item).
                    if (static_cast<int>(i) == control.selected) ImGui::SetItemDefaultFocus();
                    // Enter picks the item the arrows reached, as a click does.
                    const bool entered = !clicked && ImGui::IsItemFocused() && EnterPressed();
                    if (clicked || entered) dialog.Post(Input(What::Select, id, static_cast<int>(i)));
                    if (entered) ImGui::CloseCurrentPopup();
                }
                ImGui::EndCombo();
            }
            break;
        }
        case ui::ControlKind::CheckBox: {
            bool checked = control.checked;
            if (ImGui::Checkbox(text.c_str(), &checked)) dialog.Post(Input(What::Click, id));
            break;
        }
        case ui::ControlKind::RadioButton:
            if (ImGui::RadioButton(text.c_str(), control.checked)) dialog.Post(Input(What::Click, id));
            break;
        case ui::ControlKind::PushButton:
            if (DialogButton(text.c_str(), ImVec2(width, height), &buttonEntered_)) dialog.Post(Input(What::Click, id));
            if (control.layout.defaultButton && appearing) ImGui::SetItemDefaultFocus();
            break;
        case ui::ControlKind::EditBox: {
            const std::string key = std::to_string(reinterpret_cast<uintptr_t>(&dialog)) + ":" +
                                    std::to_string(page) + ":" + std::to_string(id);
            EditState& state = edits_[key];
            const ImGuiID itemId = ImGui::GetID("##edit");
            // The model changed the text (a handler, a cut): the buffer follows unless typed in.
            if (state.buffer.empty() || (state.shownSjis != control.text && ImGui::GetActiveID() != itemId)) {
                state.buffer.assign(kEditBytes, '\0');
                std::copy_n(text.begin(), std::min(text.size(), kEditBytes - 1), state.buffer.begin());
                state.shownSjis = control.text;
            }
            ImGui::SetNextItemWidth(width);
            ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackEdit;
            if (control.readOnly) flags |= ImGuiInputTextFlags_ReadOnly;
            if ((focusEdit || id == refocus) && control.enabled && !control.readOnly && !tabKeys.Pressed()) {
                ImGui::SetKeyboardFocusHere();
                focusEdit = false;
            }
            const bool edited =
                ImGui::InputText("##edit", state.buffer.data(), state.buffer.size(), flags, LimitEdit, &control);
            // What was typed or pasted shows from this frame on.
            NoteShownText(state.buffer.data());
            if (edited) {
                const std::string sjis = Utf8ToCp932(state.buffer.data());
                state.shownSjis = control.byteLimit ? std::string(ui::ClipSjis(sjis, control.byteLimit)) : sjis;
                ui::Dialog::Input input = Input(What::Type, id);
                input.text = state.shownSjis;
                dialog.Post(std::move(input));
            }
            if (ImGui::IsItemActive() && !control.readOnly) typing = &control;
            break;
        }
        case ui::ControlKind::TrackBar: {
            ImGui::SetNextItemWidth(width);
            int pos = control.pos;
            // A slider takes no typed value: Ctrl+click would turn it into an empty text
            // field without its knob, where typing is off.
            const bool slid = ImGui::SliderInt("##slider", &pos, control.rangeMin, control.rangeMax, "",
                                               ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
            if (const std::optional<int> stepped =
                    SliderKeyStep(control.pos, control.rangeMin, control.rangeMax, control.step)) {
                // A step by a key is a whole move, let go at once.
                ui::Dialog::Input input = Input(What::Slide, id, *stepped);
                input.released = true;
                dialog.Post(std::move(input));
            } else if (slid && pos != control.pos) {
                dialog.Post(Input(What::Slide, id, pos));
            }
            if (ImGui::IsItemDeactivated()) {
                ui::Dialog::Input input = Input(What::Slide, id, pos);
                input.released = true;
                dialog.Post(std::move(input));
            }
            if (control.layout.ticks && control.rangeMax > control.rangeMin) {
                const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
                for (int tick : control.tickMarks) {
                    const float x = min.x + (max.x - min.x) * static_cast<float>(tick - control.rangeMin) /
                                                static_cast<float>(control.rangeMax - control.rangeMin);
                    draw->AddLine(ImVec2(x, max.y), ImVec2(x, max.y + 4.0f), ImGui::GetColorU32(ImGuiCol_Text));
                }
            }
            break;
        }
        }
        if (ui::IsKeyStop(control)) tabKeys.Note({ui::KeyStop::Where::Control, id});
        ImGui::EndDisabled();
        ImGui::PopID();
    }
}

void SdlOverlay::DrawFolderChooser(ui::Dialog& dialog, bool top) {
    ImGui::SetNextWindowSize(ImVec2(480.0f, 400.0f));
    bool open = true;
    const std::string title = Utf8(dialog.caption()) + ToolkitWindow(dialog);
    ImGui::Begin(title.c_str(), &open,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    FolderChooserBody(dialog, top);
    if (!open) dialog.Post(Input(What::Cancel));
    ImGui::End();
}

}  // namespace plat
