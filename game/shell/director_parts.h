// What the game's director does beyond the engine's stage, each over the scenario
// player it runs with: the chapter title of an entered label, the save information, the
// game's own "$" commands (the hero-name entry among them) and the autosave before a
// choice menu with its notice.
#pragma once
#include "engine/scenario/sc_player.h"

// The local "game/chapter/title" of the "_chapter" row named by the label (ASCII letters
// compared without case; the last matching row wins; no row keeps the title).
void AvgEnterChapter(IGScPlayer* player, const char* label);
// The save file's information: the current page and the local "game" subtree.
void AvgFillSaveState(IGScPlayer* player, IGCDBNode* info);
// "$warning", "$name_entry", "$set_title" and "$staffroll" (whole texts, case counts):
// 1. Any other: ignored (1) when executing, unknown (0) when only checking.
GEAR_SC_SEQ_RESULT AvgGameCommand(IGScPlayer* player, IGCDBNode* page, bool checkOnly);
// Asks for the hero's name until the player keeps one; entered names that differ from
// the defaults replace them in the text and are remembered for the next game.
void AvgRunNameEntry(IGScPlayer* player);
// Saves an autosave before a choice, unless the page is the one a load restored or a
// gallery replay runs; a saved one is announced.
void AvgAutosaveBeforeMenu(IGScPlayer* player);
