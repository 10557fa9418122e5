// The characters standing on the stage: one entry per character of the current page,
// each on its own stage layer under the stage root (the manager's parent). When a page
// adds, changes or removes characters, Arrange lays the remaining ones out side by side
// and gives every change a keyframed move: newcomers slide in from the screen edge while
// fading in, leavers slide out while fading out, the rest glide to their new places.
// Scenario effects add moves of their own (priority 2). A move follows a uniform cubic
// B-spline through its keyframes over its whole length, runs on the frame clock, and
// waits for a running scene transition before it starts.
//
// Modes: stmove animates; scene (a transition shows the change) and history (the backlog
// replays a page) place at once. A move for a character who is not on the stage ends at
// once, so waits on moves always end.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/job/job.h"
#include "engine/registry/counter.h"
#include "engine/scenario/sc_player.h"
#include "engine/stage/sc_layer.h"


enum GEAR_STAND_MODE : int {
    GEAR_STAND_MODE_STMOVE = 0,
    GEAR_STAND_MODE_SCENE = 1,
    GEAR_STAND_MODE_HISTORY = 2,
};

struct StandEntry {
    int slot = -1;
    std::string name;
    std::string cloth;
    int face = 0;
    ref_ptr<GearScLayer> layer;
    bool marked = false;
    ScPlaneInfo plane;
};

struct StandMove {
    int priority = 1;  // 1 layout, 2 scenario
    int kind = 0;      // 0 plain, 1 entering (fades in), 2 leaving (fades out)
    GearTimeCounter timer;  // phase: the current segment, -1 before the start
    ref_ptr<IGCDBNode> keys;  // "move/num", "move/%d/pos" {x, y}, "move/%d/time" ms
};

// A "plane_info" node: "pos" {x, y}, "alpha" (its low byte), "zoom" {x, y}; an absent item
// or one of another type keeps the default {0, 0, 255, 4096, 4096}.
ScPlaneInfo GearReadPlaneInfo(IGCDBNode* node);

class GearStandMng : public GearJob {
public:
    explicit GearStandMng(IGScPlayer* player);
    ~GearStandMng() override;

    void Step() override;
    // The stands themselves are jobs of their own; the manager moves them.
    GearFrameDue FrameDue() override {
        return GearIsExactly<GearStandMng>(this) && moves_.empty() ? GearFrameDue::None() : GearFrameDue::EveryFrame();
    }
    virtual void OnMoveStart(const char* name) { (void)name; }
    virtual void OnMoveEnd(const char* name, bool skipped);

    // Drop every entry and move (their layers leave the stage); Reset also returns to stmove.
    void Reset();
    void Clear();

    // "scene", "stmove" or "history" exactly: 0; anything else: 1 and the mode stays.
    int SetMode(const char* mode);
    void ResetMode() { mode_ = GEAR_STAND_MODE_STMOVE; }
    int GetMode() const { return mode_; }
    // Scene mode when the stage becomes empty or stops being empty.
    void ChooseModeForPage(IGCDBNode* page, IGCDBNode* previous);

    void BeginCompare();
    void CompareStand(int slot, IGCDBNode* stand);
    bool EndCompare();

    void ClearMarks();
    void SetStand(IUnknown* sprite, int slot, int fadeMs, IGCDBNode* stand);
    void Mark(const char* name);
    void CollectLeaving();
    void SetHide(bool hide);
    IGScLayer* GetLayer(int slot);

    void Arrange();
    void AddMove(const char* name, const char* keys, const char* timeMs, int priority, int kind);
    void FinishMoves(int level);
    bool IsMoving() const { return !moves_.empty(); }

    int GetWaitLevel() const { return waitLevel_; }
    void SetWaitLevel(int level) { waitLevel_ = level; }
    const std::vector<StandEntry>& GetStands() const { return stands_; }
    const std::vector<std::string>& GetLeaving() const { return leaving_; }

private:
    StandEntry* Find(const std::string& name);
    void Sort();
    void DropAll();
    // Applies one frame of a move to its layer; true when the move is over.
    bool Advance(const std::string& name, StandMove& move, StandEntry& entry, bool faderBusy);

    ref_ptr<IGScPlayer> player_;
    std::vector<StandEntry> stands_;
    std::vector<std::string> entering_;
    std::vector<std::string> leaving_;
    std::map<std::string, StandMove> moves_;
    int waitLevel_ = 0;
    bool changed_ = false;
    int mode_ = GEAR_STAND_MODE_STMOVE;
};
