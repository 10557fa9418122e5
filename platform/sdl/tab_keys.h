// Tab and Shift+Tab in a dialog drawn with the toolkit. The toolkit's own Tab reaches text
// fields alone; a dialog's Tab goes round every place the dialog's model says takes the
// keyboard (ui::Dialog::KeyStops), as the system's dialog manager does, and leaves the
// keyboard's frame lit where it lands.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <vector>

#include "platform/ui_dialog.h"

namespace plat {

class TabKeys {
public:
    // Made once the dialog's window began, before its items: whether Tab or Shift+Tab went
    // down for it in this frame (without Ctrl or Alt; usable: the dialog takes keys now). The
    // toolkit's own move by it is called off.
    explicit TabKeys(bool usable);
    bool Pressed() const { return pressed_; }

    // The item just drawn stands for stop; lands: the keyboard goes to this item when Tab
    // takes it to stop (the shown page's tab among the strip's).
    void Note(const ui::KeyStop& stop, bool lands = true);

    // After the dialog's items, before its window ends: moves the keyboard to where Tab takes
    // it from the item it stands on (into an edit box that takes text: typing goes there).
    // The stop it went to; none when Tab was not pressed or no item drawn stands for that stop.
    std::optional<ui::KeyStop> Move(const ui::Dialog& dialog);

private:
    struct Noted {
        ui::KeyStop stop;
        ImGuiID item;
        ImRect navRect;  // relative to the window, as the toolkit keeps the keyboard's
        bool lands;
    };
    bool pressed_ = false;
    bool backward_ = false;
    std::vector<Noted> noted_;
};

}  // namespace plat
