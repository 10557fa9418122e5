// Ids of the image manager, which the application makes and publishes at start when
// the registry offers it.
#pragma once
#include "engine/base/object.h"

inline constexpr GUID CLSID_GearBgMng = MakeGUID("{EB00441B-1A52-4E66-818C-4EB33D2F5697}");
inline constexpr GUID IID_IGBgMng = MakeGUID("{5DA46938-D529-4298-9AFC-32D0063DA144}");
