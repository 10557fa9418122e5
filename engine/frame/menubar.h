// GearMenubar: the window's menu bar, kept as a configuration tree under "rootmenu" and
// built into the platform's menu model whenever it is shown. Each item node holds
// "string" (caption, Shift-JIS, "&" mnemonic, tab before a shortcut), "type", "status",
// "callback_handle" (its command id) and "callback_param"; a submenu item holds its items
// in "submenu". Items are numbered "0", "1", ... in the order they were added; only 0 to
// 199 are shown or cleared. A chosen item's callback runs from the window's message hook,
// inside the frame loop; the bar hides right after.
//
// The window owns the bar (IGWindow::SetMenubar); the game derives its own, fills the
// tree at start and calls AttachToWindow once.
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "engine/base/object.h"
#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/frame/i_window.h"
#include "engine/job/callback.h"
#include "platform/ui.h"

// Item type flags ("type").
inline constexpr int GEAR_MENU_COMMAND = 0x01;
inline constexpr int GEAR_MENU_RADIO = 0x02;        // with 0x01
inline constexpr int GEAR_MENU_GROUP_FIRST = 0x04;  // first item of a radio group
inline constexpr int GEAR_MENU_GROUP_LAST = 0x08;   // last item of a radio group
inline constexpr int GEAR_MENU_SUBMENU = 0x10;
inline constexpr int GEAR_MENU_SEPARATOR = 0x20;
inline constexpr int GEAR_MENU_NEW_COLUMN = 0x40;
// Item status flags ("status"); 0x02 and 0x08 only record the request.
inline constexpr int GEAR_MENU_CHECKED = 0x01;
inline constexpr int GEAR_MENU_UNCHECKED = 0x02;
inline constexpr int GEAR_MENU_DISABLED = 0x04;
inline constexpr int GEAR_MENU_ENABLED = 0x08;
inline constexpr int GEAR_MENU_ITEMS = 200;  // items per level that are shown and cleared

// Commands the application keeps for itself: menu ids never take these.
inline constexpr int GEAR_MENU_RESERVED_FIRST = 10000;
inline constexpr int GEAR_MENU_RESERVED_LAST = 10004;

// A command's callback: (the item's "callback_param", the item node or null).
using IGMenuCallback = IGCallbackProc_v2<unsigned long, IGCDBNode*>;
using GearMenuCallback = GearClassCallBackProc_mv2<unsigned long, IGCDBNode*>;

struct GearMenubarStatus {
    int barHeight = 0;       // rows the shown bar covers; 0 while hidden
    bool popupOpen = false;  // a popup of the bar is on the screen
    int cursorX = 0;         // where the cursor was (screen) when the bar was shown
    int cursorY = 0;
};

class GearMenubar : public GearObject {
public:
    GearMenubar();
    ~GearMenubar() override;
    GearMenubar(const GearMenubar&) = delete;
    GearMenubar& operator=(const GearMenubar&) = delete;

    // The game updates its items from the game state here.
    virtual void Refresh() {}
    virtual void SetMode(int mode) { mode_ = mode; }
    virtual int GetMode() { return mode_; }
    // Hangs the bar's message hook on window (null: nothing).
    virtual void Attach(IGWindow* window);
    // Shows or hides the bar on window. Hiding answers false when no bar was shown;
    // showing answers false when the bar is shown already and nothing changed.
    virtual bool Show(bool show, plat::Window* window);

    void AttachToWindow(IGWindow* window) { Attach(window); }
    // Adds an item at path ("A\B": item B in submenu A, made when missing) under parent
    // (null: "rootmenu"); answers its position number.
    int AddItem(IGCDBNode* parent, const char* path, int type, int status, IGMenuCallback* callback,
                unsigned long param);
    // The "submenu" node of the last submenu on path, made when missing; an empty path is parent.
    IGCDBNode* AddSubmenu(IGCDBNode* parent, const char* path);
    IGCDBNode* FindItem(IGCDBNode* parent, const char* path);
    IGCDBNode* FindSubmenu(IGCDBNode* parent, const char* path);
    // Removes the items 0 to 199 of node; their commands stay registered.
    void ClearItems(IGCDBNode* node);
    int GetItemStatus(IGCDBNode* item);
    // Takes the whole status the caller wants: check or uncheck (a radio item checks
    // itself and unchecks the rest of its group), enable or disable.
    void SetItemState(IGCDBNode* item, int requested);
    // A new command id for callback (0 for null): never 10000 to 10004, never past
    // 65535; ids that no item carries any more are taken again once the range is used up.
    int RegisterCallback(IGMenuCallback* callback);
    void DispatchCommand(int id);
    void GetStatus(GearMenubarStatus* out);
    void ShowOnMainWindow(bool show);
    bool IsShown();

    std::unique_ptr<plat::ui::Menu> Build();
    void FillMenu(plat::ui::Menu* menu, IGCDBNode* node);
    void Install(std::unique_ptr<plat::ui::Menu> menu);
    IGCDBNode* FindItemByCommand(int id, IGCDBNode* node);
    IGCDBNode* NewItemNode(IGCDBNode* parent);
    intptr_t OnWindowMessage(plat::Window* window, const plat::Message& message, GearWindowCallbackInfo& info);

    IGCDBNode* RootMenu() { return root_; }
    IGCDBNode* Tree() { return tree_.Get(); }
    bool NeedsRebuild() const { return needsRebuild_; }
    size_t CommandCount() const { return commands_.size(); }

private:
    IGCDBNode* Parent(IGCDBNode* parent) { return parent ? parent : root_; }
    bool IdInUseByItems(int id, IGCDBNode* node);

    int mode_ = 0;
    ref_ptr<IGCDBNode> tree_;
    IGCDBNode* root_ = nullptr;  // "rootmenu" in tree_
    std::map<int, ref_ptr<IGMenuCallback>> commands_;
    bool needsRebuild_ = false;
    GearMenubarStatus status_;
    std::unique_ptr<plat::ui::Menu> menu_;  // the built bar, none when none
    ref_ptr<IGWindowHook> hook_;
    // A callback may let the bar go while its hook runs: what follows then is skipped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
