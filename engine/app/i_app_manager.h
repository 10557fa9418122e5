// The application manager: holds the current application (IGApp) for GearRegisterApp and
// GearGetCurrentApp. GearRegisterApp publishes one under IID_IGAppManager when none is;
// the registry holds it.
#pragma once
#include "engine/app/i_app.h"
#include "engine/base/object.h"

inline constexpr GUID IID_IGAppManager = MakeGUID("{44452462-3E16-4B5C-9476-DD564580DF2B}");

struct IGAppManager : IUnknown {
    // Lets go of the held application, then holds the given one (null: none).
    virtual HRESULT SetApp(IGApp* app) = 0;
    // Borrowed; null when none is held.
    virtual IGApp* GetApp() = 0;
};
