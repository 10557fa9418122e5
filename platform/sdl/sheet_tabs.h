// The tab strip of a property sheet, drawn with the toolkit inside the sheet's window. The
// sheet's model is the only keeper of the page shown: the strip lights the model's page
// every frame and hands back the tab the user picked, for its owner to post as ShowPage.
#pragma once
#include "platform/ui_dialog.h"

namespace plat {

class TabKeys;

// Draws the tabs of sheet's pages (between the toolkit's Begin and End of its window). The
// page whose tab the user picked in this frame (a click, the keyboard moving along the tabs
// or its activation), -1 when none was. keys, when given, hears of the tabs as the strip's
// place in Tab's round, where the shown page's tab takes the keyboard.
int SheetTabs(const ui::Dialog& sheet, TabKeys* keys = nullptr);

}  // namespace plat
