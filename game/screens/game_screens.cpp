#include "game/screens/game_screens.h"

#include "game/screens/memory_screen.h"

AvgScreenMakers AvgGameScreens() {
    AvgScreenMakers makers = AvgScreenMakers::StandIns();
    makers.gallery = [] { return std::make_unique<AVGMemoryScreen>(); };
    return makers;
}
