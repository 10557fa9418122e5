// The backlog: copies of the pages read, newest first, at most a limit of them (0: no
// limit); a page whose text goes on in the next page is merged with it into one entry.
// The player holds one; main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"

class ScHistory {
public:
    // Keeps the pages, which the next Add trims.
    void SetLimit(int32_t pages) { limit_ = pages; }
    void Clear();
    // A copy of the page; merged into the newest entry when that one's text went on. E_FAIL without a page.
    HRESULT Add(IGCDBNode* page, bool textComplete);
    int32_t Count() const { return static_cast<int32_t>(pages_.size()); }
    // Null outside 0 to Count() - 1.
    IGCDBNode* Page(int32_t index) const;
    // The newest count entries (all of them for 0), newest first: the entries themselves,
    // not copies; an entry never changes once added (a merge replaces it).
    std::vector<ref_ptr<IGCDBNode>> Newest(int32_t count) const;
    // The tree the backlog screen runs on: "info/max", "info/num" and a copy of each
    // entry as "history/<n>".
    ref_ptr<IGCDBNode> ScreenTree() const;

private:
    std::deque<ref_ptr<IGCDBNode>> pages_;  // newest first
    int32_t limit_ = 0;
    bool textContinues_ = false;
};
