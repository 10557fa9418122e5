// The overlay of an SDL window, drawn with Dear ImGui by the renderer presenter between
// the picture and the present. It owns one toolkit context per window, made on first
// use with a Japanese font of the system. Events for the window pass through it first;
// those it takes (over the bar, inside an open menu, anything while a box is up) never
// become messages for the game.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

struct SDL_Renderer;
struct ImGuiContext;
union SDL_Event;

namespace plat {

class SdlWindow;
class TabKeys;
class ToolkitFonts;

class SdlOverlay final : public ui::Overlay {
public:
    explicit SdlOverlay(SdlWindow& window);
    ~SdlOverlay() override;
    SdlOverlay(const SdlOverlay&) = delete;
    SdlOverlay& operator=(const SdlOverlay&) = delete;

    void SetMenu(const ui::Menu* menu) override;
    bool HasMenu() const override { return menu_.has_value(); }
    int MenuHeight() const override;
    bool PopupOpen() const override { return menu_ && popupOpen_; }
    void EndMenu() override;

    bool DrawsBoxes() const override;
    int OpenBox(const MessageBoxRequest& request) override;
    bool TakeAnswer(int box, MessageBoxResult& answer) override;
    void CloseBox(int box) override;
    void PresentFrame() override;
    bool DrawsDialogs() const override { return DrawsBoxes(); }
    void OpenDialog(ui::Dialog& dialog) override;
    void CloseDialog(ui::Dialog& dialog) override;
    // Dialogs are drawn from the overlay's frames; they are told what the user did by
    // their queue, so FeedDialog has nothing to hand over.
    void FeedDialog(ui::Dialog&) override {}
    bool NeedsFrames() const override { return menu_.has_value() || !boxes_.empty() || !dialogs_.empty(); }

    // Draws the overlay with renderer over what it holds (the presenter calls it).
    void Render(SDL_Renderer* renderer);
    // The renderer is about to go: what the toolkit made on it goes first.
    void OnRendererGone(SDL_Renderer* renderer);
    // An event of this window: true when the overlay takes it.
    bool TakeEvent(const SDL_Event& event);
    // The keys are the overlay's now (a box or dialog is up, the bar or a menu has them).
    bool TakesKeys() const;
    // The key-menu command: the keyboard moves to the bar's first title; with a letter (or
    // digit) pressed with Alt, to the title it marks, whose menu opens (none: the menu ends).
    void EnterMenuBar(int key = 0) {
        enterBar_ = true;
        barKey_ = key;
    }
    // The toolkit's own context (null before the first frame): where it laid out what it
    // drew, for a driver of the window to find its controls.
    ImGuiContext* Toolkit() const { return context_; }

private:
    struct Item {
        ui::ItemKind kind;
        std::string label;     // UTF-8, without the "&" marks
        std::string shortcut;  // UTF-8
        std::string mnemonicPrefix;  // the label up to the mnemonic character, and that character
        std::string mnemonicChar;
        int mnemonicKey;  // the key of an ASCII letter or digit mnemonic ('A' to 'Z', '0' to '9'), 0 for none
        int id;
        bool checked, radio, grayed, newColumn;
        std::vector<Item> items;
    };
    struct Box {
        int handle;
        std::string caption, text;  // UTF-8
        MessageBoxButtons buttons;
        MessageBoxIcon icon = MessageBoxIcon::None;
        bool answered = false;
        MessageBoxResult answer = MessageBoxResult::Ok;
    };

    // What the dialogs' edit boxes hold while they are drawn (UTF-8), by dialog, page and id.
    struct EditState {
        std::vector<char> buffer;
        std::string shownSjis;  // the model's text the buffer was last made from
    };

