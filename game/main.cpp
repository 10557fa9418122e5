// Program entry: starts the window backend and runs the game on it.
#include "game/shell/shell.h"
#include "platform/message_box.h"
#include "platform/sdl/sdl_platform.h"

int main() {
    if (PrintUsageIfAsked()) return 0;
    plat::SdlPlatform platform;
    // Without a display there is nothing to play on: Init has said so on stderr.
    if (!platform.Init()) return 1;
    plat::SdlMessageSink boxes;
    plat::SetCurrentPlatform(&platform);
    plat::SetMessageSink(&boxes);
    const int result = RunGame(true);
    plat::SetMessageSink(nullptr);
    plat::SetCurrentPlatform(nullptr);
    return result;
}
