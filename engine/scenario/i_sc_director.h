// The stage director as the scenario player sees it. The player shows nothing itself:
// pages, menus, commands it does not know, the backlog and save-time state go to the
// director attached for the length of a run. The director is the player's caller's
// object; the player holds a reference only while a run lasts.
#pragma once
#include <cstdint>

#include "engine/base/object.h"

struct IGScPlayer;
struct IGCDBNode;

// What a step of the story answers: 0 error (the run goes on), 1 done (the run goes on),
// 2 end the run.
enum GEAR_SC_SEQ_RESULT : int32_t {
    GEAR_SC_SEQ_ERROR = 0,
    GEAR_SC_SEQ_DONE = 1,
    GEAR_SC_SEQ_END = 2,
};

struct IGScDirector : IUnknown {
    // A run starts: the director keeps the player and registers its requests.
    virtual HRESULT Begin(IGScPlayer* player) = 0;
    // The run ends (also when a quit unwinds through it).
    virtual HRESULT End() = 0;
    // Shows the player's current page and waits until the player goes on.
    virtual GEAR_SC_SEQ_RESULT ShowPage() = 0;
    virtual HRESULT OnEnterLabel(const char* fullLabel) = 0;
    // A "$" command the interpreter does not know; checkOnly asks only whether the
    // director knows it (non-zero: yes).
    virtual GEAR_SC_SEQ_RESULT SequenceCommand(IGCDBNode* page, bool checkOnly) = 0;
    // Shows a choice menu; 1 with "result/id" written into the node when an item was chosen.
    virtual int32_t ShowMenu(IGCDBNode* menu) = 0;
    // Runs the backlog screen on the tree the player builds.
    virtual HRESULT ShowHistory(IGCDBNode* history, int32_t flag) = 0;
    // Fills the information tree of a save file.
    virtual HRESULT SaveState(IGCDBNode* info) = 0;
    // Re-reads the user settings after they were applied.
    virtual HRESULT UpdateSetting() = 0;
    // The scenario checker's look at a page just built from a text row: problems are
    // traced through the player (IGScPlayer::Trace) and checking goes on; 0.
    virtual HRESULT CheckPage(IGScPlayer* player, IGCDBNode* page) = 0;
};
