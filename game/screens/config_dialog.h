// The settings sheet: four pages (display, controls, system, sound) over the game
// picture. Most controls write the player's user settings the moment they are used, so
// the effect shows at once; OK keeps them, Cancel (or the close box) puts back the copy
// taken when the sheet opened, and the save place chosen meanwhile with it. The game
// keeps drawing and sounding while the sheet is open but takes no input, and no request
// of the player runs.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/object.h"
#include "engine/base/ref_ptr.h"
#include "game/shell/screens.h"
#include "platform/ui_dialog.h"

class GearScVoiceMng;
class GearUISprite;
struct IGCDBNode;

// A page of the open sheet: the stand-in for the page's window handle.
struct AvgPageWindow {
    plat::ui::Dialog* sheet = nullptr;
    int page = -1;
    bool operator==(const AvgPageWindow&) const = default;
};

// Notification codes of the settings controls.
enum : unsigned long {
    AVG_CC_INIT = plat::ui::Dialog::kInit,
    AVG_CC_CHANGED = plat::ui::Dialog::kChanged,
    AVG_CC_APPLY = plat::ui::Dialog::kApply,
    AVG_CC_END_TRACK = plat::ui::Dialog::kEndTrack,
};

class AVGCCBase;
// What a control tells its sheet: false refuses an apply.
struct AvgControlCallback {
    virtual ~AvgControlCallback() = default;
    virtual bool Invoke(AvgPageWindow page, AVGCCBase* control, unsigned long code) = 0;
};

// One control of a page, known by its id; it acts on the control of that id in its page.
class AVGCCBase : public GearObject {
public:
    AVGCCBase(int controlId, AvgControlCallback* callback) : id_(controlId), callback_(callback) {}
    virtual bool Notify(AvgPageWindow page, unsigned long code);
    virtual void Enable(bool enable);

    int GetId() const { return id_; }
    AvgPageWindow GetPage() const { return page_; }
    void SetPage(AvgPageWindow page) { page_ = page; }

protected:
    // The control in its page; null before the page was made or when it is missing.
    plat::ui::Control* Control() const;

private:
    int id_;
    AvgPageWindow page_;
    AvgControlCallback* callback_;
};

class AVGCCButton : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
};

class AVGCCCheckBox : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    bool IsChecked() const;
    void SetCheck(bool checked);
};

class AVGCCComboBox : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    void AddItem(const std::string& text, const std::string& value);
    int GetCount() const;
    int GetCurSel() const;
    void SetCurSel(int index);
    std::string GetValue(int index) const;

private:
    std::map<int, std::string> values_;
};

class AVGCCEditBox : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    std::string GetText() const;
    void SetText(const std::string& text);
    void SetReadOnly(bool readOnly);
};

class AVGCCTrackBar : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    void SetRange(int min, int max, int step);
    void SetPos(int pos);
    int GetPos() const;
    void SetTic(int pos);
};

class AVGConfigPropPage : public GearObject {
public:
    explicit AVGConfigPropPage(int index) : index_(index) {}
    void AddControl(ref_ptr<AVGCCBase> control);
    AVGCCBase* FindControl(int id) const;
    bool FindEditBox(int id, AVGCCEditBox** out) const;
    const std::map<int, ref_ptr<AVGCCBase>>& Controls() const { return controls_; }

    int GetIndex() const { return index_; }
    AvgPageWindow GetWindow() const { return window_; }
    void SetWindow(AvgPageWindow window) { window_ = window; }

private:
    int index_;
    AvgPageWindow window_;
    mutable std::map<int, ref_ptr<AVGCCBase>> controls_;  // ref_ptr gives out its object only when not const
};

class AVGConfigDlg : public GearObject, private AvgControlCallback {
public:
    AVGConfigDlg();
    ~AVGConfigDlg() override;

    // Runs the sheet to its end, opened on "view", "control", "system" or "sound" (the
    // first page for null or any other name).
    void Show(const char* startPage);
    // The settings handler of every control; false refuses an apply.
    bool OnControl(AvgPageWindow page, AVGCCBase* control, unsigned long code);

    // The sheet while it is open (null otherwise).
    plat::ui::Dialog* Sheet() { return sheet_.get(); }
    // The page index of a name Show takes; 0 for any other.
    static int StartPageIndex(const char* name);

private:
    bool Invoke(AvgPageWindow page, AVGCCBase* control, unsigned long code) override { return OnControl(page, control, code); }
    bool PageProc(int page, int id, uint32_t code);
    void BuildPages();
    bool OnSavePlace(IGCDBNode* settings, AVGConfigPropPage& page, AVGCCBase* control, unsigned long code);
    void ShowSaveFolder(AVGConfigPropPage& page);
    void PlayVoiceTest(const char* speaker);

    struct SavePlace {
        int mode = 0;
        std::string folder;
    };
    SavePlace keptPlace_;  // what the settings file names: Cancel goes back to it
    std::unique_ptr<GearScVoiceMng> voices_;
    std::unique_ptr<plat::ui::Dialog> sheet_;
    std::vector<ref_ptr<AVGConfigPropPage>> pages_;
};

// The sheet's pages as the platform draws them, in page order.
std::vector<plat::ui::PageTemplate> AvgConfigPageTemplates();

// The kinds of user setting a control edits, and every such control with its key
// (below "config/v2.0"), choices, range and default.
enum class AvgSettingKind { Choice, Check, Slider };
struct AvgSettingChoice {
    const char* value;
    const char* text;  // UTF-8
};
struct AvgSettingRow {
    int id;
    int page;
    const char* key;
    AvgSettingKind kind;
    std::vector<AvgSettingChoice> choices;  // Choice; the font list when empty
    const char* checkedValue = nullptr;     // Check
    const char* uncheckedValue = nullptr;
    int min = 0, max = 0, step = 1;  // Slider
    bool tickAtZero = false;
    const char* defaultText = nullptr;  // Choice and Check; Slider: defaultNumber
    int defaultNumber = 0;
};
const std::vector<AvgSettingRow>& AvgSettingRows();

// The screen the program opens for the settings.
std::unique_ptr<AvgConfigScreen> AvgMakeConfigScreen();
