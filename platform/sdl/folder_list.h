// The folder chooser's list: the parent and the sub-folders of the folder shown, drawn
// with the toolkit inside the chooser's window.
#pragma once
#include <string>

namespace plat {

// The label of the parent folder's entry.
inline constexpr const char* kParentFolderLabel = "..";

// Draws the list of folderSjis (between the toolkit's Begin and End of its window). The
// folder the user picked in this frame (Shift-JIS), empty when none was.
std::string FolderList(const std::string& folderSjis);

}  // namespace plat
