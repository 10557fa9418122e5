// The pages of the save/load screen: AVGSaveList, a sprite of ten slot buttons in a
// grid, each an AVGSaveDataItem standing for one save file (empty or used look, slot
// number, a small thumbnail, the file's date and the chapter title saved with it), and
// PatternButtonEx, the button of the whole screen. A page reads its files the first
// time it is shown; AVGSaveDataInfo is what a slot hands the preview panel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/image/i_bg.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/text/text_sprite.h"
#include "engine/widget/number_sprite.h"
#include "engine/widget/ui_button.h"

struct IGScPlayer;

// A GearBasicButton over one cell of a pattern picture, with a name of its own.
class PatternButtonEx : public GearBasicButton {
public:
    // states: off, on, off with focus, on with focus, disabled off, disabled on (-1: the
    // parts sprite's default); partsIndex picks the picture's "%parts" cell; manual
    // decides at the release.
    PatternButtonEx(IGBg* picture, int partsIndex, const int states[6], int patternFlag, int type, bool manual);

    const char* GetName(int level) override;
    HRESULT SetName(const char* name) override;

private:
    std::string name_;
};

// One slot's file as the list found it. Copies share the thumbnail and the tree.
struct AVGSaveDataInfo {
    virtual ~AVGSaveDataInfo() = default;

    bool loaded = false;
    ref_ptr<IGCDBNode> info;
    ref_ptr<IGBg> thumbnail;
    std::string path;
    uint32_t writeTimeLow = 0;  // last write, 100 ns steps since 1601 (UTC)
    uint32_t writeTimeHigh = 0;
    int slotNumber = 0;  // 1-50 numbered, 51-60 quick saves, 0 automatic saves
    bool exists = false;
};

// The text styles of a slot's texts by the title's length: "large", "middle", "small".
enum class AvgSlotTitleSize { Large, Middle, Small };
// The size for a title of that many bytes, and how far below the rectangle's top it sits.
AvgSlotTitleSize SlotTitleSize(size_t bytes, int* lower);
// "%-2d月%02d日%02d時%02d分" (month left-aligned in two places) of a last-write time in local time (Shift-JIS); "" when
// the time cannot be converted.
std::string SlotDateText(uint32_t writeTimeLow, uint32_t writeTimeHigh);
// The thumbnail a slot shows: the saved picture, covered by the data table's conceal
// picture of the CG on screen (cg above 0), reduced to width x height. Null for a
// picture without pixels.
ref_ptr<IGBg> MakeSlotThumbnail(IGBg* saved, int cg, int width, int height, IGScPlayer* player);

class AVGSaveDataItem : public PatternButtonEx {
public:
    // partsIndex: 1 in save mode, 0 in load mode.
    AVGSaveDataItem(int partsIndex, int slotNumber);
    ~AVGSaveDataItem() override;

    // Examines the file at the info's path and builds the children again.
    void Load();
    void SetVisible(bool visible) override;
    bool OnInput(int32_t flags, IGMouse* mouse, IGInput* input) override;

    AVGSaveDataInfo& Info() { return info_; }
    // The children of the last Load (null where there is none).
    NumberSprite* Number() { return number_.Get(); }
    GearSpriteBg* Thumbnail() { return thumb_.Get(); }
    GearTextSprite* DateText() { return date_.Get(); }
    GearTextSprite* TitleText() { return title_.Get(); }
    // Whether the used-slot picture is shown.
    bool ShowsUsedLook() const { return usedLook_; }

private:
    void DropChildren();

    int partsIndex_;
    AVGSaveDataInfo info_;
    ref_ptr<NumberSprite> number_;
    ref_ptr<GearSpriteBg> thumb_;
    ref_ptr<GearTextSprite> date_;
    ref_ptr<GearTextSprite> title_;
    bool usedLook_ = false;
};

class AVGSaveList : public GearSprite {
public:
    // saveMode: 1 saving, 0 loading.
    AVGSaveList(int page, int saveMode);
    ~AVGSaveList() override;

    // Ten paths, one per slot (numbered 10 x page + 1 to 10); any other count does nothing.
    void SetPaths(const std::vector<std::string>& paths, int columns, int rows, int cellWidth, int cellHeight);
    // The ten newest saves whose header title is "SaveData" + title, newest first;
    // the rest of the ten slots stay empty.
    void SetAutosaves(const char* title, int columns, int rows, int cellWidth, int cellHeight);
    // The info of the first slot that is on this frame, or null.
    AVGSaveDataInfo* GetDecided();
    // Loads the slot of that number again; its info, or null when no slot has it.
    AVGSaveDataInfo* Reload(int slotNumber);

    void SetVisible(bool visible) override;
    void Step() override;

    int Page() const { return page_; }
    AVGSaveDataItem* Item(size_t i) { return i < items_.size() ? items_[i].Get() : nullptr; }

private:
    AVGSaveDataItem* Place(size_t i, int slotNumber, int columns, int cellWidth, int cellHeight);

    std::vector<ref_ptr<AVGSaveDataItem>> items_;
    int page_;
    int saveMode_;
    bool guard_ = false;
};
