#include "game/shell/common_windows.h"

#include <string>

#include "engine/app/app.h"
#include "platform/message_box.h"

namespace {

std::string Caption() {
    auto* app = dynamic_cast<GearApp*>(GearGetCurrentApp());
    return app ? app->AppInfo().appName : std::string();
}

}  // namespace

void AvgCommonMsgBox::Show(const char* text, int, int, int) {
    plat::ShowMessageBox(Caption(), text ? text : "", plat::MessageBoxButtons::Ok);
}

bool AvgCommonYesNo::Ask(const char* text, int, int, const POINT*) {
    return plat::ShowMessageBox(Caption(), text ? text : "", plat::MessageBoxButtons::YesNo) ==
           plat::MessageBoxResult::Yes;
}
