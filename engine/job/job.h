// The job tree: everything that lives across frames is a job. A job owns its children,
// ordered by an integer key (equal keys in the order they were added), and does its
// per-frame work in Step. Adding and removing children is queued and applied by Flush,
// which the root job calls for every job once a frame, so a walk never sees the tree
// change under it. A child that is neither resident nor referenced from outside the tree
// is dropped at its parent's next flush.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/base/object.h"
#include "engine/job/callback.h"
#include "engine/job/job_owner.h"

class GearJob;
class GearRootJob;
class GearJobOwner;
struct GearSpriteState;
struct GearUINavigation;
struct IGBg;
struct IGDrawTarget;
struct IGInput;
struct IGMouse;
struct IGMultiRects;
struct POINT;
struct RECT;

enum GEAR_JOB_FLAG : int32_t {
    GEAR_JOB_DRAW = 0x1,
    GEAR_JOB_PAINT = 0x2,
    GEAR_JOB_KEEP_TARGETS = 0x4,
    GEAR_JOB_OWN_TARGET = 0x8,
    GEAR_JOB_INPUT = 0x1000,
    GEAR_JOB_INPUT_BARRIER = 0x2000,
    GEAR_JOB_NO_FOCUS = 0x4000,
    GEAR_JOB_EFFECT_TARGET = 0x100000,
};

// Child operations of PostChildOp.
enum GEAR_JOB_CHILD_OP : int32_t {
    GEAR_JOB_OP_ADD = 1,          // queued; attached with OnAttach
    GEAR_JOB_OP_REMOVE = 2,       // queued; detached with OnDetach
    GEAR_JOB_OP_ADD_MOVED = 3,    // queued; attached without OnAttach
    GEAR_JOB_OP_REMOVE_MOVED = 4, // queued; detached without OnDetach
    GEAR_JOB_OP_INSERT_NOW = 5,   // at once, adopting the caller's reference
    GEAR_JOB_OP_ERASE_NOW = 6,    // at once, handing the reference to the caller
};

// When a job next needs a frame for what it does on its own time. Every frame unless it
// says otherwise: whatever is not known to rest may move with time. A job that only
// follows input and calls from others needs none; one in steady motion needs one at each
// picture the screen takes; one waiting for a time needs one when it comes.
struct GearFrameDue {
    bool everyFrame = true;
    bool eachPresent = false;
    uint32_t afterMs = UINT32_MAX;  // from now; UINT32_MAX for no time

    static GearFrameDue EveryFrame() { return {}; }
    static GearFrameDue EachPresent() { return {false, true, UINT32_MAX}; }
    static GearFrameDue After(uint32_t ms) { return {false, false, ms}; }
    static GearFrameDue None() { return {false, false, UINT32_MAX}; }
    // What two jobs need together.
    GearFrameDue With(const GearFrameDue& other) const {
        return {everyFrame || other.everyFrame, eachPresent || other.eachPresent,
                afterMs < other.afterMs ? afterMs : other.afterMs};
    }
};

// Whether job is of exactly that class: one made from it may move with time, and says so
// itself.
template <class T, class J>
bool GearIsExactly(J* job) {
    return typeid(*job) == typeid(T);
}

using IGJobCallback = IGCallbackProc_v1<GearJob*>;
using GearJobCallback = GearClassCallBackProc_mv1<GearJob*>;

// A count on a job for the time it is walked or stepped: a job the walk alone kept is
// dropped by its parent's next flush, as if it had not been held.
class GearJobHold {
public:
    explicit GearJobHold(GearJob* job);
    ~GearJobHold();
    GearJobHold(const GearJobHold&) = delete;
    GearJobHold& operator=(const GearJobHold&) = delete;

private:
    GearJob* job_;
    int32_t before_;
};

// An open enumeration of a job's children. It stays valid while children are added,
// re-keyed or removed: a removed child is not returned, a child is returned at most once
// per enumeration, and one re-keyed to a place not yet reached is returned there.
struct GearJobEnum;

class alignas(64) GearJob : public GearUnknownImpl<IUnknown> {
public:
    GearJob();
    ~GearJob() override;
    // Notes a job left to its parent alone, for the parent's next flush to look at.
    uint32_t Release() override;

