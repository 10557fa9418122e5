// The game's requests that a running game posts to the scenario player by name (from
// the menu bar, the system menu, the message window and the keys). The game director
// registers them when a run begins; each runs inside the director's wait and answers
// whether the run goes on (1) or ends (2). A load ends the run and leaves the game to
// load with the player, which the game run picks up.
#pragma once
#include <string>

#include "engine/scenario/sc_player.h"

GEAR_SC_SEQ_RESULT AvgOnRequestSave(const char* name, const char* param, IGScPlayer* player);
GEAR_SC_SEQ_RESULT AvgOnRequestLoad(const char* name, const char* param, IGScPlayer* player);
GEAR_SC_SEQ_RESULT AvgOnRequestConfig(const char* name, const char* param, IGScPlayer* player);
GEAR_SC_SEQ_RESULT AvgOnRequestVolume(const char* name, const char* param, IGScPlayer* player);
GEAR_SC_SEQ_RESULT AvgOnRequestReturn(const char* name, const char* param, IGScPlayer* player);
GEAR_SC_SEQ_RESULT AvgOnRequestQSave(const char* name, const char* param, IGScPlayer* player);
GEAR_SC_SEQ_RESULT AvgOnRequestQLoad(const char* name, const char* param, IGScPlayer* player);
GEAR_SC_SEQ_RESULT AvgOnRequestQLoadEx(const char* name, const char* param, IGScPlayer* player);

// Binds the eight requests above by name ("save", "load", "config", "volume", "return",
// "qsave", "qload", "qloadex"), in that order.
void RegisterSystemCommands(IGScPlayer* player);

// The quick-save slot a request's parameter names: its leading decimal digits, 0 (or
// none) counting as 1.
int QuickSaveSlot(const char* param);
// "qsave%02d.sav" of the slot in the save folder.
std::string QuickSavePath(int slot);
// A file of the save folder; the bare name when there is no application.
std::string AvgSaveFolderPath(const std::string& name);
// The game's message box that a save could not be loaded (it closes by itself).
void AvgShowLoadFailure();
// The settings sheet, at once, on its first page (null) or on the named one.
void AvgShowConfig(const char* page);
