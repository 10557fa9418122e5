// The hero's name entered in a small modeless dialog over the game: a family name and a
// given name, each at most three double-byte characters, refused with a box telling why
// when too long, when a character is single-byte or a refused symbol, or when a refused
// name is part of it. The game's frames go on while it is open.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_dialog.h"

// The names the dialog shows and, after an accepted entry, holds (Shift-JIS).
extern std::string NameEntryFirstName;  // given name
extern std::string NameEntryLastName;   // family name

// Opens the dialog over the game window on the two names above; its id, or 0 when it
// cannot be shown. One dialog at a time.
int32_t CreateNameEntryDialog();
// The dialog while it is open (null once it closed).
plat::ui::Dialog* NameEntryDialog();
// Runs frames until the dialog closed; then text input is off and three more frames run.
void RunNameEntryDialog();

// Checks the given name, then (only when it passed) the family name; each failure is
// told in a box. True when both pass; an empty name passes.
bool ValidateHeroNames(const std::string& given, const std::string& family);
// One name against the rules and the refused names; a box for the first failure.
bool CheckNameText(const std::string& text, const std::vector<std::string>& refusedNames);

// The refused names (Shift-JIS): given names, family names.
const std::vector<std::string>& RefusedGivenNames();
const std::vector<std::string>& RefusedFamilyNames();

// The two steps as the name question's screen takes them (AvgNameEntry::OpenDialog and
// RunDialog): the names shown, and the names left (unchanged when cancelled).
int32_t AvgOpenNameEntryDialog(const std::string& first, const std::string& last);
void AvgRunNameEntryDialog(std::string* first, std::string* last);

// The dialog's handler: on OK the names are checked and, when they pass, taken into the two
// names above and the dialog ended.
bool NameEntryDialogEvent(plat::ui::Dialog& d, int id, uint32_t code);

// The dialog's layout.
plat::ui::PageTemplate NameEntryTemplate();
