#include "game/screens/game_screens.h"

#include "game/screens/config_dialog.h"
#include "game/screens/save_folder_dialogs.h"

AvgScreenMakers AvgGameScreens() {
    AvgScreenMakers makers = AvgScreenMakers::StandIns();
    makers.config = AvgMakeConfigScreen;
    makers.saveFolder = AvgMakeSaveFolderQuestion;
    return makers;
}
