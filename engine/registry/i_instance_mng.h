// The instance manager: the registry publishes one (IID_IGInstanceMng) and, when the
// registry goes, has it release what was added to it, newest first. The service
// singletons' containers are what it holds; each entry is counted while held.
#pragma once
#include "engine/base/object.h"

inline constexpr GUID CLSID_GearInstanceMng = MakeGUID("{B2AA5BCD-44C5-454A-BFA8-FC385A0BA01B}");
inline constexpr GUID IID_IGInstanceMng = CLSID_GearInstanceMng;

// Something the instance manager lets go of when the registry goes (the singleton containers).
struct IGInstance : IUnknown {
    virtual HRESULT ReleaseInstance() = 0;
};

// Every operation answers S_OK.
struct IGInstanceMng : IUnknown {
    // Holds the instance as the newest entry; one already held is removed first.
    virtual HRESULT Add(IGInstance* instance) = 0;
    // Lets go of the instance and calls its ReleaseInstance; nothing when not held.
    virtual HRESULT Remove(IGInstance* instance) = 0;
    // Releases every entry, newest first.
    virtual HRESULT ReleaseAll() = 0;
};
