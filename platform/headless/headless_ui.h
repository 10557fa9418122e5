// The test twin of the overlay: keeps the menu bar it was given, every box and dialog it
// was asked to show, answers boxes and acts on dialogs from a script on the virtual
// clock, and lets the test act as the user (choose an item, close the menu, open a popup).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <optional>
#include <vector>

#include "platform/ui.h"

namespace plat {

class Window;

class HeadlessOverlay final : public ui::Overlay {
public:
    explicit HeadlessOverlay(Window& window) : window_(window) {}

    void SetMenu(const ui::Menu* menu) override;
    bool HasMenu() const override { return menu.has_value(); }
    int MenuHeight() const override { return menu ? menuHeight : 0; }
    bool PopupOpen() const override { return menu && popupOpen; }
    void EndMenu() override {
        popupOpen = false;
        ++endMenus;
    }

    bool DrawsBoxes() const override { return drawsBoxes; }
    int OpenBox(const MessageBoxRequest& request) override;
    bool TakeAnswer(int box, MessageBoxResult& answer) override;
    void CloseBox(int box) override;
    void PresentFrame() override {
        ++boxFrames;
        boxesOnScreen = static_cast<int>(open_.size());
    }
    bool DrawsDialogs() const override { return true; }
    void OpenDialog(ui::Dialog& dialog) override;
    void CloseDialog(ui::Dialog& dialog) override;
    void FeedDialog(ui::Dialog& dialog) override;
    bool NeedsFrames() const override { return menu.has_value() || !open_.empty() || !dialogs.empty(); }

    // The user chooses an item: its command is posted, the popups close.
    void Choose(int id);
    // The user closes the open popups without a choice.
    void Dismiss();

    // The box answers: each box takes the next one, afterMs after it opened; without one
    // it takes its first button at once.
    struct ScriptedAnswer {
        MessageBoxResult answer;
        uint32_t afterMs = 0;
    };
    std::deque<ScriptedAnswer> answers;

    // What the user does to the dialog on top: each step is posted to it afterMs after the
    // previous step (or the opening or closing of a dialog), at most one step a frame.
    struct ScriptedDialogStep {
        ui::Dialog::Input input;
        uint32_t afterMs = 0;
    };
    std::deque<ScriptedDialogStep> dialogScript;
    // A script step made from its parts.
    static ScriptedDialogStep Step(ui::Dialog::Input::What what, int id = 0, int value = 0, uint32_t afterMs = 0,
                                   std::string textSjis = {}, bool released = true);

    // Called with the dialog each time it is fed: the test looks at it as the user would.
    std::function<void(ui::Dialog&)> watchDialog;
    std::vector<ui::Dialog*> dialogs;         // open, newest last
    std::vector<std::string> dialogCaptions;  // of every dialog opened, in order
    int dialogFeeds = 0;                      // frames a dialog was fed in

    std::optional<ui::Menu> menu;  // the bar as shown, none while hidden
    int menuSets = 0;              // bars set (shown or replaced)
    int menuHeight = 20;
    bool popupOpen = false;
    int endMenus = 0;
    bool drawsBoxes = false;  // boxes go to the message sink unless a test asks for them here
    std::vector<MessageBoxRequest> boxes;  // every box shown, in order
    int boxFrames = 0;                     // frames boxes presented (while up, and one as each went)
    int boxesOnScreen = 0;                 // boxes in the last of those frames, as the screen shows them

private:
    struct OpenBoxState {
        int handle;
        uint32_t openedAt;
        MessageBoxButtons buttons;
    };
    Window& window_;
    std::vector<OpenBoxState> open_;
    uint32_t lastDialogStepAt_ = 0;
    int nextHandle_ = 1;
};

}  // namespace plat