    virtual GearRootJob* GetRoot();
    virtual GearJob* GetParent() { return parent_; }
    virtual int32_t GetKey() { return key_; }
    virtual HRESULT AddChild(GearJob* child, int32_t key);
    virtual GearJob* Detach();
    virtual bool HasParent() { return parent_ != nullptr; }
    virtual int32_t GetFlags() { return flags_; }
    virtual HRESULT SetFlags(int32_t flags) {
        flags_ = flags;
        WakeInWalk();
        return S_OK;
    }
    // A resident job stays under its parent even when nothing else refers to it.
    virtual void SetResident() { resident_ = true; }
    virtual bool IsResident() { return resident_; }
    virtual GearJobEnum* EnumBegin();
    virtual GearJob* EnumNext(GearJobEnum* handle);
    virtual HRESULT EnumEnd(GearJobEnum* handle);
    virtual GearJobEnum* EnumReverseBegin();
    virtual GearJob* EnumReverseNext(GearJobEnum* handle);
    virtual HRESULT EnumReverseEnd(GearJobEnum* handle);
    virtual void OnAttach() {}
    virtual void Step() {}
    // Asked after this frame's Step (see GearFrameDue); the root job gathers the tree's.
    virtual GearFrameDue FrameDue() { return GearFrameDue::EveryFrame(); }
    virtual void OnDetach() {}
    virtual void Reserved() {}
    virtual HRESULT PostChildOp(int32_t op, GearJob* child, int32_t key);
    virtual HRESULT Flush();
    // Flush of a job that hangs in a live tree, as the root job's walk knows its jobs do.
    HRESULT FlushInTree() { return FlushAs(true); }
    virtual HRESULT SetParent(GearJob* parent, int32_t key) {
        parent_ = parent;
        key_ = key;
        return S_OK;
    }
    virtual void SetRoot(GearJobOwner* root) { root_ = root; }
    virtual void ClearRoot() { root_ = nullptr; }
    // The flags the root job read for this job in the current frame's walk.
    int32_t FrameFlags() const { return frameFlags_; }
    void SetFrameFlags(int32_t flags) { frameFlags_ = flags; }
    // The walk that last listed this job (the root job's own count of its walks).
    uint64_t WalkMark() const { return walkMark_; }
    void SetWalkMark(uint64_t mark) { walkMark_ = mark; }
    // The job said from its Step that it rests (see RestInWalk) and nothing woke it since.
    bool RestsInWalk() const { return walkRest_; }
    // A leaf: no children, none coming or going, no flush owed.
    bool IsBareLeaf() const {
        return !flushOwed_ && (!family_ || (family_->children.empty() && family_->additions.empty() &&
                                            family_->removals.empty()));
    }
    // Where the root job's walk lists the job (valid while the root's list holds it there).
    uint32_t WalkIndex() const { return walkIndex_; }
    void SetWalkIndex(uint32_t index) { walkIndex_ = index; }
    // Changes whenever a child is linked or unlinked anywhere: while it stands still, every
    // tree is shaped as it was, and a walk listed then lists the same jobs in the same order.
    static uint64_t ShapeCount();
    // Invoke on node, then on each child's subtree in ascending key order.
    virtual HRESULT TraversePreOrder(GearJob* node, IGJobCallback* callback);
    // The same walk, going below a job only where visit answers true.
    static void WalkPreOrder(GearJob* node, const std::function<bool(GearJob*)>& visit);
    // Each child's subtree in descending key order, then Invoke on node.
    virtual HRESULT TraversePostOrder(GearJob* node, IGJobCallback* callback);

