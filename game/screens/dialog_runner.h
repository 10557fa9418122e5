// Dialogs of the screens run over the game window while the game's frames go on, and
// the controls of their layouts.
#pragma once
#include "platform/ui_dialog.h"

namespace plat {
class Window;
}

// The game's window; null when there is none.
plat::Window* AvgMainWindow();

// Runs the dialog to its end with a frame of the game between its steps; its result
// (plat::ui::Dialog::kGone without a window that can show it).
int AvgRunDialog(plat::ui::Dialog& dialog);

// A control of a layout; text is the system's own (UTF-8), stored as Shift-JIS.
plat::ui::ControlTemplate AvgDialogControl(plat::ui::ControlKind kind, int id, const char* text,
                                           plat::ui::DialogRect rect);
