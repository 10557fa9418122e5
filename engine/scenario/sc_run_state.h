// Where a running story stands: the call stack, how deeply runs are nested, the
// director attached for the run, the page nodes, the condition scopes that commands
// opened, and the run loop's two switches. The player holds one; its run loop, labels,
// commands and menus drive it. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/scenario/i_sc_director.h"
#include "engine/scenario/sc_page_nodes.h"
#include "engine/scenario/sc_script.h"

struct ScRunState {
    std::vector<ScCallFrame> callStack;  // bottom first; the top is the current frame
    int32_t level = 0;                   // 0 outside a run, 1 in a run, more when nested
    ref_ptr<IGScDirector> director;      // only while a run lasts
    ScPageNodes pages;
    // Condition flags that admitted the open blocks, bottom first. The block commands change
    // it, and a loaded save puts back the blocks open where it resumes (none when it kept
    // none), so a game resumed after the gallery closes the block it left by "$exit", and a
    // save made in a block left by "$go" closes it in any run.
    std::vector<int32_t> scopeStack;
    // The first page of a top-level run is compared with an empty page.
    bool firstPagePending = true;
    // Off while a macro or a scene replay runs: a save then stores the last ordinary page.
    bool pageRecordsEnabled = true;
    // Rows run since the application last had a frame.
    int32_t rowsWithoutFrame = 0;
    // The nesting level of the last "$exit", until a nested run puts back the code it found.
    int32_t exitLevel = 0;

    ScCallFrame* Top() { return callStack.empty() ? nullptr : &callStack.back(); }
};
