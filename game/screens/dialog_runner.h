// Dialogs of the screens run over the game window while the game's frames go on.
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
