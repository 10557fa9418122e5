/*
 * Holds the state of a dialog drawn by the overlay: pages of controls built from templates, the
 * current page, and whether it was opened or has ended with a result. Pump drains queued Input
 * values through Act into Click, Type, PressOk and the rest, which change a control and then tell
 * the handler through Notify with kInit, kChanged, kApply or kEndTrack. Open must come first:
 * Usable and the Press methods ignore input until then, and every action stops once End was
 * called. A folder chooser keeps a path and a check instead of pages.
 */
#include "platform/ui_dialog.h"

#include <algorithm>

#include "platform/text_encoding.h"

namespace plat::ui {

// Keeps at most limit bytes without splitting a pair: with limit 3 and two pairs, end stops at 2,
// since the second pair would reach 4.
std::string_view ClipSjis(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = 0;
    while (end < limit) {
        const size_t width = IsSjisLeadByte(static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return text.substr(0, end);
}

namespace {

Control MakeControl(const ControlTemplate& layout) {
    Control control;
    control.layout = layout;
    control.readOnly = layout.readOnly;
    // Edit boxes start with empty text; every other kind shows its template text.
    if (layout.kind != ControlKind::EditBox) control.text = layout.textSjis;
    return control;
}

}  // namespace

Dialog::Dialog(Kind kind, std::string caption, bool modal, DialogHandler handler)
    : kind_(kind), caption_(std::move(caption)), modal_(modal), handler_(std::move(handler)) {}

std::unique_ptr<Dialog> Dialog::MakeSheet(std::string captionSjis, std::vector<PageTemplate> pages, int startPage,
                                          DialogHandler handler) {
    std::unique_ptr<Dialog> dialog(new Dialog(Kind::Sheet, std::move(captionSjis), false, std::move(handler)));
    for (PageTemplate& layout : pages) {
        Page page;
        for (const ControlTemplate& control : layout.controls) page.controls.push_back(MakeControl(control));
        // The template moves only after its controls were copied out of it.
        page.layout = std::move(layout);
        dialog->pages_.push_back(std::move(page));
    }
    // A start page out of range falls back to 0, as does a sheet without pages.
    dialog->current_ = startPage >= 0 && static_cast<size_t>(startPage) < dialog->pages_.size() ? startPage : 0;
    return dialog;
}

std::unique_ptr<Dialog> Dialog::MakePlain(std::string captionSjis, PageTemplate page, bool modal,
                                          DialogHandler handler) {
    std::vector<PageTemplate> pages;
    pages.push_back(std::move(page));
    std::unique_ptr<Dialog> dialog = MakeSheet(std::move(captionSjis), std::move(pages), 0, std::move(handler));
    // MakeSheet always builds a non-modal sheet, so kind and modality are set afterwards.
    dialog->kind_ = Kind::Plain;
    dialog->modal_ = modal;
    return dialog;
}

std::unique_ptr<Dialog> Dialog::MakeFolderChooser(std::string titleSjis, std::string startSjis, FolderCheck check) {
    std::unique_ptr<Dialog> dialog(new Dialog(Kind::Folder, std::move(titleSjis), true, nullptr));
    dialog->check_ = std::move(check);
    dialog->folder_ = std::move(startSjis);
    return dialog;
}

bool Dialog::PageCreated(int page) const {
    return page >= 0 && static_cast<size_t>(page) < pages_.size() && pages_[static_cast<size_t>(page)].created;
}

Control* Dialog::Find(int id, int page) {
    if (page < 0) page = current_;
    // An id of 0 is never found, even when controls carry it.
    if (static_cast<size_t>(page) >= pages_.size() || id == 0) return nullptr;
    for (Control& control : pages_[static_cast<size_t>(page)].controls)
        if (control.layout.id == id) return &control;
    return nullptr;
}

// The const lookup reuses the other one, which changes nothing.
const Control* Dialog::Find(int id, int page) const { return const_cast<Dialog*>(this)->Find(id, page); }

void Dialog::End(int result) {
    ended_ = true;
    result_ = result;
}

// Without a handler every notification counts as accepted, so ApplyAll then always succeeds.
bool Dialog::Notify(int page, int id, uint32_t code) { return handler_ ? handler_(*this, page, id, code) : true; }

void Dialog::Open() {
    if (opened_) return;
    opened_ = true;
    if (kind_ == Kind::Folder) {
        // The start path is judged at once, so folderAccepted_ holds from the start.
        ChooseFolder(folder_);
        return;
    }
    if (!pages_.empty()) CreatePage(current_);
}

void Dialog::CreatePage(int page) {
    Page& p = pages_[static_cast<size_t>(page)];
    // Marked created before any notification, so a handler that shows this page again does not
    // start a second round of kInit.
    if (p.created) return;
    p.created = true;
    std::vector<int> ids;
    for (const Control& control : p.controls)
        if (control.layout.id != 0) ids.push_back(control.layout.id);
    // Controls get kInit in ascending id order, not in layout order.
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
        // A handler may end the dialog during init; the remaining ids are then skipped.
        if (ended_) return;
        Notify(page, id, kInit);
    }
}

bool Dialog::ApplyAll() {
    for (size_t page = 0; page < pages_.size(); ++page) {
        // A page never shown never got kInit, so it gets no kApply either.
        if (!pages_[page].created) continue;
        std::vector<int> ids;
        for (const Control& control : pages_[page].controls)
            if (control.layout.id != 0) ids.push_back(control.layout.id);
        std::sort(ids.begin(), ids.end());
        for (int id : ids) {
            if (!Notify(static_cast<int>(page), id, kApply)) {
                // The first page whose handler refuses becomes current and pages after it are not
                // applied.
                current_ = static_cast<int>(page);
                return false;
            }
        }
    }
    return true;
}

Control* Dialog::Usable(int id) {
    // Null before Open, after End, and for a missing or disabled control.
    if (ended_ || !opened_) return nullptr;
    Control* control = Find(id);
    return control && control->enabled ? control : nullptr;
}

void Dialog::ShowPage(int page) {
    // Only a sheet switches pages, and only within range.
    if (ended_ || kind_ != Kind::Sheet || page < 0 || static_cast<size_t>(page) >= pages_.size()) return;
    current_ = page;
    CreatePage(page);
}

void Dialog::Click(int id) {
    Control* control = Usable(id);
    if (!control) return;
    switch (control->layout.kind) {
    case ControlKind::CheckBox: control->checked = !control->checked; break;
    case ControlKind::RadioButton:
        // Every radio button of the clicked one's group on the current page is unchecked, and the
        // clicked one checked.
        for (Control& other : pages_[static_cast<size_t>(current_)].controls)
            if (other.layout.kind == ControlKind::RadioButton && other.layout.group == control->layout.group)
                other.checked = &other == control;
        break;
    case ControlKind::PushButton: break;
    // Other kinds ignore a click without notifying.
    default: return;
    }
    Notify(current_, id, kChanged);
}

void Dialog::Select(int id, int item) {
    Control* control = Usable(id);
    if (!control || control->layout.kind != ControlKind::DropDown) return;
    // Choosing the item already selected sends nothing.
    if (item < 0 || static_cast<size_t>(item) >= control->items.size() || item == control->selected) return;
    control->selected = item;
    Notify(current_, id, kChanged);
}

void Dialog::Type(int id, std::string_view textSjis) {
    Control* control = Usable(id);
    if (!control || control->layout.kind != ControlKind::EditBox || control->readOnly) return;
    // A byteLimit of 0 sets no limit.
    const std::string_view kept = control->byteLimit ? ClipSjis(textSjis, control->byteLimit) : textSjis;
    // Text unchanged, e.g. clipped to what was already there, sends no kChanged.
    if (kept == control->text) return;
    control->text = std::string(kept);
    Notify(current_, id, kChanged);
}

void Dialog::Slide(int id, int pos, bool released) {
    Control* control = Usable(id);
    if (!control || control->layout.kind != ControlKind::TrackBar) return;
    // The upper bound is raised to rangeMin when rangeMax lies below it, as std::clamp needs: min
    // 5, max 2 gives pos 5.
    control->pos = std::clamp(pos, control->rangeMin, std::max(control->rangeMin, control->rangeMax));
    Notify(current_, id, kChanged);
    // kEndTrack follows only when the kChanged handler did not end the dialog.
    if (released && !ended_) Notify(current_, id, kEndTrack);
}

void Dialog::PressOk() {
    if (ended_ || !opened_) return;
    switch (kind_) {
    case Kind::Sheet:
        if (ApplyAll()) End(kIdOk);
        break;
    case Kind::Plain: {
        int id = kIdOk;
        // The last default push button wins; with none, kIdOk is used.
        for (const Control& control : pages_.front().controls)
            if (control.layout.kind == ControlKind::PushButton && control.layout.defaultButton) id = control.layout.id;
        // A disabled default button makes OK do nothing.
        if (const Control* button = Find(id); button && !button->enabled) return;
        // When the id is no push button on the page, the handler hears kChanged for it directly.
        if (const Control* button = Find(id); button && button->layout.kind == ControlKind::PushButton)
            Click(id);
        else
            Notify(current_, id, kChanged);
        break;
    }
    case Kind::Folder:
        // OK ends a folder chooser only once its path was accepted.
        if (folderAccepted_) End(kIdOk);
        break;
    }
}

void Dialog::PressCancel() {
    if (ended_ || !opened_) return;
    // A plain dialog leaves ending to its handler; a sheet or folder chooser ends with kIdCancel.
    if (kind_ == Kind::Plain)
        Notify(current_, kIdCancel, kChanged);
    else
        End(kIdCancel);
}

void Dialog::PressApply() {
    if (ended_ || !opened_ || kind_ != Kind::Sheet || !changed_) return;
    // A successful apply clears changed_, which also drops the Apply stop from KeyStops.
    if (ApplyAll()) changed_ = false;
}

void Dialog::CloseBox() { PressCancel(); }

void Dialog::ChooseFolder(std::string pathSjis) {
    if (ended_ || kind_ != Kind::Folder) return;
    folder_ = std::move(pathSjis);
    // An empty path is never accepted; without a check any other path is.
    folderAccepted_ = !folder_.empty() && (!check_ || check_(folder_));
}

// Being enabled is not tested here; TakesKeyboard adds that.
bool IsKeyStop(const Control& control) {
    return control.layout.id != 0 && control.layout.kind != ControlKind::Label &&
           control.layout.kind != ControlKind::GroupBox;
}

namespace {

bool TakesKeyboard(const Control& control) { return control.enabled && IsKeyStop(control); }

bool SameRadioGroup(const Control& a, const Control& b) {
    return a.layout.kind == ControlKind::RadioButton && b.layout.kind == ControlKind::RadioButton &&
           a.layout.group == b.layout.group;
}

}  // namespace

std::vector<KeyStop> Dialog::KeyStops() const {
    std::vector<KeyStop> stops;
    if (pages_.empty() || kind_ == Kind::Folder) return stops;
    // A sheet's order is the tabs, its controls, OK, Cancel, then Apply while changed_ is set.
    if (kind_ == Kind::Sheet) stops.push_back({KeyStop::Where::Tabs, 0});
    const std::vector<Control>& controls = pages_[static_cast<size_t>(current_)].controls;
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control& control = controls[i];
        if (control.layout.kind != ControlKind::RadioButton) {
            if (TakesKeyboard(control)) stops.push_back({KeyStop::Where::Control, control.layout.id});
            continue;
        }
        // A run of radio buttons of one group is one stop: its checked button, else its first.
        if (i > 0 && SameRadioGroup(controls[i - 1], control)) continue;
        const Control* lands = nullptr;
        for (size_t j = i; j < controls.size() && SameRadioGroup(controls[j], control); ++j) {
            if (!TakesKeyboard(controls[j])) continue;
            // The first enabled button is kept until an enabled checked one replaces it.
            if (!lands || controls[j].checked) lands = &controls[j];
            if (controls[j].checked) break;
        }
        // A group whose buttons are all disabled adds no stop.
        if (lands) stops.push_back({KeyStop::Where::Control, lands->layout.id});
    }
    if (kind_ == Kind::Sheet) {
        stops.push_back({KeyStop::Where::Ok, 0});
        stops.push_back({KeyStop::Where::Cancel, 0});
        if (changed_) stops.push_back({KeyStop::Where::Apply, 0});
    }
    return stops;
}

std::optional<KeyStop> Dialog::NextKeyStop(std::optional<KeyStop> from, bool backward) const {
    const std::vector<KeyStop> stops = KeyStops();
    if (stops.empty()) return std::nullopt;
    // With no starting stop, forward begins at the first and backward at the last.
    if (!from) return backward ? stops.back() : stops.front();
    // A radio button the keyboard reached inside its group (by a click) stands for the group.
    const Control* at = from->where == KeyStop::Where::Control ? Find(from->id) : nullptr;
    const auto here = std::ranges::find_if(stops, [&](const KeyStop& stop) {
        if (stop == *from) return true;
        const Control* control = at && stop.where == KeyStop::Where::Control ? Find(stop.id) : nullptr;
        return control && SameRadioGroup(*control, *at);
    });
    // A starting stop no longer in the list, e.g. one disabled since, restarts at an end.
    if (here == stops.end()) return backward ? stops.back() : stops.front();
    const size_t count = stops.size();
    const size_t index = static_cast<size_t>(here - stops.begin());
    // Wraps around: with 4 stops, backward from index 0 gives (0 + 3) % 4 = 3.
    return stops[(index + (backward ? count - 1 : 1)) % count];
}

void Dialog::Act(const Input& input) {
    switch (input.what) {
    case Input::What::ShowPage: ShowPage(input.value); break;
    case Input::What::Click: Click(input.id); break;
    case Input::What::Select: Select(input.id, input.value); break;
    case Input::What::Type: Type(input.id, input.text); break;
    case Input::What::Slide: Slide(input.id, input.value, input.released); break;
    case Input::What::Ok: PressOk(); break;
    case Input::What::Cancel: PressCancel(); break;
    case Input::What::Apply: PressApply(); break;
    case Input::What::CloseBox: CloseBox(); break;
    case Input::What::Folder: ChooseFolder(input.text); break;
    }
}

bool Dialog::Pump() {
    // Once the dialog ended, the inputs left stay queued.
    while (!queue_.empty() && !ended_) {
        // The input is taken out before pop_front, which would leave a reference to front
        // dangling.
        const Input input = std::move(queue_.front());
        queue_.pop_front();
        Act(input);
    }
    // DialogSession::Step keeps stepping while this is true.
    return !ended_;
}

}  // namespace plat::ui
