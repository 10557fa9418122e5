// The user interface drawn inside a window, over the game's picture: the window's menu
// bar, dialogs (ui_dialog.h) and message boxes. The model is the toolkit's business of no one: a menu is a tree
// of items with ids and states, a box is a request with its buttons. Each window of a
// backend that can draw one has an Overlay (Window::Ui); the SDL backend draws it with
// its toolkit, the headless one records what was shown and answers from a script.
//
// What the user does comes back as window messages: a chosen menu item posts
// Msg::Command (the item's id, not from an accelerator), a menu closed without a choice posts
// Msg::MenuClosed. Pointer and key events the overlay takes never reach the game.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box.h"
#include "platform/ui_dialog.h"

namespace plat {
class Window;
}

namespace plat::ui {

enum class ItemKind { Command, Popup, Separator };

struct MenuItem {
    ItemKind kind = ItemKind::Command;
    std::string captionSjis;  // may hold "&" before the mnemonic and "\t" before a shortcut text
    int id = 0;               // Command: the id its Msg::Command carries (1 to 65535)
    bool checked = false;
    bool radio = false;       // a checked radio item shows a dot instead of a check mark
    bool grayed = false;      // shown, not choosable; a check mark stays visible
    bool newColumn = false;   // starts a new column of its menu
    std::vector<MenuItem> items;  // Popup: its items
};
using Menu = std::vector<MenuItem>;

// A caption as a menu shows it: "&&" is a plain "&", "&x" marks x as the mnemonic
// (mnemonic: byte offset of x in label, or npos), and text after a tab is the shortcut.
struct Caption {
    std::string label;
    std::string shortcut;
    size_t mnemonic = std::string::npos;
};
Caption SplitCaption(std::string_view text);

// What one window shows over its picture. Owned by its window.
class Overlay {
public:
    virtual ~Overlay() = default;

    // The menu bar: a copy of menu is shown along the top edge; null removes it (and
    // closes whatever of it was open).
    virtual void SetMenu(const Menu* menu) = 0;
    virtual bool HasMenu() const = 0;
    // Rows of the window's top edge the bar covers while shown (0 without one).
    virtual int MenuHeight() const = 0;
    // A popup of the bar is open on the screen.
    virtual bool PopupOpen() const = 0;
    // Closes open popups (nothing is chosen, nothing is posted).
    virtual void EndMenu() = 0;

    // Message boxes, newest on top; only the top one takes input. Open answers a
    // handle for TakeAnswer and CloseBox.
    virtual bool DrawsBoxes() const = 0;
    virtual int OpenBox(const MessageBoxRequest& request) = 0;
    // True once the user answered that box (it is then closed).
    virtual bool TakeAnswer(int box, MessageBoxResult& answer) = 0;
    virtual void CloseBox(int box) = 0;
    // Shows the window's last picture again with the overlay on top: the frames of a box.
    virtual void PresentFrame() = 0;

    // Dialogs, newest on top, over the bar and under the boxes; only the top one takes
    // input. The overlay borrows the dialog from OpenDialog to CloseDialog.
    virtual bool DrawsDialogs() const = 0;
    virtual void OpenDialog(Dialog& dialog) = 0;
    virtual void CloseDialog(Dialog& dialog) = 0;
    // Posts to the dialog what the user did to it since the last call.
    virtual void FeedDialog(Dialog& dialog) = 0;

    // Something is drawn (bar, dialog or box): the picture is presented every frame meanwhile.
    virtual bool NeedsFrames() const = 0;
};

// Boxes drawn inside a window with their own frame loop: each frame shows the picture
// with the box and waits while the platform dispatches messages and timers (the sound
// pump rides on those), until the user answers. When the window cannot draw boxes (gone,
// hidden, none to draw on) the sink it replaced shows the box. While ended answers true
// (the user chose to quit from under a box), the box up and those shown after it close at
// once as Escape would.
class WindowMessageSink final : public MessageSink {
public:
    explicit WindowMessageSink(Window& window, std::function<bool()> ended = {});
    ~WindowMessageSink() override;
    WindowMessageSink(const WindowMessageSink&) = delete;
    WindowMessageSink& operator=(const WindowMessageSink&) = delete;
    MessageBoxResult Show(const MessageBoxRequest& request) override;

    static constexpr uint32_t kFrameMs = 16;

private:
    Window& window_;
    MessageSink* previous_;
    std::function<bool()> ended_;
};

// A dialog shown in a window for the life of the scope: opened (its start page
// initialised) and drawn; Step hands it the user's actions and runs its handler.
class DialogSession {
public:
    DialogSession(Window& window, Dialog& dialog);
    ~DialogSession();
    DialogSession(const DialogSession&) = delete;
    DialogSession& operator=(const DialogSession&) = delete;
    // False once the dialog ended, or its window went or cannot show it (then the
    // dialog ends with Dialog::kGone).
    bool Step();

private:
    Window& window_;
    Dialog& dialog_;
    Overlay* overlay_;
};

// Runs a dialog to its end, calling frame between its steps (the game's frame goes on:
// picture, sound, messages). Its result.
int RunDialog(Window& window, Dialog& dialog, const std::function<void()>& frame);

// The choice that closing a box without a button stands for (Escape, the window going).
MessageBoxResult DismissResult(MessageBoxButtons buttons);

}  // namespace plat::ui