    // Drawing, driven by the root job for every drawn job of a frame; sprites give these
    // their meaning. A plain job has no state, never changes and paints nothing.
    // The absolute state from the parent's (null: none) for target; true when it changed.
    virtual bool UpdateState(const GearSpriteState* parent, IGDrawTarget* target) {
        (void)parent, (void)target;
        return false;
    }
    virtual const GearSpriteState* GetState() { return nullptr; }
    virtual const GearSpriteState* GetPrevState() { return nullptr; }
    // A number that changes whenever the record GetState gives does; 0: not kept.
    uint64_t StateSerial() const { return stateSerial_; }
    // GearSpriteBounds of GetState, remembered while StateSerial stays: the drawing pass
    // asks it of every painting job each frame, and most states stay for many frames.
    bool StateBounds(RECT* box);
    // UpdateState would keep the state and report no change: nothing was set on the job
    // since, and it would be made from the same target and the same state of the same
    // parent job (null: none), in the serial that parent has now.
    bool StateSettled(GearJob* parent, const IGDrawTarget* target) const {
        return settledOn_ && settled_.target == target && settled_.parent == parent &&
               settled_.parentSerial == (parent ? parent->stateSerial_ : 0);
    }
    virtual void BeginDraw() {}
    // Paints the part of the job inside rect into the target's picture.
    virtual void Draw(IGBg* target, const GearSpriteState* state, const RECT* rect) {
        (void)target, (void)state, (void)rect;
    }
    virtual void EndDraw() {}
    // Drawn with state into target, the job sets every pixel of rect from its own picture
    // alone, whatever lay there: what was painted below it there is painted over unseen.
    virtual bool CoversWhole(IGBg* target, const GearSpriteState* state, const RECT& rect) {
        (void)target, (void)state, (void)rect;
        return false;
    }
    // The job paints nothing outside the area its state covers (GearSpriteBounds), and its
    // BeginDraw and EndDraw do nothing: the root job draws it only where that area is dirty.
    bool PaintsInsideState() const { return paintsInsideState_; }
    // Jobs with a target of their own (GEAR_JOB_OWN_TARGET with GEAR_JOB_EFFECT_TARGET):
    // the target they draw over, their own one, where the changes of the enclosing target
    // go (null: it keeps its content), and the end of their target's frame.
    virtual void SetOutputTarget(IGDrawTarget* target) { (void)target; }
    virtual IGDrawTarget* GetTarget() { return nullptr; }
    virtual int CollectDirty(IGMultiRects* enclosing) {
        (void)enclosing;
        return 0;
    }
    virtual int FinishTarget() { return 0; }

    // Input, dispatched by the root job once a frame, after the states are updated, to the
    // jobs flagged GEAR_JOB_INPUT; UI sprites give these their meaning. A plain job is
    // never hit and cannot be reached by keys.
    virtual bool HitTest(const POINT* point) {
        (void)point;
        return false;
    }
    // Null: not navigable (no keys, not a candidate of the directional searches).
    virtual const GearUINavigation* GetNavigation() { return nullptr; }
    virtual void OnFocus() {}
    virtual void OnBlur() {}
    // flags: the absolute GEAR_UI_FLAG, blocked added outside the modal root. input is
    // given to navigable jobs only. True when the input was used.
    virtual bool OnInput(int32_t flags, IGMouse* mouse, IGInput* input) {
        (void)flags, (void)mouse, (void)input;
        return false;
    }

    // Pending work, for tests and diagnostics.
    size_t PendingAdditions() const {
        const_cast<GearJob*>(this)->PayFlush();
        return family_ ? family_->additions.size() : 0;
    }
    size_t PendingRemovals() const {
        const_cast<GearJob*>(this)->PayFlush();
        return family_ ? family_->removals.size() : 0;
    }
    size_t ChildCount() const {
        const_cast<GearJob*>(this)->PayFlush();
        return family_ ? family_->children.size() : 0;
    }

protected:
    // Said from Step by a leaf that needs no frame (FrameDue None) and whose Step, until it
    // calls WakeInWalk, would change nothing: the root job's walk then passes it by without
    // stepping it, and without reading it at all when it has no flags (a still page's jobs
    // cost a frame after a rest each line of memory they are read from); one with flags is
    // still listed with them. Whatever would give its Step something to do must wake it;
    // flags, children and child operations posted to it do so themselves.
    void RestInWalk() { walkRest_ = true; }
    void WakeInWalk() {
        if (!walkRest_) return;
        walkRest_ = false;
        if (root_) root_->WakeJob(this);
    }

