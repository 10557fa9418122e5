/*
 * Keeps a menu bar as a tree of nodes and shows it on the main window. Each item is a child node
 * named by its number, holding "string", "type", "status", "callback_handle" and "callback_param"
 * values; a submenu item keeps its entries under a "submenu" child. Paths split at "\" name nested
 * submenus. Each callback gets a command id stored on its item, and the window hook passes command
 * messages to DispatchCommand by that id. Changes set needsRebuild_, and Show then builds a
 * platform menu from the tree and installs it on the main window's overlay.
 */
#include "engine/frame/menubar.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame/window.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/registry/service.h"
#include "platform/sjis_text.h"
#include "platform/text_encoding.h"

namespace {

constexpr int kLastId = 0xFFFF;  // a command message carries 16 bits of id

// The first "\" of a Shift-JIS text; a trail byte 0x5C is part of its character.
size_t FindFirstSeparator(std::string_view text) {
    for (size_t i = 0; i < text.size(); i += plat::SjisCharLength(text, i))
        if (text[i] == '\\') return i;
    return std::string_view::npos;
}

// A missing node or value reads as 0, so an item without a "type" is of no kind and FillMenu
// leaves it out.
int ReadLong(IGCDBNode* node, const char* key) {
    IGCDBDataLong* value = node ? node->FindLong(key) : nullptr;
    return value ? value->GetValue() : 0;
}

// A null node, value or text all read as "", so caption comparisons never meet a null pointer.
const char* ReadString(IGCDBNode* node, const char* key) {
    IGCDBDataString* value = node ? node->FindString(key) : nullptr;
    const char* text = value ? value->GetValue() : nullptr;
    return text ? text : "";
}

// Unlike the readers, node must not be null; a value that cannot be created is simply not written.
void WriteLong(IGCDBNode* node, const char* key, int value) {
    if (IGCDBDataLong* data = node->CreateLong(key)) data->SetValue(value);
}

// Radio items have both low type bits set; a type with only one of them is not a radio item.
bool IsRadio(int type) { return (type & 3) == 3; }

bool IsReserved(int id) { return id >= GEAR_MENU_RESERVED_FIRST && id <= GEAR_MENU_RESERVED_LAST; }

// Items are children named by their decimal number: item 3 is the node "3".
IGCDBNode* Child(IGCDBNode* node, int number) { return node->FindNode(std::to_string(number).c_str()); }

// The children of node, in the tree's enumeration order.
std::vector<IGCDBNode*> Children(IGCDBNode* node) {
    std::vector<IGCDBNode*> out;
    // The begin and end calls are paired inside this function, and callers walk the copied vector
    // rather than the cursor.
    GearCDBCursor* cursor = node->BeginChildren();
    while (IGCDBNode* child = node->NextChild(cursor)) out.push_back(child);
    node->EndChildren(cursor);
    return out;
}

// Null when nothing is published under IID_IGWindow; the bar's UI always goes through this main
// window.
plat::Window* MainHwnd() {
    auto window = GearFindService<IGWindow>(IID_IGWindow);
    return window.Get() ? window->GetHWND() : nullptr;
}

plat::ui::Overlay* UiOf(plat::Window* window) { return window ? window->Ui() : nullptr; }

}  // namespace

GearMenubar::GearMenubar() {
    // root_ stays null when the interface manager or the tree is missing.
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->CreateInstance(CLSID_GearCDBNode, tree_.ReceiveUnknown());
    if (tree_.Get()) root_ = tree_->CreateNode("rootmenu");
}

GearMenubar::~GearMenubar() {
    *alive_ = false;
    // The bar comes off the window before menu_ is freed, and the hook is removed from the main
    // window before it is released.
    plat::Window* main = MainHwnd();
    if (plat::ui::Overlay* ui = UiOf(main); ui && ui->HasMenu()) GearMenubar::Show(false, main);
    menu_.reset();
    if (hook_.Get()) {
        if (auto window = GearFindService<IGWindow>(IID_IGWindow); window.Get()) window->RemoveHook(hook_.Get());
    }
    hook_.Release();
    commands_.clear();
    root_ = nullptr;
    tree_.Release();
}

