// Dialogs drawn inside a window: property sheets (pages with tabs, OK, Cancel, Apply),
// plain dialogs (one page, their own buttons) and a folder chooser. The model holds the
// controls and their state, and turns what the user does into notifications for its
// handler; a backend only draws it and posts the user's actions into its queue. The
// handler runs when the owner pumps that queue, in the game's own loop, never inside a
// drawing, so it may show boxes or change any control.
//
// Notification codes a handler sees (page, control id, code):
//   kInit    a page is shown for the first time: every control with an id, in id order
//   kChanged the control was used (clicked, chosen, typed into, slid)
//   kApply   OK or Apply: every control of every page shown so far, pages in order and
//            controls in id order; the first false stops the walk and keeps the sheet
//            open on that page
//   kEndTrack a slider was let go (after its kChanged)
// A plain dialog hears of its buttons as kChanged with their ids; Enter is its default
// button, Escape and the close box are kIdCancel. It ends only when its handler calls End.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ui {

enum class ControlKind { Label, GroupBox, DropDown, CheckBox, RadioButton, PushButton, EditBox, TrackBar };

// Dialog units: a quarter of the average character width, an eighth of its height.
struct DialogRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct ControlTemplate {
    ControlKind kind = ControlKind::Label;
    int id = 0;  // 0: never notified (labels, group boxes)
    std::string textSjis;
    DialogRect rect;
    bool defaultButton = false;  // PushButton: what Enter presses
    bool readOnly = false;       // EditBox
    bool ticks = false;          // TrackBar: tick marks shown
    int group = 0;               // RadioButton: checking one unchecks the others of its group
};

struct PageTemplate {
    std::string captionSjis;
    int width = 0, height = 0;  // dialog units
    std::vector<ControlTemplate> controls;
};

// One control as it stands now.
struct Control {
    ControlTemplate layout;
    std::string text;  // Shift-JIS: a label's or button's caption, an edit box's contents
    bool enabled = true;
    bool checked = false;
    bool readOnly = false;
    size_t byteLimit = 0;  // EditBox: 0 for none; cuts fall on whole characters
    std::vector<std::string> items;  // DropDown texts
    int selected = -1;
    int rangeMin = 0, rangeMax = 100, step = 1, pos = 0;  // TrackBar
    std::vector<int> tickMarks;
};

// The longest start of text of at most limit bytes that splits no two-byte character.
std::string_view ClipSjis(std::string_view text, size_t limit);

// A place the keyboard can stand in a dialog, as Tab takes it round.
struct KeyStop {
    enum class Where { Tabs, Control, Ok, Cancel, Apply };
    Where where = Where::Control;
    int id = 0;  // Control: its id
    bool operator==(const KeyStop&) const = default;
};

// Whether Tab may stop at the control, when enabled: neither a label nor a group box.
bool IsKeyStop(const Control& control);

class Dialog;

// The handler: false refuses an apply; other codes' answers are not used.
using DialogHandler = std::function<bool(Dialog& dialog, int page, int id, uint32_t code)>;

// A folder chooser's check of a path: false refuses it (OK stays disabled).
using FolderCheck = std::function<bool(const std::string& pathSjis)>;

class Dialog {
public:
    enum class Kind { Sheet, Plain, Folder };
    static constexpr uint32_t kInit = 0, kChanged = 1, kApply = 3, kEndTrack = 11;
    static constexpr int kIdOk = 1, kIdCancel = 2;
    // Results: a sheet ends with kIdOk or kIdCancel, a folder chooser likewise, a plain
    // dialog with what its handler gives End; kGone when its window went.
    static constexpr int kGone = -1;

    // A sheet of pages in order, opened on startPage (the first for one out of range).
    static std::unique_ptr<Dialog> MakeSheet(std::string captionSjis, std::vector<PageTemplate> pages, int startPage,
                                             DialogHandler handler);
    // A dialog of one page; modal ones are run to their end, modeless ones pumped by a
    // loop of their owner's.
    static std::unique_ptr<Dialog> MakePlain(std::string captionSjis, PageTemplate page, bool modal,
                                             DialogHandler handler);
    // A folder chooser opened on start; check decides which folders OK takes.
    static std::unique_ptr<Dialog> MakeFolderChooser(std::string titleSjis, std::string startSjis, FolderCheck check);

