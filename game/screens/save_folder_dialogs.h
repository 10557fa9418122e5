// Where save data goes: the first-start question (two modal dialogs over the game window)
// and the rules a folder of the player's own must pass, shared with the settings sheet.
// A folder is an absolute path, made on request, a folder, and writable: a file of a
// fresh name is made there (exclusive create, no link followed) and removed again.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "game/shell/screens.h"
#include "platform/ui_dialog.h"

// The reason a folder cannot hold save data; None when it can.
enum class AvgSaveFolderProblem { None, NotAbsolute, Missing, AccessDenied, NotFolder, ReadOnly, CannotWrite, CannotMakeFolder };

// The rules without making anything: what is wrong with the folder as it stands
// (Missing for one that is not there yet). The write test runs only with writeTest.
AvgSaveFolderProblem AvgExamineSaveFolder(const std::string& folder, bool writeTest);

// The folder chooser's check: an existing folder this user may write in.
bool SaveFolderBrowseCheck(const std::string& folder);

// The folder chooser over the game window, opened on start; the chosen folder, or "" when
// the player cancelled.
std::string AvgBrowseSaveFolder(const std::string& start);
// A folder as the system writes it, for showing: the engine's "\" separators become "/".
std::string AvgShownFolder(std::string_view sjisFolder);

// The default save folder as the player is shown it.
std::string ShowDefaultSaveFolder();

// Runs the two dialogs until the player has chosen: "" for the default place, else the
// folder. Closing the game window meanwhile quits the program.
std::string AskSaveFolder();

// The second dialog's OK: the text checked, a missing folder made when the player agrees
// (boxes tell every refusal). True when the folder is accepted.
bool AvgAcceptSaveFolder(const std::string& text);

// The dialogs' layouts and the question made for the program.
plat::ui::PageTemplate AvgSaveFolderIntroTemplate();
plat::ui::PageTemplate AvgSaveFolderChooseTemplate();
std::unique_ptr<AvgSaveFolderQuestion> AvgMakeSaveFolderQuestion();
