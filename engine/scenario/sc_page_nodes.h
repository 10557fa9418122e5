// The player's three page trees: the page being built and shown, the page shown before
// it (what the director compares against), and the page-setting defaults copied into
// every new page.
#pragma once
#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"

// Set on the scene of a loaded page that a choice shows before any row of the run did:
// the director brings its message window back as it stood at the save, without waiting.
inline constexpr char kScPageWindowRestored[] = "page_setting/window/restored";
// Kept on a page that leaves its text standing in the message window: the texts the window
// holds, oldest first, one for each page whose text runs on into the next. A game saved
// where a choice stands brings them all back; a save made before they were kept has only
// the page's own text.
inline constexpr char kScPageWindowTexts[] = "text/window_texts";

struct ScPageNodes {
    ref_ptr<IGCDBNode> current;
    ref_ptr<IGCDBNode> previous;
    ref_ptr<IGCDBNode> settingDefaults;
    // The current page came from a save: it stood on the screen, with its message window,
    // when the game was saved.
    bool restored = false;

    // A first page: background 0 at the origin, unzoomed and transparent, music 0.
    void Reset();
    // The current page becomes the previous one and loses what lives for one page only.
    void NextPage();
};
