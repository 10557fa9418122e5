// Program entry: starts the window backend and runs the game on it.
#include "game/screens/game_screens.h"
#include "game/shell/shell.h"
#include "platform/font_config.h"
#include "platform/message_box.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/text_encoding.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(plat::Utf8ToCp932(argv[i]));
    if (PrintUsageIfAsked(arguments)) return 0;
    SetDesktopIdentity();
    plat::SdlPlatform platform;
    // Without a display there is nothing to play on: Init has said so on stderr.
    if (!platform.Init()) return 1;
    platform.OpenPcmOutputAside();
    // The engine's fonts need it only once the window and its renderer are made.
    plat::FontConfigPreload fonts;
    plat::SdlMessageSink boxes(platform);
    plat::SetCurrentPlatform(&platform);
    plat::SetMessageSink(&boxes);
    const int result = RunGame(true, arguments, AvgGameScreens());
    plat::SetMessageSink(nullptr);
    plat::SetCurrentPlatform(nullptr);
    return result;
}
