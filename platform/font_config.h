// The system's font configuration, loaded once for the process and shared by whoever looks
// faces up: each load reads every configuration file and font cache again, a tenth of a
// second before the first picture.
#pragma once
#include <fontconfig/fontconfig.h>

namespace plat {

// A reference of the caller's own to the shared configuration, given back with
// FcConfigDestroy; null where fontconfig loads none.
FcConfig* SharedFontConfig();

}  // namespace plat
