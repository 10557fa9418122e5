// Parts sprites: a sprite that carries a set of part names ("off", "on", "focus",
// "disable", ...) telling its drawing which state to show. The base draws nothing;
// derived sprites look at the set in their Step. GearSpritePattern shows one cell of a
// pattern picture for the state; GearSpritePatternEx can also stretch the cell to its
// own size by nine-slice composition.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/image/i_bg.h"
#include "engine/sprite/sprite.h"
#include "engine/sprite/sprite_bg.h"

class GearSpriteParts : public GearSprite {
public:
    GearSpriteParts();

    // Lists are names separated by "|" (Shift-JIS aware; empty names are skipped).
    virtual HRESULT SetParts(const char* list);
    virtual HRESULT AddParts(const char* list);
    virtual HRESULT RemoveParts(const char* list);
    // The index-th name in byte order; null outside the set.
    virtual const char* GetPart(int index);
    virtual bool HasPart(const char* name);
    virtual int GetPatternCount() { return int(patternNames_.size()); }
    virtual bool IsAnimating() { return false; }

protected:
    // The cell the parts call for (GEAR_PATTERN_CELL), -1 for none; worked out again only
    // after the parts change.
    int PatternState();

    std::vector<std::string> patternNames_;  // for derived classes; SetParts empties it
    std::set<std::string> parts_;

private:
    uint64_t partsSerial_ = 1;  // changes with the set
    uint64_t stateSerial_ = 0;  // the set's serial when the state was worked out
    int state_ = -1;
    // The list the set was last made from, while nothing else changed it: a button sets
    // its parts every frame, mostly to what they are.
    std::string setFrom_;
    bool setFromValid_ = false;
};

// The six cells, in this order; -1 is filled from a related state.
enum GEAR_PATTERN_CELL : int {
    GEAR_PATTERN_OFF = 0,
    GEAR_PATTERN_ON = 1,
    GEAR_PATTERN_OFF_FOCUS = 2,
    GEAR_PATTERN_ON_FOCUS = 3,
    GEAR_PATTERN_OFF_DISABLE = 4,
    GEAR_PATTERN_ON_DISABLE = 5,
};

class GearSpritePattern : public GearSpriteParts {
public:
    // The cell picture is the image's "%parts" layer rectangle number partsIndex (the first
    // strip cell without one), moved along the image's pattern strip.
    GearSpritePattern(IGBg* image, int partsIndex, const int cells[6]);

    void Step() override;

protected:
    int cells_[6];
    ref_ptr<IGBg> image_;
    ref_ptr<GearSpriteBg> child_;
    std::vector<RECT> cellRects_;
};

class GearSpritePatternEx : public GearSpriteParts {
public:
    // fixedSize: cells are shown as they are; otherwise each is stretched to the sprite's
    // size through the image's "%zoom" layer.
    GearSpritePatternEx(IGBg* image, int partsIndex, const int cells[6], bool fixedSize);

    void Step() override;
    // It shows its parent's state.
    GearFrameDue FrameDue() override {
        return GearIsExactly<GearSpritePatternEx>(this) ? GearFrameDue::None() : GearFrameDue::EveryFrame();
    }

protected:
    bool fixedSize_;
    int cells_[6];
    ref_ptr<IGBg> image_;
    ref_ptr<IGBg> stretched_;
    ref_ptr<GearSpriteBg> child_;
    std::vector<RECT> cellRects_;
    bool stretchEdges_ = true;
    bool stretchCentre_ = true;
    int margins_[4] = {0, 0, 0, 0};  // left, top, right, bottom
    int currentCell_ = -1;
};

