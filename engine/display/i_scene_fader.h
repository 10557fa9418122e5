// IGSceneFader: the display's controller of scene transitions. Freeze keeps the picture
// on the screen while the caller rebuilds the scene below; Start then blends from the
// frozen picture to the new scene with a transition, timed on the frame clock.
//
// The display makes a new fader with each new buffer and hands it out borrowed. The
// faders live in a library above the display, which installs their maker at start
// (GearSetSceneFaderMaker); without a maker the display has no fader.
#pragma once
#include "engine/base/object.h"
#include "engine/display/i_fader_plugin.h"

struct IGDisplay;

struct IGSceneFader : IUnknown {
    // Puts the fade sprite on top of the root job; its next drawn frame is captured and
    // kept on the screen. Nothing when it is there already.
    virtual void Freeze() = 0;
    // Runs plugin (a reference is added) over ms milliseconds; nothing unless frozen.
    virtual void Start(IGFaderPlugin* plugin, int ms) = 0;
    // Takes the fade sprite out of the tree; its transition ends at the next frame.
    virtual void Stop() = 0;
    virtual bool IsFreezing() = 0;
    // The fade sprite is in the tree.
    virtual bool IsBusy() = 0;
};

// Makes a fader bound to display (not counted); the result carries one reference.
using GearSceneFaderMaker = IGSceneFader* (*)(IGDisplay* display);
void GearSetSceneFaderMaker(GearSceneFaderMaker maker);
GearSceneFaderMaker GearGetSceneFaderMaker();
