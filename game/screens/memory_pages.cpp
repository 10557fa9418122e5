/*
 * Builds the gallery pages for CGs and events. Each page lists the numbered rows of a table whose
 * type matches a letter, works out from the global node which of them were seen, and passes the
 * completion percent and one button per entry to LayOut. LayOut places a percent number, a
 * completion picture and a five-column grid of buttons. OnEffectStep runs on each step: it fades
 * the page in on "open" and out on "close", then loads entry thumbnails a few at a time while the
 * page is visible and no scene fade runs. CGs are grouped by their tens, so one button can stand
 * for up to ten pictures.
 */
#include "game/screens/memory_pages.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/base/format_string.h"
#include "engine/display/i_display.h"
#include "engine/display/i_scene_fader.h"
#include "engine/image/bg_info.h"
#include "engine/job/ui_navigation.h"
#include "engine/registry/service.h"
#include "game/shell/app_class.h"
#include "game/shell/font_styles.h"

namespace {

constexpr char kDigits[] = "pic/parts/memory/digit.pgx";
constexpr char kCompletion[] = "pic/parts/memory/win_comp.pgx";
constexpr int kColumns = 5;
// These are in the same unit as t in OnEffectStep: the open fade lasts 300, and the close holds
// for 200 and is over at 600.
constexpr int kOpenMs = 300;
constexpr int kCloseHoldMs = 200;
constexpr int kCloseMs = 600;

bool SceneFaderBusy() {
    auto display = GearFindService<IGDisplay>(IID_IGDisplay);
    // A missing display or fader counts as idle, so it never holds loading back.
    IGSceneFader* fader = display.Get() ? display->GetSceneFader() : nullptr;
    return fader && fader->IsBusy();
}

RECT PageLayerRect(IGBg* picture, const char* layer) {
    // The rectangle stays all zero without a picture, which places things at the origin with zero
    // size.
    RECT r{0, 0, 0, 0};
    if (picture) GearBgInfo(picture).GetLayerRect(layer, 0, &r);
    return r;
}

IGCDBNode* Tables() {
    IGScPlayer* player = GetScPlayer();
    return player ? player->GetTableNode() : nullptr;
}

IGCDBNode* Globals() {
    IGScPlayer* player = GetScPlayer();
    return player ? player->GetGlobalNode() : nullptr;
}

// One entry button set up on each record, in order.
template <class Entry, class Record>
std::vector<ref_ptr<MemoryThumbButton>> MakeEntries(std::vector<Record>& records) {
    // Each entry keeps a pointer to its record, so the records vector must not change size while
    // the buttons are in use.
    std::vector<ref_ptr<MemoryThumbButton>> entries;
    for (Record& record : records) {
        ref_ptr<Entry> entry(new Entry());
        entry->Setup(&record);
        entries.push_back(entry);
    }
    return entries;
}

bool IsSet(IGCDBNode* node, const std::string& path) {
    // A missing node counts as unset; any nonzero number counts as set.
    return node && node->CreateLong(path.c_str())->GetValue() != 0;
}

}  // namespace

std::vector<int> ListMemoryNumbers(IGCDBNode* rows, const char* letter) {
    std::vector<int> numbers;
    if (!rows) return numbers;
    GearCDBCursor* cursor = rows->BeginChildren();
    while (IGCDBNode* row = rows->NextChild(cursor)) {
        const char* type = row->CreateString("type")->GetValue();
        // A row with no type, or an empty one, belongs to every letter. The row's name is read
        // with atoi, so a name such as 05 becomes number 5.
        if (!type || !*type || std::string(type) == letter) numbers.push_back(std::atoi(row->GetName()));
    }
    rows->EndChildren(cursor);
    // The numbers are sorted ascending, which GroupMemoryCgs relies on to find each run of one
    // tens.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::vector<MemoryCgGroup> GroupMemoryCgs(const std::vector<int>& sorted, const std::function<bool(int)>& seen) {
    std::vector<MemoryCgGroup> groups;
    MemoryCgGroup current;
    int next = 0;
    for (size_t k = 0; k < sorted.size(); ++k) {
        // Rows that read as more than ten numbers of one tens (such as 5 and 05) start a
        // further group rather than writing past the ten places.
        if (next == 10) {
            groups.push_back(current);
            current = MemoryCgGroup();
            next = 0;
        }
        current.numbers[next] = sorted[k];
        // Bit next of seen marks the picture at place next in the group.
        if (seen(sorted[k])) current.seen |= 1u << next;
        ++next;
        // A group closes at the end of the list or when the tens change: {3, 11, 12, 25} gives
        // {3}, {11, 12} and {25}.
        if (k + 1 == sorted.size() || sorted[k + 1] / 10 != sorted[k] / 10) {
            groups.push_back(current);
            current = MemoryCgGroup();
            next = 0;
        }
    }
    return groups;
}

