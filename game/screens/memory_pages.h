// The gallery's pages: for one type letter of the data tables, the groups of pictures
// (MemoryCgWin) or the events (MemoryEventWin) in a grid of five columns, with how many
// have been seen as a percentage. A page fades in ("open", 300 ms) and out ("close",
// 600 ms) as a named window effect, and loads its thumbnails lazily: never during a scene
// fade and never while hidden, at most one decoded picture per frame.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/widget/number_sprite.h"
#include "engine/widget/sc_window.h"
#include "game/screens/memory_thumbs.h"

inline constexpr char kMemoryLayout[] = "pic/parts/memory/memory.pgx";

// The numbers of the rows under the table node whose "type" is empty or the letter,
// ascending. A row's number is its name read as a decimal integer.
std::vector<int> ListMemoryNumbers(IGCDBNode* rows, const char* letter);
// The sorted numbers cut into groups of one tens each (number / 10).
std::vector<MemoryCgGroup> GroupMemoryCgs(const std::vector<int>& sorted, const std::function<bool(int)>& seen);
// seen × 100 / total, truncated; 99 rather than 100 while one is missing; 0 for none.
int MemoryPercent(uint32_t seen, uint32_t total);

// What both pages share: percentage, completion window, the grid of entries, the effects
// and the lazy loading.
class MemoryPage : public GearScWindow {
public:
    void OnEffectStep(int elapsedMs) override;
    void OnDetach() override;

    int Percent() const { return percent_; }
    size_t EntryCount() const { return entries_.size(); }
    MemoryThumbButton* EntryAt(size_t i) { return i < entries_.size() ? entries_[i].Get() : nullptr; }
    // Every entry set off.
    void ResetEntries();

protected:
    // Percentage, completion window and the entries placed in the grid, as children.
    void LayOut(int percent, std::vector<ref_ptr<MemoryThumbButton>> entries);
    virtual bool HasSeen(size_t i) = 0;
    // Loads entry i's picture; true when the walk stops for this frame.
    virtual bool LoadEntry(size_t i) = 0;
    // The first entry that is on, or -1.
    int FirstOn();

    ref_ptr<NumberSprite> percentSprite_;
    ref_ptr<GearSpriteBg> completion_;
    std::vector<ref_ptr<MemoryThumbButton>> entries_;
    int percent_ = 0;
    bool allLoaded_ = false;
};

class MemoryCgWin final : public MemoryPage {
public:
    void Build(const char* letter);
    void OnAttach() override { ResetThumbs(); }
    // The group of the first thumbnail that is on.
    bool FindPressedThumb(MemoryCgGroup** out);
    void ResetThumbs() { ResetEntries(); }
    const std::vector<MemoryCgGroup>& Groups() const { return groups_; }
    MemoryCgThumb* Thumb(size_t i) { return static_cast<MemoryCgThumb*>(EntryAt(i)); }

private:
    bool HasSeen(size_t i) override;
    bool LoadEntry(size_t i) override;

    std::vector<MemoryCgGroup> groups_;
};

class MemoryEventWin final : public MemoryPage {
public:
    void Build(const char* letter);
    bool FindPressedItem(MemoryEventRecord** out);
    void ResetItems() { ResetEntries(); }
    const std::vector<MemoryEventRecord>& Records() const { return records_; }
    MemoryEventItem* Item(size_t i) { return static_cast<MemoryEventItem*>(EntryAt(i)); }

private:
    bool HasSeen(size_t i) override;
    bool LoadEntry(size_t i) override;

    std::vector<MemoryEventRecord> records_;
};
