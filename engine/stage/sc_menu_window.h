// The window that shows a scenario choice, as the director drives it; the game supplies
// the concrete window. The director keeps one (given to it by the game's director and
// reused for every choice), hangs it under the stage at key 110 only while a choice is
// shown, and for each choice: hands over the menu node, starts the effect "open" and runs
// frames until it ends, runs frames until IsDecided, starts "close" and waits for it, and
// takes the window down. The effects are GearScWindow's named effects.
//
// The menu node is the player's "$menu_begin" ... "$menu_end" tree ("menu_info/title",
// "menu_info/param", "menu_info/order" with the item ids in display order, and per item
// "menu_item/<id>" with "text", "jump", "jumpflag", "show", "default"). The window keeps
// a reference to it and, once the player has chosen, writes the chosen id into it as the
// long "result/id".
#pragma once
#include "engine/widget/sc_window.h"

struct IGCDBNode;

class GearScMenuWindow : public GearScWindow {
public:
    // Takes the menu, builds its items and clears the decided state (also after a menu
    // that was decided). Called before the window is hung under the stage.
    virtual void SetMenu(IGCDBNode* menu) = 0;
    // True once an item was chosen; "result/id" of the menu then holds its id.
    virtual bool IsDecided() = 0;
};
