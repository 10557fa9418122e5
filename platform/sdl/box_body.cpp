/*
 * Draws a message box's icon, wrapped text and a centred row of buttons with the toolkit, and
 * turns the player's choice into the box's answer. BoxChoices maps the box's button set to result
 * and label pairs. BoxBody lays those pairs out and writes answered and answer, which the caller
 * reads after each frame's call.
 */
#include "platform/sdl/box_body.h"

#include <imgui.h>

#include <algorithm>

#include "platform/sdl/toolkit_keys.h"
#include "platform/ui.h"

namespace plat {

namespace {

// The box's icon: a coloured disc with its sign, left of the text.
void BoxIcon(MessageBoxIcon icon) {
    // No icon reserves no space, so the text starts at the window's left edge.
    if (icon == MessageBoxIcon::None) return;
    struct Look {
        ImU32 colour;
        const char* sign;
    };
    // Information shares the question's blue; any value that is not Error, Warning or Question
    // gets the "i" sign.
    const Look look = icon == MessageBoxIcon::Error     ? Look{IM_COL32(0xD0, 0x30, 0x30, 0xFF), "\u00D7"}
                      : icon == MessageBoxIcon::Warning ? Look{IM_COL32(0xE0, 0xA0, 0x20, 0xFF), "!"}
                      : icon == MessageBoxIcon::Question ? Look{IM_COL32(0x30, 0x70, 0xD0, 0xFF), "?"}
                                                        : Look{IM_COL32(0x30, 0x70, 0xD0, 0xFF), "i"};
    // The disc's diameter is twice the font size, so a 13 px font gives a 26 px disc; Dummy then
    // reserves that square so SameLine puts the text beside it.
    const float size = ImGui::GetFontSize() * 2.0f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 centre(at.x + size * 0.5f, at.y + size * 0.5f);
    draw->AddCircleFilled(centre, size * 0.5f, look.colour);
    const ImVec2 text = ImGui::CalcTextSize(look.sign);
    draw->AddText(ImVec2(centre.x - text.x * 0.5f, centre.y - text.y * 0.5f), IM_COL32_WHITE, look.sign);
    ImGui::Dummy(ImVec2(size, size));
    ImGui::SameLine();
}

}  // namespace

std::vector<BoxChoice> BoxChoices(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::Ok: return {{MessageBoxResult::Ok, kOkLabel}};
    case MessageBoxButtons::OkCancel: return {{MessageBoxResult::Ok, kOkLabel}, {MessageBoxResult::Cancel, kCancelLabel}};
    case MessageBoxButtons::YesNo: return {{MessageBoxResult::Yes, "はい"}, {MessageBoxResult::No, "いいえ"}};
    case MessageBoxButtons::YesNoCancel:
        return {{MessageBoxResult::Yes, "はい"}, {MessageBoxResult::No, "いいえ"}, {MessageBoxResult::Cancel, kCancelLabel}};
    }
    // A value outside the four cases falls back to a single OK, so choices is never empty.
    return {{MessageBoxResult::Ok, kOkLabel}};
}

void BoxBody(const std::string& text, MessageBoxButtons buttons, MessageBoxIcon icon, float wrapWidth, bool& answered,
             MessageBoxResult& answer) {
    BoxIcon(icon);
    ImGui::PushTextWrapPos(wrapWidth);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    const std::vector<BoxChoice> choices = BoxChoices(buttons);
    const float buttonWidth = 96.0f;
    // Three buttons with 8 px spacing need 3 × 96 + 2 × 8 = 304 px; size() − 1 cannot wrap because
    // BoxChoices always returns at least one choice.
    const float row = buttonWidth * static_cast<float>(choices.size()) +
                      ImGui::GetStyle().ItemSpacing.x * static_cast<float>(choices.size() - 1);
    // Clamped at zero, so when the region is narrower than the row, the buttons start at the left
    // edge and are not pushed off it.
    const float indent = std::max(0.0f, (ImGui::GetContentRegionAvail().x - row) * 0.5f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent);
    for (size_t i = 0; i < choices.size(); ++i) {
        if (i) ImGui::SameLine();
        if (DialogButton(choices[i].label, ImVec2(buttonWidth, 0.0f))) {
            answered = true;
            answer = choices[i].result;
        }
        // This runs only on the frame the window appears, so later keyboard moves are not pulled
        // back to the first button.
        if (i == 0 && ImGui::IsWindowAppearing()) ImGui::SetItemDefaultFocus();
    }
    // Enter elsewhere takes the first button, Escape closes the box as its last choice would.
    if (!answered && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        answered = true;
        answer = ui::DismissResult(buttons);
    }
    // The answered checks let a click in this frame win over Escape, and Escape win over Enter.
    if (!answered && EnterPressed()) {
        answered = true;
        answer = choices.front().result;
    }
}

}  // namespace plat
