#include "game/screens/game_screens.h"

#include "game/screens/config_dialog.h"
#include "game/screens/memory_screen.h"
#include "game/screens/name_query_window.h"
#include "game/screens/save_folder_dialogs.h"
#include "game/screens/save_load_screen.h"
#include "game/screens/spec_pages.h"
#include "game/screens/title_screen.h"

AvgScreenMakers AvgGameScreens() {
    AvgScreenMakers makers = AvgScreenMakers::StandIns();
    makers.title = MakeGameTitle;
    makers.specPages = MakeGameSpecPages;
    makers.nameEntry = AvgMakeNameEntry;
    makers.gallery = [] { return std::make_unique<AVGMemoryScreen>(); };
    makers.config = AvgMakeConfigScreen;
    makers.saveFolder = AvgMakeSaveFolderQuestion;
    makers.saveLoad = [] { return std::make_unique<AVGSaveLoadScreen>(); };
    return makers;
}
