// The game run's hold on its director: the scenario player's director (IGScDirector)
// together with what the run asks of the game's director around the player's run:
// start and stop the stage, set up the message window's fonts, and hand over the
// interrupted game it kept for the return from the gallery. Made fresh for every run;
// the run owns it and lets it go when the run ends.
#pragma once
#include "engine/base/ref_ptr.h"
#include "engine/scenario/i_sc_director.h"
#include "engine/stream/i_stream.h"

class AvgRunDirector {
public:
    virtual ~AvgRunDirector() = default;
    // The director the player runs with (borrowed from this object).
    virtual IGScDirector* Director() = 0;
    // Builds the stage, its layers and windows; Stop removes them.
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetupTextFonts() = 0;
    // The interrupted game the director kept as a save stream, or empty.
    virtual ref_ptr<IGStream> TakeStateStream() = 0;
};