    bool EnsureContext();
    void DrawFrame();
    // Notes the texts the dialog shows, its fixed labels among them, for the fonts.
    void NoteDialog(ui::Dialog& dialog);
    void DrawDialog(ui::Dialog& dialog, bool top);
    // refocus: the id of an edit box to be given the keyboard, -1 for none. tabKeys hears of
    // the controls drawn.
    void DrawPage(ui::Dialog& dialog, int page, float top, bool appearing, int refocus, const ui::Control*& typing,
                  TabKeys& tabKeys);
    void DrawFolderChooser(ui::Dialog& dialog, bool top);
    // The name of the toolkit's window a dialog is drawn in, the same for each of its kind.
    static const char* ToolkitWindow(const ui::Dialog& dialog);
    void FollowTextInput(bool wanted);
    Item Convert(const ui::MenuItem& item);
    void DrawItems(const std::vector<Item>& items, bool inBar, bool& anyOpen);
    // The letter or digit key ('A' to 'Z', '0' to '9') pressed in this frame without Ctrl, or 0.
    static int PressedAccessKey();
    // The first enabled item of items that key marks, or -1.
    static int Marked(const std::vector<Item>& items, int key);
    void DrawBox(Box& box);
    void FocusBar();
    // How much smaller than laid out the overlay is drawn in the window now: 1, or less in a
    // window smaller than the picture its bar, boxes and dialogs were made for.
    float Scale() const;

    SdlWindow& window_;
    std::unique_ptr<ToolkitFonts> fonts_;  // the context's fonts, which see every text it is handed
    ImGuiContext* context_ = nullptr;
    bool platformReady_ = false;
    SDL_Renderer* renderer_ = nullptr;
    std::optional<std::vector<Item>> menu_;
    bool popupOpen_ = false;
    bool closeMenus_ = false;
    bool chose_ = false;
    std::vector<Box> boxes_;
    std::vector<ui::Dialog*> dialogs_;
    // The dialogs drawn at least once. The toolkit runs no frames while nothing of ours is
    // up, so it sees a dialog that follows another as the same window still showing.
    struct Drawn {
        const ui::Dialog* dialog;
        bool top;        // nothing of ours stood over it at its last frame
        int keyboardIn;  // the edit box that had the keyboard when it was last on top, -1 for none
        bool listOpen = false;  // one of its drop-down lists stood open at its last frame
        bool enterLeft = false;  // Enter took the keyboard out of its edit box at its last frame
    };
    std::vector<Drawn> drawn_;
    std::map<std::string, EditState> edits_;
    bool textInput_ = false;
    float scale_ = 1.0f;  // Scale() at the frame being drawn
    int typingIn_ = -1;  // the id of the edit box that had the keyboard at the last frame, -1 for none
    bool buttonEntered_ = false;  // Enter pressed the button the keyboard was on in the dialog drawn
    int nextBox_ = 1;
    bool wantMouse_ = false;
    bool wantKeys_ = false;
    bool enterBar_ = false;
    int barKey_ = 0;  // the key that came with the key-menu command
    // The access key this frame acts on, and the menu it acts in: the positions of its
    // titles from the bar down, empty for the bar's own titles.
    int accessKey_ = 0;
    std::vector<size_t> accessIn_;
    std::vector<size_t> drawing_;  // the titles of the menu being drawn
    std::vector<size_t> openPath_;  // the titles of the innermost open menu at the last frame
    // A key other than the modifiers went down while Alt was held: its release is no lone
    // Alt, which the toolkit would take for a turn to the bar's titles (or away from them).
    bool altWithKey_ = false;
    bool barKeys_ = false;  // the keyboard is on the bar's titles
    // The toolkit reads key states once a frame: events wait here so that each frame
    // sees at most one change of a key, and a press released within a frame still counts.
    std::deque<SDL_Event> keys_;
    // Enter keys (SDL's scan codes) held since their press went to the toolkit as Space.
    std::vector<int> enterAsSpace_;
    // Mouse buttons (the toolkit's numbering) pressed for the game and not yet released: the
    // toolkit reads held buttons from SDL's state, and would take one held down while the
    // dialog it opened appears as a click of its own.
    bool gameButtons_[3] = {};
};

// A box in a small window of its own, drawn as the boxes inside a window are: for boxes
// while no game window can show them. False when no window could be made.
bool ShowBoxWindow(const MessageBoxRequest& request, MessageBoxResult& answer);

}  // namespace plat