int MemoryPercent(uint32_t seen, uint32_t total) {
    // No entries gives 0 rather than dividing by zero.
    if (total == 0) return 0;
    // The result is rounded down: 3 of 8 gives 300 / 8 = 37.
    const uint32_t percent = seen * 100u / total;
    // 100 is reported only when seen equals total.
    return static_cast<int>(percent == 100 && seen != total ? 99 : percent);
}

void MemoryPage::LayOut(int percent, std::vector<ref_ptr<MemoryThumbButton>> entries) {
    ref_ptr<IGBg> layout = LoadGamePicture(kMemoryLayout);
    ref_ptr<IGBg> cell = LoadGamePicture(kMemoryThumbFrame);
    percent_ = percent;
    entries_ = std::move(entries);

    ref_ptr<IGFactory> digits(new GearSimpleDigitFactory());
    percentSprite_ = ref_ptr<NumberSprite>(new NumberSprite(digits.Get(), kDigits, 0, 0));
    const RECT at = PageLayerRect(layout.Get(), "%percent");
    percentSprite_->SetAlign(0);
    percentSprite_->SetDigitPitch(20, 0);
    percentSprite_->SetSize(at.right - at.left, at.bottom - at.top);
    percentSprite_->SetValue(percent, false);
    percentSprite_->SetPositionAndLayout(static_cast<float>(at.left), static_cast<float>(at.top), 0);

    completion_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    completion_->SetBg(LoadGamePicture(kCompletion).Get());
    const RECT comp = PageLayerRect(layout.Get(), "%comp_win");
    completion_->SetPosition(comp.left, comp.top, 0);

    RECT pattern{0, 0, 0, 0};
    if (cell.Get()) GearBgInfo(cell.Get()).GetPatternRect(0, &pattern);
    // The cell size comes from the first pattern of the frame picture.
    const int cw = pattern.right - pattern.left, ch = pattern.bottom - pattern.top;
    const RECT list = PageLayerRect(layout.Get(), "%list");
    // The free width is split into 4 gaps between the 5 columns: a list 600 wide with cells 100
    // wide leaves (600 - 500) / 4 = 25.
    const int gapX = (list.right - list.left - kColumns * cw) / 4;
    // Rows use the same count of 5, so the vertical spacing assumes a five-by-five grid.
    const int gapY = (list.bottom - list.top - kColumns * ch) / 4;
    const GearUINavigation alone;
    for (size_t k = 0; k < entries_.size(); ++k) {
        MemoryThumbButton* entry = entries_[k].Get();
        entry->SetNavigation(&alone);
        // Entry k goes to column k % 5 and row k / 5, so entry 7 sits in column 2, row 1.
        entry->SetPosition(list.left + static_cast<int>(k % kColumns) * (cw + gapX),
                           list.top + static_cast<int>(k / kColumns) * (ch + gapY), 0);
    }
    AddChild(percentSprite_.Get(), 2);
    AddChild(completion_.Get(), 1);
    for (auto& entry : entries_) AddChild(entry.Get(), 0);
}

int MemoryPage::FirstOn() {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->IsOn()) return static_cast<int>(i);
    // Returns -1 when no entry is on.
    return -1;
}

void MemoryPage::ResetEntries() {
    for (auto& entry : entries_) entry->SetOn(false);
}

void MemoryPage::OnDetach() {
    // Entries are switched off on detach, so none is still on the next time the page is shown.
    GearScWindow::OnDetach();
    ResetEntries();
}