void GearMenubar::Attach(IGWindow* window) {
    if (!window) return;
    // Kept in hook_ so the destructor can take the same hook off the window.
    hook_ = ref_ptr<IGWindowHook>(new GearWindowHook(this, &GearMenubar::OnWindowMessage));
    window->AddHook(hook_.Get());
}

// ---- the tree ----

IGCDBNode* GearMenubar::NewItemNode(IGCDBNode* parent) {
    parent = Parent(parent);
    if (!parent) return nullptr;
    // With no "0" child the new item is "0"; otherwise it is one past the largest numeric name:
    // children 0, 1 and 4 give 5, so inner gaps are not reused. Names that are not whole numbers
    // are ignored.
    if (!parent->FindNode("0")) return parent->CreateNode("0");
    long largest = 0;
    for (IGCDBNode* child : Children(parent)) {
        const char* name = child->GetName();
        char* end = nullptr;
        const long number = std::strtol(name, &end, 10);
        if (end && *end == '\0' && end != name && number > largest) largest = number;
    }
    return parent->CreateNode(std::to_string(largest + 1).c_str());
}

int GearMenubar::AddItem(IGCDBNode* parent, const char* path, int type, int status, IGMenuCallback* callback,
                         unsigned long param) {
    // Marked for rebuild even when nothing ends up added.
    needsRebuild_ = true;
    parent = Parent(parent);
    if (!parent || !path) return 0;
    const std::string_view text(path);
    // "File\Open" finds or creates the submenu "File" and adds "Open" inside it; splitting at the
    // first separator makes each level recurse once.
    if (size_t split = FindFirstSeparator(text); split != std::string_view::npos) {
        const std::string head(text.substr(0, split)), rest(text.substr(split + 1));
        return AddItem(AddSubmenu(parent, head.c_str()), rest.c_str(), type, status, callback, param);
    }
    IGCDBNode* node = NewItemNode(parent);
    if (!node) return 0;
    // At this point path is only the last part, so the caption holds no separator.
    if (IGCDBDataString* caption = node->CreateString("string")) caption->SetValue(path);
    WriteLong(node, "type", type);
    WriteLong(node, "status", status);
    // The command id becomes the item's callback_handle; FillMenu shows it as the menu id and
    // DispatchCommand finds the item by it. A null callback stores 0.
    WriteLong(node, "callback_handle", RegisterCallback(callback));
    WriteLong(node, "callback_param", static_cast<int>(param));
    // The item's number within its own submenu, not its command id.
    return std::atoi(node->GetName());
}

IGCDBNode* GearMenubar::AddSubmenu(IGCDBNode* parent, const char* path) {
    needsRebuild_ = true;
    parent = Parent(parent);
    // An empty path returns parent itself, unlike FindSubmenu, which returns null for it.
    if (!parent || !path) return parent;
    const std::string_view text(path);
    auto make = [&](const std::string& caption) -> IGCDBNode* {
        IGCDBNode* node = NewItemNode(parent);
        if (!node) return nullptr;
        if (IGCDBDataString* value = node->CreateString("string")) value->SetValue(caption.c_str());
        WriteLong(node, "type", GEAR_MENU_SUBMENU);
        // The returned node is the "submenu" child, not the item, so it can be passed straight
        // back as a parent.
        return node->CreateNode("submenu");
    };
    if (size_t split = FindFirstSeparator(text); split != std::string_view::npos) {
        const std::string head(text.substr(0, split)), rest(text.substr(split + 1));
        IGCDBNode* submenu = FindSubmenu(parent, head.c_str());
        // Missing levels are created on the way down, so "A\B\C" makes any of A, B or C that is
        // absent.
        if (!submenu) submenu = make(head);
        return submenu ? AddSubmenu(submenu, rest.c_str()) : nullptr;
    }
    if (text.empty()) return parent;
    if (IGCDBNode* found = FindSubmenu(parent, path)) return found;
    return make(std::string(text));
}

IGCDBNode* GearMenubar::FindSubmenu(IGCDBNode* parent, const char* path) {
    parent = Parent(parent);
    if (!parent || !path) return nullptr;
    const std::string_view text(path);
    if (size_t split = FindFirstSeparator(text); split != std::string_view::npos) {
        const std::string head(text.substr(0, split)), rest(text.substr(split + 1));
        IGCDBNode* submenu = FindSubmenu(parent, head.c_str());
        return submenu ? FindSubmenu(submenu, rest.c_str()) : nullptr;
    }
    if (text.empty()) return nullptr;
    // Matches on caption and an exact submenu type; with duplicate captions the first in
    // enumeration order wins.
    for (IGCDBNode* child : Children(parent))
        if (text == ReadString(child, "string") && ReadLong(child, "type") == GEAR_MENU_SUBMENU)
            return child->FindNode("submenu");
    return nullptr;
}

