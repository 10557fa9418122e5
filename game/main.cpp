// Program entry: starts the window backend and runs the game on it.
#include "game/shell/shell.h"
#include "platform/headless/headless_platform.h"
#include "platform/message_box.h"
#include "platform/sdl/sdl_platform.h"

int main() {
    plat::SdlPlatform platform;
    plat::SdlMessageSink boxes;
    // Without a display the run only reports that, on a backend that needs none, and
    // ends with a failure status.
    plat::HeadlessPlatform fallback;
    const bool windowed = platform.Init();
    plat::SetCurrentPlatform(windowed ? static_cast<plat::Platform*>(&platform) : &fallback);
    if (windowed) plat::SetMessageSink(&boxes);
    const int result = RunGame(windowed);
    plat::SetMessageSink(nullptr);
    plat::SetCurrentPlatform(nullptr);
    return result;
}
