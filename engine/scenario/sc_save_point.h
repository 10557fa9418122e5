// The save point: what the last text line began with, so that a save resumes at the
// start of the page being shown whatever commands ran after it.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/image/i_bg.h"
#include "engine/stream/mem_stream.h"

struct ScSavePoint {
    static constexpr int32_t kDefaultHistoryCopies = 10;
    static constexpr int32_t kDefaultThumbnailQuality = 50;

    ref_ptr<IGBg> thumbnail;                 // the screen at the page, or none
    ref_ptr<IGCDBNode> page;                 // empty before the first page of a game
    ref_ptr<IGCDBNode> sequence;             // "%d" frames, bottom first: "lineno", "label"
    std::vector<ref_ptr<IGCDBNode>> history; // the newest backlog pages, newest first
    ref_ptr<GearMemStream> local;            // the local tree in "CDBD" form
    int32_t historyCopies = kDefaultHistoryCopies;  // 0: all
    bool thumbnailDue = false;
    int32_t thumbnailQuality = kDefaultThumbnailQuality;

    // Empty, keeping the history copy count.
    void Reset() {
        thumbnail.Release();
        page.Release();
        sequence.Release();
        history.clear();
        local.Release();
        thumbnailDue = false;
        thumbnailQuality = kDefaultThumbnailQuality;
    }
};