IGCDBNode* GearMenubar::FindItem(IGCDBNode* parent, const char* path) {
    parent = Parent(parent);
    if (!parent || !path) return nullptr;
    const std::string_view text(path);
    // Split at the last separator: the head names the submenu and the tail is a caption matched
    // against items of any type, submenus included.
    if (size_t split = plat::SjisFindLast(text, '\\'); split != std::string_view::npos) {
        const std::string head(text.substr(0, split)), tail(text.substr(split + 1));
        IGCDBNode* submenu = FindSubmenu(parent, head.c_str());
        return submenu ? FindItem(submenu, tail.c_str()) : nullptr;
    }
    for (IGCDBNode* child : Children(parent))
        if (text == ReadString(child, "string")) return child;
    return nullptr;
}

// Depth-first through submenus. Submenu items are never matched themselves, and here the submenu
// type is a bit test, not the equality FindSubmenu uses.
IGCDBNode* GearMenubar::FindItemByCommand(int id, IGCDBNode* node) {
    if (!node) return nullptr;
    for (IGCDBNode* child : Children(node)) {
        if (ReadLong(child, "type") & GEAR_MENU_SUBMENU) {
            if (IGCDBNode* hit = FindItemByCommand(id, child->FindNode("submenu"))) return hit;
        } else if (ReadLong(child, "callback_handle") == id) {
            return child;
        }
    }
    return nullptr;
}

void GearMenubar::ClearItems(IGCDBNode* node) {
    // Only items numbered 0 to GEAR_MENU_ITEMS-1 are removed. Their command ids stay registered
    // until RegisterCallback reclaims them.
    if (!node) return;
    for (int i = 0; i < GEAR_MENU_ITEMS; ++i)
        if (Child(node, i)) node->RemoveNode(std::to_string(i).c_str());
    needsRebuild_ = true;
}

int GearMenubar::GetItemStatus(IGCDBNode* item) { return item ? ReadLong(item, "status") : 10; }

void GearMenubar::SetItemState(IGCDBNode* item, int requested) {
    if (!item) return;
    int status = ReadLong(item, "status");
    const int type = ReadLong(item, "type");
    const bool wantChecked = (requested & GEAR_MENU_CHECKED) != 0;
    // For a non-radio item, check wins when both check and uncheck are asked for.
    if (!IsRadio(type)) {
        if (wantChecked) status = (status & ~GEAR_MENU_UNCHECKED) | GEAR_MENU_CHECKED;
        else if (requested & GEAR_MENU_UNCHECKED) status = (status & ~GEAR_MENU_CHECKED) | GEAR_MENU_UNCHECKED;
    } else if (status & GEAR_MENU_CHECKED) {
        // A checked radio item is unchecked by a request without the check; one that
        // asks for the check stays as it is.
        if (!wantChecked) status = (status & ~GEAR_MENU_CHECKED) | GEAR_MENU_UNCHECKED;
    } else if (wantChecked) {
        // Uncheck the rest of the group, from its first item to its last.
        IGCDBNode* parent = item->GetParent();
        // The group starts at the last GROUP_FIRST radio item before this one, or at 0. Example:
        // with GROUP_FIRST on item 2, GROUP_LAST on item 4 and item 3 asked, items 2 and 4 are
        // unchecked and the walk stops at 4.
        int groupStart = 0;
        for (int i = 0; parent && i < GEAR_MENU_ITEMS; ++i) {
            IGCDBNode* sibling = Child(parent, i);
            if (!sibling) continue;
            if (sibling == item) break;
            const int t = ReadLong(sibling, "type");
            if (IsRadio(t) && (t & GEAR_MENU_GROUP_FIRST)) groupStart = i;
        }
        for (int i = groupStart; parent && i < GEAR_MENU_ITEMS; ++i) {
            IGCDBNode* sibling = Child(parent, i);
            if (!sibling) continue;
            const int t = ReadLong(sibling, "type");
            if (sibling != item && IsRadio(t))
                WriteLong(sibling, "status", (ReadLong(sibling, "status") & ~GEAR_MENU_CHECKED) | GEAR_MENU_UNCHECKED);
            if (IsRadio(t) && (t & GEAR_MENU_GROUP_LAST)) break;
        }
        status = (status & ~GEAR_MENU_UNCHECKED) | GEAR_MENU_CHECKED;
    }
    // Disable wins when both disable and enable are asked for.
    if (requested & GEAR_MENU_DISABLED) status = (status & ~GEAR_MENU_ENABLED) | GEAR_MENU_DISABLED;
    else if (requested & GEAR_MENU_ENABLED) status = (status & ~GEAR_MENU_DISABLED) | GEAR_MENU_ENABLED;
    WriteLong(item, "status", status);
    needsRebuild_ = true;
}

