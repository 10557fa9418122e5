#include "game/screens/game_screens.h"

#include "game/screens/name_query_window.h"
#include "game/screens/spec_pages.h"
#include "game/screens/title_screen.h"

AvgScreenMakers AvgGameScreens() {
    AvgScreenMakers makers = AvgScreenMakers::StandIns();
    makers.nameEntry = [dialog = makers.nameEntry] { return MakeQueryNameEntry(dialog()); };
    makers.title = MakeGameTitle;
    makers.specPages = MakeGameSpecPages;
    return makers;
}