    Kind kind() const { return kind_; }
    bool modal() const { return modal_; }
    const std::string& caption() const { return caption_; }
    void SetCaption(std::string captionSjis) { caption_ = std::move(captionSjis); }
    size_t PageCount() const { return pages_.size(); }
    const PageTemplate& PageLayout(int page) const { return pages_[static_cast<size_t>(page)].layout; }
    int CurrentPage() const { return current_; }
    bool PageCreated(int page) const;

    // The control of that id on a page (the current one when page < 0); null when none.
    Control* Find(int id, int page = -1);
    const Control* Find(int id, int page = -1) const;
    std::vector<Control>& Controls(int page) { return pages_[static_cast<size_t>(page)].controls; }

    // Where Tab takes the keyboard on the page shown, in order, as the system's dialog manager
    // does: a sheet's tab strip, the page's controls that take the keyboard (enabled, neither
    // labels nor group boxes, in the page's order; a group of radio buttons once, at its
    // checked one), then a sheet's OK, Cancel and, while enabled, Apply.
    std::vector<KeyStop> KeyStops() const;
    // Where Tab (backward: Shift+Tab) takes the keyboard from `from`, round the ends; from a
    // place not in the order (or none), the first (backward: the last). A radio button
    // stands for its group. None when nothing takes the keyboard.
    std::optional<KeyStop> NextKeyStop(std::optional<KeyStop> from, bool backward) const;

    // The sheet's Apply button: enabled by a handler when something changed.
    void MarkChanged() { changed_ = true; }
    bool ApplyEnabled() const { return changed_; }

    // Ends a plain dialog (or any dialog, from its handler).
    void End(int result);
    bool Ended() const { return ended_; }
    int Result() const { return result_; }

    // The folder chooser: the folder shown, and whether OK takes it.
    const std::string& FolderPath() const { return folder_; }
    bool FolderAccepted() const { return folderAccepted_; }

    // What the user does, acted on at once (the backends post them instead). Disabled
    // controls and controls that are not there take nothing.
    void ShowPage(int page);
    void Click(int id);
    void Select(int id, int item);
    void Type(int id, std::string_view textSjis);
    void Slide(int id, int pos, bool released);
    void PressOk();
    void PressCancel();
    void PressApply();
    void CloseBox();
    void ChooseFolder(std::string pathSjis);

    // The user's actions as a backend or a test script posts them.
    struct Input {
        enum class What { ShowPage, Click, Select, Type, Slide, Ok, Cancel, Apply, CloseBox, Folder };
        What what = What::Click;
        int id = 0;
        int value = 0;  // the page, item or position
        bool released = false;
        std::string text;  // Shift-JIS
    };
    void Post(Input input) { queue_.push_back(std::move(input)); }
    // Acts on every posted input in order (stopping once the dialog ended); true while open.
    bool Pump();

    // Opens the dialog: the start page is shown (and its controls initialised).
    void Open();
    bool Opened() const { return opened_; }

private:
    struct Page {
        PageTemplate layout;
        std::vector<Control> controls;
        bool created = false;
    };
    Dialog(Kind kind, std::string caption, bool modal, DialogHandler handler);
    void Act(const Input& input);
    bool Notify(int page, int id, uint32_t code);
    void CreatePage(int page);
    bool ApplyAll();
    Control* Usable(int id);

    Kind kind_;
    std::string caption_;
    bool modal_;
    DialogHandler handler_;
    std::vector<Page> pages_;
    int current_ = 0;
    bool opened_ = false;
    bool changed_ = false;
    bool ended_ = false;
    int result_ = 0;
    std::string folder_;
    bool folderAccepted_ = false;
    FolderCheck check_;
    std::deque<Input> queue_;
};

}  // namespace plat::ui
