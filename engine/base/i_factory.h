// A factory: the small object that makes one engine class. The registry keeps one per
// class GUID (the first registered wins) and makes that class's objects through it.
#pragma once
#include "engine/base/object.h"

struct IGFactory : IUnknown {
    // A new object with count 0, or null. A singleton factory hands out its one shared
    // instance instead, made on the first request.
    virtual IUnknown* CreateInstance() = 0;
};
