// The tracker of interface resources for leak reports: an id is added when its resource
// is made and removed when it goes; a pair out of order shows a message, and ids still
// live when the tracker ends are reported. The registry makes one, publishes it
// (IID_IGIfDebug) and lends it out (IGInterfaceMng::GetIfDebug).
#pragma once
#include <cstdint>

#include "engine/base/object.h"

inline constexpr GUID CLSID_GearIfDebug = MakeGUID("{217F76FF-154F-4542-8362-A313C96F3DBA}");
inline constexpr GUID IID_IGIfDebug = CLSID_GearIfDebug;

struct IGIfDebug : IUnknown {
    virtual void AddResource(uint32_t id) = 0;
    virtual void RemoveResource(uint32_t id) = 0;
    // A list ended by 0, or null.
    virtual void SetWatchList(const uint32_t* ids) = 0;
};
