// The system's font configuration, loaded once for the process and shared by whoever looks
// faces up: each load reads every configuration file and font cache again, a tenth of a
// second before the first picture.
#pragma once
#include <fontconfig/fontconfig.h>

#include <thread>

namespace plat {

// A reference of the caller's own to the shared configuration, given back with
// FcConfigDestroy; null where fontconfig loads none.
FcConfig* SharedFontConfig();

// Loads the shared configuration on a thread of its own while the program starts its window;
// whoever asks for it meanwhile waits for that load. Made once no other thread sets the
// environment or the locale, which the load reads; the thread is joined when this goes.
class FontConfigPreload {
public:
    FontConfigPreload();
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;

private:
    std::thread thread_;
};

}  // namespace plat
