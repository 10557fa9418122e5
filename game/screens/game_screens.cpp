#include "game/screens/game_screens.h"

#include "game/screens/save_load_screen.h"

AvgScreenMakers AvgGameScreens() {
    AvgScreenMakers makers = AvgScreenMakers::StandIns();
    makers.saveLoad = [] { return std::make_unique<AVGSaveLoadScreen>(); };
    return makers;
}
