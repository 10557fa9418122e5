// The title loop's commands and what a game run leaves behind: the title result, the
// exit code the scenario or the menu bar writes into the player's "exit/code", and the
// count of endings reached, kept in the global save data.
#pragma once
#include <cstdint>

struct IGScPlayer;

enum AVG_TITLE_RESULT : int32_t {
    AVG_TITLE_NONE = 0,
    AVG_TITLE_NEWGAME = 1,
    AVG_TITLE_CONTINUE = 2,
    AVG_TITLE_LOAD = 3,
    AVG_TITLE_AGAIN = 4,
    AVG_TITLE_CONFIG = 5,
    AVG_TITLE_CONFIG_SOUND = 6,
    AVG_TITLE_FADE = 7,
    AVG_TITLE_MEMORY = 8,
    AVG_TITLE_AGAIN2 = 9,
    AVG_TITLE_REQUEST_TOGGLE = 10,
    AVG_TITLE_EXIT = 14,
    AVG_TITLE_SCRIPT_CHECK = 15,
    AVG_TITLE_SCRIPT_CHECK_NOFILE = 16,
    AVG_TITLE_DEBUG = 17,
    AVG_TITLE_DEBUG_NAME = 18,
};

enum AVG_EXIT_CODE : int32_t {
    AVG_EXIT_NONE,               // "": back to the title, or a load
    AVG_EXIT_BAD,                // exactly "bad": as none
    AVG_EXIT_ABORT_FOR_MEMORY,   // the gallery, then back into the interrupted game
    AVG_EXIT_ABORT_FOR_NEWGAME,  // a new game at once
    AVG_EXIT_ENDING,             // any other text: an ending, named by the text
};

inline constexpr char kExitAbortForMemory[] = "_AbortSubtitle_for_Memory_";
inline constexpr char kExitAbortForNewGame[] = "@@_Abort_for_Newgame_";
inline constexpr char kNewGameLabel[] = "t01_tg_entry_";
inline constexpr int32_t kMaxExitCount = 9999;

// Whole texts, byte for byte; null reads as empty.
AVG_EXIT_CODE ClassifyExitCode(const char* code);

// "exitcount" of the player's global tree; 0 without one.
int32_t GetExitCount(IGScPlayer* player);
// One more ending, up to kMaxExitCount.
void IncrementExitCount(IGScPlayer* player);