void MemoryPage::OnEffectStep(int t) {
    const std::string name = GetEffectName();
    if (name.empty()) {
        // With no effect running, the page takes input again.
        SetBlocked(false);
    } else if (name == "open") {
        if (t < kOpenMs) {
            // d runs from -300 to 0, so the alpha rises as 255 * (1 - d²/90000): 0 at t 0, 191 at
            // t 150, and nearly 255 close to 300.
            const float d = static_cast<float>(t - kOpenMs);
            SetAlpha(static_cast<uint8_t>(static_cast<int>(255.0f * (1.0f - d * d / 90000.0f))));
        } else {
            SetAlpha(255);
            ResetEffect();
            // Only seen entries are unblocked here; unseen ones keep their blocked state.
            for (size_t i = 0; i < entries_.size(); ++i)
                if (HasSeen(i)) entries_[i]->SetBlocked(false);
        }
    } else if (name == "close") {
        // The page stays blocked for the whole close, including the first 200, during which the
        // alpha is left unchanged.
        SetBlocked(true);
        if (t >= kCloseHoldMs && t < kCloseMs) {
            // For t from 200 to 600, d runs from -400 to 0, so c rises from 0 to 1 and the alpha
            // falls from 255 toward 0. At t 400, d is -200, c is 0.75 and the alpha is 63.
            const float d = static_cast<float>(t - kCloseHoldMs - 400);
            const float c = 1.0f - d * d / 160000.0f;
            SetAlpha(static_cast<uint8_t>(static_cast<int>(255.0f * (1.0f - c))));
        } else if (t >= kCloseMs) {
            SetAlpha(0);
            ResetEffect();
            // After the close every entry is off and blocked until the next open unblocks the seen
            // ones.
            for (auto& entry : entries_) {
                entry->SetOn(false);
                entry->SetBlocked(true);
            }
        }
    } else {
        // An effect with any other name blocks the page and is ended at once.
        SetBlocked(true);
        ResetEffect();
    }

    // Thumbnails load only while the page is shown and no scene fade runs; once everything is
    // loaded, no more loading is tried.
    if (allLoaded_ || !IsVisible() || SceneFaderBusy()) return;
    allLoaded_ = true;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->IsLoaded()) continue;
        // The flag is assumed true until an unloaded entry is met.
        allLoaded_ = false;
        // A true return from LoadEntry ends this step's loading, which spreads the work over
        // several steps; entries whose load returns false let the loop go on to the next one.
        if (LoadEntry(i)) break;
    }
}

void MemoryCgWin::Build(const char* letter) {
    IGCDBNode* tables = Tables();
    // Without tables the list is empty, and the page shows 0 percent with no entries.
    const std::vector<int> numbers = ListMemoryNumbers(tables ? tables->CreateNode("cg") : nullptr, letter);
    IGCDBNode* global = Globals();
    IGCDBNode* seenNode = global ? global->CreateNode("/cg") : nullptr;
    uint32_t seen = 0;
    // The lambda runs once per number, so seen ends as the count of seen pictures across all
    // groups; the seen flags live under /cg, keyed by the decimal number.
    groups_ = GroupMemoryCgs(numbers, [&](int n) {
        const bool is = IsSet(seenNode, GearFormatString("%d", n));
        seen += is ? 1 : 0;
        return is;
    });
    // The percent counts single pictures, not groups.
    LayOut(MemoryPercent(seen, static_cast<uint32_t>(numbers.size())), MakeEntries<MemoryCgThumb>(groups_));
}

bool MemoryCgWin::FindPressedThumb(MemoryCgGroup** out) {
    const int i = FirstOn();
    // out is left untouched when no thumb is on.
    if (i >= 0 && out) *out = Thumb(static_cast<size_t>(i))->Group();
    return i >= 0;
}

// A thumb counts as seen only when it has a group and at least one of its pictures was seen.
bool MemoryCgWin::HasSeen(size_t i) { return Thumb(i)->AnySeen() && Thumb(i)->Group(); }

// Passes on LoadThumbnail's result, so a false return lets OnEffectStep try the next thumb in the
// same step.
bool MemoryCgWin::LoadEntry(size_t i) { return Thumb(i)->LoadThumbnail(); }

void MemoryEventWin::Build(const char* letter) {
    IGCDBNode* tables = Tables();
    IGCDBNode* events = tables ? tables->CreateNode("event") : nullptr;
    // When events is null, numbers is empty, so the loop below never dereferences it.
    const std::vector<int> numbers = ListMemoryNumbers(events, letter);
    IGCDBNode* global = Globals();
    uint32_t seen = 0;
    records_.clear();
    for (int n : numbers) {
        const char* label = events->CreateString(GearFormatString("%d/label", n).c_str())->GetValue();
        // An event counts as seen when its label is set under labels/ in the global node; a
        // missing label checks labels/ alone.
        const bool is = IsSet(global, std::string("labels/") + (label ? label : ""));
        seen += is ? 1 : 0;
        records_.push_back({n, is});
    }
    LayOut(MemoryPercent(seen, static_cast<uint32_t>(numbers.size())), MakeEntries<MemoryEventItem>(records_));
}

bool MemoryEventWin::FindPressedItem(MemoryEventRecord** out) {
    const int i = FirstOn();
    if (i >= 0 && out) *out = Item(static_cast<size_t>(i))->Record();
    return i >= 0;
}

bool MemoryEventWin::HasSeen(size_t i) { return Item(i)->IsSeen() && Item(i)->Record(); }

bool MemoryEventWin::LoadEntry(size_t i) {
    // Always returns true, so OnEffectStep tries at most one event thumbnail per step.
    Item(i)->LoadThumbnail();
    return true;
}
