// The application: the run skeleton of the program and the frame step on which every
// wait of the game is built. Run registers the application as the current one (asking a
// running one to quit), then runs Init, Main and Shutdown; a quit request unwinds Main
// from within the next frame step. The current application is held by the application
// manager (IGAppManager) while it runs; code without a reference reaches it through
// GearGetCurrentApp.
#pragma once
#include "engine/base/object.h"

struct IGApp : IUnknown {
    // The process's exit status: 1 when Main failed (the program could not start) or the run
    // ran out of memory, else 0.
    virtual int Run() = 0;
    virtual bool IsRunning() = 0;
    virtual bool IsActive() = 0;
    // One frame; throws once quitting was requested, which only Run catches.
    virtual void FrameStep() = 0;
    // Said before a frame step by a wait that has nothing of its own to look at before the
    // player does something: that step may rest past its frame time, until a job or the
    // screen needs the next frame or a message comes (see GearFrameDue). Only that step.
    virtual void OfferRest() {}
    virtual void RequestQuit(int code) = 0;
    virtual void SetOption(bool option) = 0;
    virtual bool GetOption() = 0;
    virtual HRESULT Init() = 0;
    virtual HRESULT Shutdown() = 0;
    virtual HRESULT Main() = 0;
    virtual void SetName(const char* name) = 0;
};

// Makes app the current application (asking a running one to quit).
void GearRegisterApp(IGApp* app);
// The current application, or null.
IGApp* GearGetCurrentApp();
// The current application's frame step.
void AppFrameStep();
