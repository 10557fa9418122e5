#include "game/screens/game_screens.h"

#include "game/screens/name_query_window.h"

AvgScreenMakers AvgGameScreens() {
    AvgScreenMakers makers = AvgScreenMakers::StandIns();
    makers.nameEntry = [dialog = makers.nameEntry] { return MakeQueryNameEntry(dialog()); };
    return makers;
}
