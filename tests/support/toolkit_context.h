// A context of the toolkit for tests that draw its widgets without a window: an 800 x 600
// display at 60 frames a second, its default font built, nothing written to disk. Made
// current; the test destroys it. With keyboard navigation, the keys that move and press
// (arrows, Space, Enter, Escape, Tab) are known by the toolkit's own numbers.
#pragma once
#include <imgui.h>

inline ImGuiContext* NewTestToolkitContext(bool keyboardNavigation) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800.0f, 600.0f);
    io.DeltaTime = 1.0f / 60.0f;
    if (keyboardNavigation) {
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        for (ImGuiKey key : {ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow, ImGuiKey_DownArrow,
                             ImGuiKey_Space, ImGuiKey_Enter, ImGuiKey_KeyPadEnter, ImGuiKey_Escape, ImGuiKey_Tab})
            io.KeyMap[key] = key;
    }
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    return context;
}
