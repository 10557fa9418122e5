// The entries of the gallery's pages: a button per group of up to ten pictures (CGs) of
// one tens, or per event. A button is set up when its page is built; its small picture
// is made later, one at a time, when the page's lazy loading reaches it: the first seen
// picture (or the one the event names) decoded, shrunk to the frame's "%thumb" size and
// covered with the picture's cover. Entries with nothing seen never take input.
#pragma once
#include <cstdint>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/image/i_bg.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/widget/ui_button.h"

// One group of a CG page: numbers in ascending order, 0 after the last; bit i of seen
// stands for numbers[i].
struct MemoryCgGroup {
    int numbers[10] = {};
    uint32_t seen = 0;
};

struct MemoryEventRecord {
    int number = 0;
    bool seen = false;
};

inline constexpr char kMemoryThumbFrame[] = "pic/parts/memory/thumb.pgx";
inline constexpr char kMemoryThumbFrameFull[] = "pic/parts/memory/thumb_full.pgx";

// The picture a CG row names, decoded for a thumbnail: the stream "pic/<file>" read as
// JPEG (a JGX as its plain preview), then "pic/<file>.jpg" the same way, then the image
// manager's "pic/<file>". Null when none gives a picture.
ref_ptr<IGBg> LoadMemoryCgPicture(const std::string& file);
// The thumbnail of the CG row node, w x h: the picture reduced, then its cover (the row's
// "conceal", scaled over the whole) drawn on it. Null without a picture.
ref_ptr<IGBg> MakeMemoryThumbnail(IGCDBNode* cgRow, int w, int h);

// The frame sprite (key 0) and the small picture (key 1) that both entries show.
class MemoryThumbButton : public GearUIButton {
public:
    MemoryThumbButton();
    // Frame pattern: 2 with the focus, +1 when on.
    void Step() override;
    bool IsLoaded() const { return loaded_; }
    GearSpriteBg* Picture() { return picture_.Get(); }
    GearSpriteBg* Frame() { return frame_.Get(); }

protected:
    void SetupFrame(const char* framePicture);
    // Shows the row's thumbnail; true when one was made.
    bool ShowThumbnailOf(IGCDBNode* cgRow);

    ref_ptr<GearSpriteBg> picture_;
    ref_ptr<GearSpriteBg> frame_;
    bool loaded_ = false;
};

class MemoryCgThumb final : public MemoryThumbButton {
public:
    void Setup(MemoryCgGroup* group);
    // True when a picture was made.
    bool LoadThumbnail();

    MemoryCgGroup* Group() { return group_; }
    bool AnySeen() const { return anySeen_; }
    int FirstSeen() const { return firstSeen_; }

private:
    int firstSeen_ = 0;
    MemoryCgGroup* group_ = nullptr;
    bool anySeen_ = false;
};

class MemoryEventItem final : public MemoryThumbButton {
public:
    void Setup(MemoryEventRecord* record);
    void LoadThumbnail();

    MemoryEventRecord* Record() { return record_; }
    bool IsSeen() const { return seen_; }

private:
    MemoryEventRecord* record_ = nullptr;
    bool seen_ = false;
};
