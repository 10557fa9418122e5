// The folder chooser's list: the parent and the sub-folders of the folder shown, drawn
// with the toolkit inside the chooser's window.
#pragma once
#include <string>

#include "platform/ui_dialog.h"

namespace plat {

// The label of the parent folder's entry.
inline constexpr const char* kParentFolderLabel = "..";

// Draws the list of folderSjis (between the toolkit's Begin and End of its window). The
// folder the user picked in this frame (Shift-JIS), empty when none was: a click, or Space
// or Enter on the entry the keyboard lights. entered, when given, is set when Enter picked it.
std::string FolderList(const std::string& folderSjis, bool* entered = nullptr);

// The chooser's folder, its list and its OK and Cancel (between the toolkit's Begin and End
// of its window); what the user does is posted to chooser. Enter on no lit entry or button
// presses OK, as a dialog's default button. top: no box stands over it, so keys are its own.
void FolderChooserBody(ui::Dialog& chooser, bool top);

}  // namespace plat