// ---- commands ----

bool GearMenubar::IdInUseByItems(int id, IGCDBNode* node) {
    // Any item in the subtree counts, of any type, including one nested in a submenu.
    if (!node) return false;
    for (IGCDBNode* child : Children(node)) {
        if (ReadLong(child, "callback_handle") == id) return true;
        if (IdInUseByItems(id, child->FindNode("submenu"))) return true;
    }
    return false;
}

int GearMenubar::RegisterCallback(IGMenuCallback* callback) {
    if (!callback) return 0;
    // The map is ordered, so this is one past the largest id: with 5 the largest, 6. A reserved id
    // jumps past the whole reserved range.
    int id = commands_.empty() ? 1 : commands_.rbegin()->first + 1;
    if (IsReserved(id)) id = GEAR_MENU_RESERVED_LAST + 1;
    if (id > kLastId) {
        // The range is used up: ids whose items are gone are free again.
        std::erase_if(commands_, [this](const auto& entry) { return !IdInUseByItems(entry.first, root_); });
        id = 0;
        // The lowest free id from 1 is taken. The next call still starts after the largest
        // registered id.
        for (int candidate = 1; candidate <= kLastId; ++candidate) {
            if (IsReserved(candidate) || commands_.count(candidate)) continue;
            id = candidate;
            break;
        }
        if (id == 0) return 0;  // every id is carried by an item: the new one gets no command
    }
    commands_[id] = ref_ptr<IGMenuCallback>(callback);
    return id;
}

void GearMenubar::DispatchCommand(int id) {
    auto found = commands_.find(id);
    if (found == commands_.end()) return;
    // Held for the call: the callback may rebuild the menu and its commands.
    ref_ptr<IGMenuCallback> callback = found->second;
    // The item is looked up at each dispatch, so param is its current value. An id with no item
    // gets param 0 and a null item.
    IGCDBNode* item = FindItemByCommand(id, root_);
    // Stored as a signed long; the cast through uint32_t gives back the full 32-bit param that
    // AddItem stored.
    const unsigned long param = item ? static_cast<unsigned long>(static_cast<uint32_t>(ReadLong(item, "callback_param")))
                                     : 0;
    if (callback.Get()) callback->Invoke(param, item);
}

// ---- the bar on the window ----

void GearMenubar::FillMenu(plat::ui::Menu* menu, IGCDBNode* node) {
    if (!menu || !node) return;
    // Walks numbers 0 to GEAR_MENU_ITEMS-1, so the menu follows numeric order, not enumeration
    // order.
    for (int i = 0; i < GEAR_MENU_ITEMS; ++i) {
        IGCDBNode* child = Child(node, i);
        if (!child) continue;
        const int type = ReadLong(child, "type"), status = ReadLong(child, "status");
        plat::ui::MenuItem item;
        item.captionSjis = ReadString(child, "string");
        item.grayed = (status & GEAR_MENU_DISABLED) != 0;
        if (type & GEAR_MENU_SUBMENU) {
            item.kind = plat::ui::ItemKind::Popup;
            IGCDBNode* submenu = child->FindNode("submenu");
            // A submenu item without its node gets an empty one, so it shows as an empty popup.
            if (!submenu) submenu = child->CreateNode("submenu");
            FillMenu(&item.items, submenu);
        } else if (type & GEAR_MENU_SEPARATOR) {
            // A separator drops the caption and the grey state.
            item = plat::ui::MenuItem{};
            item.kind = plat::ui::ItemKind::Separator;
        } else if (type & GEAR_MENU_COMMAND) {
            item.kind = plat::ui::ItemKind::Command;
            item.id = ReadLong(child, "callback_handle");
            item.radio = IsRadio(type);
            // A disabled item keeps its check: greyed, the mark still tells the setting.
            item.checked = (status & GEAR_MENU_CHECKED) != 0;
            item.newColumn = (type & GEAR_MENU_NEW_COLUMN) != 0;
        } else {
            // Items of no known kind are left out of the menu.
            continue;
        }
        menu->push_back(std::move(item));
    }
}

