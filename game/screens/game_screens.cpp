#include "game/screens/game_screens.h"

AvgScreenMakers AvgGameScreens() {
    AvgScreenMakers makers = AvgScreenMakers::StandIns();
    return makers;
}
