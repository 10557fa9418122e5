// The key store: the transforms (IGSecure) of the build, each registered under its GUID.
// Archives and save data carry only the GUIDs of the transforms they were written with.
// Made once per process through the registry (CLSID_GearSecureMng, a singleton factory);
// callers hold the reference GearGetSecureMng gives them. It writes no messages; main
// thread only.
#pragma once
#include "engine/archive/i_secure.h"
#include "engine/base/object.h"
#include "engine/base/ref_ptr.h"

inline constexpr GUID CLSID_GearSecureMng = MakeGUID("{46B97D54-FD36-4481-81B9-5662F0845FFB}");
inline constexpr GUID IID_IGSecureMng = CLSID_GearSecureMng;

struct IGSecureMng : IUnknown {
    // A GUID of the list, picked with the runtime's random generator; null for an empty list.
    virtual const GUID* PickPrimaryGUID() = 0;
    virtual const GUID* PickSecondaryGUID() = 0;
    // S_OK and a new reference, or E_FAIL when nothing is registered under the GUID.
    virtual HRESULT GetSecure(const GUID* guid, IGSecure** out) = 0;
    // Replaces an earlier object of the same GUID; appends the GUID to one of the lists.
    virtual HRESULT Register(const GUID* guid, IGSecure* secure, bool primary) = 0;
    // Secondary length plus primary length.
    virtual int GetCount() = 0;
    // The secondary list first, then the primary list; null outside the range.
    virtual const GUID* GetGUID(int index) = 0;
};

// The transform whose GUID archive headers are encoded with; archives never store it.
inline constexpr GUID kGearArchiveHeaderGUID = MakeGUID("{CEC21EAA-9586-4F7A-AB01-9DB68B9FBD70}");

// The key store of the process, made on first use; null when the registry cannot make it.
ref_ptr<IGSecureMng> GearGetSecureMng();