std::unique_ptr<plat::ui::Menu> GearMenubar::Build() {
    auto menu = std::make_unique<plat::ui::Menu>();
    FillMenu(menu.get(), root_);
    // Clears the flag, so the next Show reuses menu_ until the tree changes again.
    needsRebuild_ = false;
    return menu;
}

void GearMenubar::Install(std::unique_ptr<plat::ui::Menu> menu) {
    // Installing the menu already held does nothing.
    if (menu.get() == menu_.get()) return;
    // The old menu is freed only when this returns, after the overlay has been given the new one.
    std::unique_ptr<plat::ui::Menu> replaced = std::move(menu_);
    menu_ = std::move(menu);
    // It always goes onto the main window's overlay, whatever window Show was called with.
    if (plat::ui::Overlay* ui = UiOf(MainHwnd())) ui->SetMenu(menu_.get());
}

bool GearMenubar::Show(bool show, plat::Window* window) {
    plat::ui::Overlay* ui = UiOf(window);
    if (!ui) return false;
    // The return value is true when the bar was hidden, installed or swapped. It is false with no
    // overlay, or when nothing had to change.
    const bool current = ui->HasMenu();
    if (!show) {
        if (!current) return false;
        ui->SetMenu(nullptr);
        ui->EndMenu();
        menu_.reset();
        status_.barHeight = 0;
        return true;
    }
    int x = 0, y = 0, originX = 0, originY = 0;
    // The stored cursor is the client origin plus the cursor position as the window reports it.
    window->GetCursorPos(x, y);
    window->GetClientPos(originX, originY);
    if (needsRebuild_) {
        Install(Build());
        if (current) return true;  // swapped in place: height and cursor stay
    } else {
        if (current) return false;
        // A current built menu is reattached without a rebuild.
        if (menu_) ui->SetMenu(menu_.get());
        else Install(Build());
    }
    // The bar is drawn over the top of the picture: its height is the rows it covers.
    status_.barHeight = ui->MenuHeight();
    status_.cursorX = originX + x;
    status_.cursorY = originY + y;
    return true;
}

void GearMenubar::GetStatus(GearMenubarStatus* out) {
    if (!out) return;
    *out = status_;
    plat::ui::Overlay* ui = UiOf(MainHwnd());
    // Read live from the overlay, not from the stored status.
    out->popupOpen = ui && ui->HasMenu() && ui->PopupOpen();
}

bool GearMenubar::IsShown() {
    plat::ui::Overlay* ui = UiOf(MainHwnd());
    return ui && ui->HasMenu();
}

void GearMenubar::ShowOnMainWindow(bool show) { Show(show, MainHwnd()); }

intptr_t GearMenubar::OnWindowMessage(plat::Window*, const plat::Message& message, GearWindowCallbackInfo&) {
    // Never handled: the other hooks and the default procedure see every message too.
    const plat::CommandArgs& command = message.As<plat::CommandArgs>();
    // Accelerator commands are not menu picks and are left to the other hooks.
    if (message.kind == plat::Msg::Command && !command.fromAccel) {
        // alive_ expires if the callback destroys this bar; then nothing of this object is touched
        // after it returns.
        std::weak_ptr<bool> alive = alive_;
        DispatchCommand(command.id);
        if (alive.expired()) return 0;
        // After a pick the whole bar is hidden.
        Show(false, MainHwnd());
    } else if (message.kind == plat::Msg::MenuClosed) {
        // Closing a menu hides the bar too, but only while it is shown.
        if (IsShown()) Show(false, MainHwnd());
    }
    return 0;
}
