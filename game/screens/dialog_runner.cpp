#include "game/screens/dialog_runner.h"

#include "engine/base/diagnostics.h"
#include "engine/frame/i_window.h"
#include "game/shell/app_class.h"
#include "platform/ui.h"

plat::Window* AvgMainWindow() {
    AppClass* app = GetAppClass();
    IGWindow* window = app ? app->GetWindow() : nullptr;
    return window ? window->GetHWND() : nullptr;
}

int AvgRunDialog(plat::ui::Dialog& dialog) {
    plat::Window* window = AvgMainWindow();
    if (!window) {
        dialog.End(plat::ui::Dialog::kGone);
        return dialog.Result();
    }
    AppClass* app = GetAppClass();
    const int result = plat::ui::RunDialog(*window, dialog, [app] {
        if (app) app->FrameStep();
    });
    // The pointer was the dialog's meanwhile: what lies under it now takes the focus, as
    // when the pointer moves, so that the next click is not lost.
    if (IGMouse* mouse = app ? app->GetMouse() : nullptr) mouse->ForceMoved();
    return result;
}

plat::ui::ControlTemplate AvgDialogControl(plat::ui::ControlKind kind, int id, const char* text,
                                           plat::ui::DialogRect rect) {
    plat::ui::ControlTemplate control;
    control.kind = kind;
    control.id = id;
    control.textSjis = GearSjis(text);
    control.rect = rect;
    return control;
}