    // Hook for drawn jobs: a drawn, painting job leaving the tree drops its drawn state.
    virtual void ResetState(bool forGood) { (void)forGood; }
    void SetStateSerial(uint64_t serial) { stateSerial_ = serial; }
    // What UpdateState found its state made from, when another call with the same would
    // change nothing; Unsettle when something is set that it would take in.
    void Settle(GearJob* parent, uint64_t parentSerial, const IGDrawTarget* target) {
        settledOn_ = true;
        settled_ = {parent, parentSerial, target};
    }
    void Unsettle() { settledOn_ = false; }
    void SetPaintsInsideState() { paintsInsideState_ = true; }

private:
    friend struct GearJobEnum;
    using Children = std::multimap<int32_t, GearJob*>;

    struct PendingOp {
        int32_t op;
        int32_t key;
        GearJob* job;  // counted
        bool owed = false;  // added outside the tree: stands for a child linked at once
    };

    void EraseChild(Children::iterator it);
    bool EraseFirstEntryOf(GearJob* child);
    // Drops pending additions of child; answers how many, handing one reference to *kept if asked.
    int CancelAdditions(GearJob* child, GearJob** kept);
    void ApplyRemoval(GearJob* child, int32_t op);
    void AttachSubtree(GearJob* child, bool withOnAttach);
    // A child that nothing but this job holds, the one a flush lets go of.
    bool AnyChildUnheld();
    HRESULT FlushAs(bool inTree);
    // The removals and additions posted to the job, in the flush that runs (a job with kin).
    void ApplyPosted();
    // Runs the flush that adding children outside the tree left owed.
    void PayFlush();
    void LinkOwedAdditions();
    static void PayFlushBelow(GearJob* job);
    // Enumerations of the children, forward or reverse: opened after the owed flush; a
    // handle that is not one of this job's in that direction is reported and refused.
    GearJobEnum* OpenEnum(bool reverse);
    bool IsOwnEnum(const GearJobEnum* e, bool reverse) const;
    // EnumNext on a handle known to be one of this job's forward enumerations.
    GearJob* NextChild(GearJobEnum* e);
    HRESULT CloseEnum(GearJobEnum* e, bool reverse);

    // Most jobs are leaves that never queue a child operation (every glyph of a text is
    // one): they carry none of this, it is made the first time a child comes.
    struct Family {
        Children children;
        std::list<PendingOp> additions;
        std::map<GearJob*, PendingOp> removals;
        std::list<PendingOp>* applying = nullptr;  // the additions a running flush is applying
    };
    Family& Kin();

    // What every frame reads of every job lies in the object's first cache line (the object
    // starts on one): the walk's flags, marks and flush state. The second holds what it reads
    // of a drawn job (whether its state settled, its bounds) and of a parent (whether a child
    // was let go of). A frame after a rest finds none of it in the caches, and a job spread
    // over three lines cost it three fetches.
    int32_t flags_ = 0;
    int32_t frameFlags_ = 0;  // the flags the root job read in this frame's walk
    bool resident_ = false;
    bool paintsInsideState_ = false;
    bool flushing_ = false;
    bool flushOwed_ = false;
    bool settledOn_ = false;  // settled_ holds
    bool walkRest_ = false;   // see RestInWalk
    bool posted_ = false;     // child operations wait in family_ for the flush
    int32_t key_ = 0;
    uint64_t walkMark_ = 0;
    std::unique_ptr<Family> family_;
    GearJob* parent_ = nullptr;
    uint64_t stateSerial_ = 0;
    struct Settled {
        GearJob* parent = nullptr;
        uint64_t parentSerial = 0;
        const IGDrawTarget* target = nullptr;
    } settled_;
    struct Bounds {
        uint64_t serial = 0;  // the state serial they were taken at; 0: none
        bool shown = false;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    } bounds_;
    uint64_t unheldLook_ = 0;  // the counts AnyChildUnheld last looked at
    GearJobOwner* root_ = nullptr;
    uint32_t walkIndex_ = UINT32_MAX;
    uint64_t enumMark_ = 0;  // the last enumeration that returned this job
    GearJobEnum* openEnums_ = nullptr;  // the open enumerations, linked through their handles
};
