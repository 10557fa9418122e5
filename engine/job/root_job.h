// The root of a job tree and the driver of its frames. One RunFrame walks the whole tree
// once, pre-order: every job is listed (drawn jobs, input jobs), flushed and so stepped;
// children added during a job's Step are walked in the same frame. While no child is
// linked or unlinked anywhere, the walk follows the order the last one found, and passes
// by the jobs that rest there (GearJob::RestInWalk) until they are woken. The display makes the
// main root job and runs its frames.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/image/i_draw_target.h"
#include "engine/image/multi_rects.h"
#include "engine/job/job.h"
#include "engine/job/job_owner.h"

inline constexpr GUID CLSID_GearRootJob = MakeGUID("{50D011F9-ED9C-406C-B831-B0D84DA3014A}");

struct IGMouse;
struct IGInput;

inline constexpr GUID IID_GearRootJob = MakeGUID("{E7A459E6-96B2-4732-9ED9-CC45D2D9499A}");

struct GearJobListEntry {
    GearJob* job;
    int32_t flags;
};

// One draw target of a frame: the drawn jobs from first to last (positions in the draw
// list, -1 for none) go into it. The main target's entry has no owner.
struct GearDrawTargetEntry {
    GearJob* owner = nullptr;
    int32_t first = -1;
    int32_t last = -1;
    bool keep = false;  // not redrawn this frame
    ref_ptr<IGDrawTarget> target;
};

class GearRootJob : public GearJob, public GearJobOwner {
public:
    GearRootJob();
    ~GearRootJob() override;

    GearRootJob* GetRoot() override { return this; }
    GearRootJob* OwnerRoot() override { return this; }
    HRESULT SetParent(GearJob*, int32_t) override { return E_FAIL; }

    // Switches drawing and input dispatch of RunFrame; jobs are stepped either way.
    virtual HRESULT SetDrawEnabled(bool enabled) {
        drawEnabled_ = enabled;
        return S_OK;
    }
    virtual bool IsDrawEnabled() { return drawEnabled_; }
    virtual HRESULT RunFrame();
    // What the jobs of the last RunFrame need of the next frames (the root itself needs
    // none): every job's FrameDue, asked after its Step.
    const GearFrameDue& TreeFrameDue() const { return treeDue_; }
    GearFrameDue FrameDue() override { return GearFrameDue::None(); }
    // A new main target of that size, wholly dirty, and fresh dirty sets over it.
    virtual HRESULT CreateDrawTarget(const SIZE& size);
    // The main target's size, or null without one.
    virtual const SIZE* GetDrawTargetSize();
    // A target that differs from the current one is wholly dirty; null leaves none.
    virtual HRESULT SetDrawTarget(IGDrawTarget* target, bool clearBeforeDraw);
    virtual IGDrawTarget* GetDrawTarget() { return target_.Get(); }
    // References to both are replaced (null drops one).
    virtual HRESULT SetMouseInput(IGMouse* mouse, IGInput* input);
    // Each out gets a reference added, only when set.
    virtual HRESULT GetMouseInput(IGMouse** mouse, IGInput** input);
    // Detaches every child: applies what is pending, detaches, and lets the children go
    // (with OnDetach through their subtrees) without drawing.
    virtual HRESULT DetachAll();
    // Where the picture lies in the window (screen) and which part of it shows (view);
    // handed on to the mouse for its mapping.
    virtual HRESULT SetViewRects(const RECT* screen, const RECT* view);
    virtual HRESULT GetViewRects(RECT* screen, RECT* view);
    // The focus: one job of this tree, confined to the modal root's subtree while one is
    // set, pinned while a lock is held. Refused (E_FAIL): a job of another tree, or one
    // whose state is hidden or has input flags; outside the modal root. Under a lock
    // nothing changes and the answer is 0.
    virtual GearJob* GetFocus() { return focus_; }
    virtual HRESULT SetFocus(GearJob* job);
    // A focus outside the new modal root is dropped; null lifts the confinement only.
    virtual HRESULT SetModalRoot(GearJob* job);
    virtual GearJob* GetModalRoot() { return modalRoot_; }
    // Null releases the lock. A job: focuses it and holds the lock; E_FAIL when another
    // job holds it or the job cannot take the focus.
    virtual HRESULT SetFocusLock(GearJob* job);
    virtual GearJob* GetFocusLock() { return focusLock_; }

    // The target of the last entry of this frame's draw-target stack (where the finished
    // picture is); the main target while the stack is empty.
    virtual IGDrawTarget* GetCurrentDrawTarget();
    // What the display must show this frame (null without a main target).
    virtual GearMultiRects* GetDirtyRects() { return presented_.Get(); }

    // This frame's lists, in walk order.
    const std::vector<GearJobListEntry>& DrawList() const { return drawList_; }
    const std::vector<GearJobListEntry>& InputList() const { return inputList_; }
    const std::vector<GearDrawTargetEntry>& DrawTargetStack() const { return targetStack_; }

    // A job leaving the tree for good takes the focus, lock and modal root with it.
    void ForgetJob(GearJob* job) override;
    void WakeJob(GearJob* job) override;
    // Off: the walk reads every job every frame, resting or not (for tests that compare).
    static void SetRestsHonoured(bool honoured);
    // Off: each painting job is drawn in every changed rectangle it meets, also where a job
    // drawn later covers it whole, and the rectangle is cleared first (for tests).
    static void SetCoversHonoured(bool honoured);

    // The directional search from the focus over this frame's input list: d is 2 down,
    // 4 left, 6 right, 8 up. Null when nothing qualifies.
    GearJob* FindInDirection(int d);
    // The navigable job nearest to the view's top-left, for a first focus.
    GearJob* FindNearest();
    // Input of this frame: pointer, keys, then every input job's OnInput, top-most first.
    void DispatchInput();
    // The frame's own drawing below does not hide the job's.
    using GearJob::Draw;

private:
    // Lists every job of the tree, pre-order, each once a frame (mark: this walk's number).
    void Walk();
    void RewalkReshaped(uint64_t mark);
    // How a job rests in the walk: not at all, passed by, or listed with its flags unstepped.
    enum class Rest : uint8_t { kNone = 0, kPassed = 1, kListed = 3 };
    // Steps and lists the job (mark: this walk's number); how it may rest from now on.
    Rest Collect(GearJob* job, uint64_t mark);
    // Enters the job at the end of the walk's list, resting or not.
    void Remember(GearJob* job, Rest rest);
    // Enters the job with those flags in this frame's lists.
    void List(GearJob* job, int32_t flags);
    void UpdateDirtyAreas();
    void Draw();
    void MakeDirtySets();
    // covers_ for rects_: the last of painters_ that covers each whole, or -1.
    void FindCovers(IGBg* picture);
    bool InsideModalRoot(GearJob* job) const;

    // The tree as the last walk that saw it whole found it, while ShapeCount stays walkShape_;
    // a job that rests is passed by.
    // A listed job and how it rests, in one word: a job starts on a cache line, so the
    // lowest bits of its address are free, and the list every frame reads stays as short.
    class WalkEntry {
    public:
        WalkEntry(GearJob* job, Rest rest) : bits_(reinterpret_cast<uintptr_t>(job) | uintptr_t(rest)) {}
        GearJob* job() const { return reinterpret_cast<GearJob*>(bits_ & ~kRestBits); }
        bool rests() const { return (bits_ & 1u) != 0; }
        bool listed() const { return (bits_ & 2u) != 0; }
        void SetRest(Rest rest) { bits_ = (bits_ & ~kRestBits) | uintptr_t(rest); }

    private:
        static constexpr uintptr_t kRestBits = 3;
        uintptr_t bits_;
    };
    static_assert(alignof(GearJob) > 3);
    std::vector<WalkEntry> walk_;
    // While the walk goes down its list: the entry it reads and its number; else SIZE_MAX.
    size_t walkAt_ = SIZE_MAX;
    uint64_t walkMark_ = 0;
    uint64_t walkShape_ = ~uint64_t(0);
    std::vector<GearJobListEntry> drawList_;
    std::vector<GearJobListEntry> inputList_;
    std::vector<GearDrawTargetEntry> targetStack_;
    std::vector<GearDrawTargetEntry> previousTargetStack_;  // keeps last frame's targets alive
    std::vector<RECT> rects_;  // the dirty rectangles of the target being drawn
    std::vector<int32_t> covers_;    // for each of rects_, a draw entry or -1
    std::vector<int32_t> painters_;  // the draw entries that paint there
    bool drawEnabled_ = true;
    GearFrameDue treeDue_;
    IGMouse* mouse_ = nullptr;  // counted
    IGInput* input_ = nullptr;  // counted
    GearJob* focus_ = nullptr;
    GearJob* modalRoot_ = nullptr;
    GearJob* focusLock_ = nullptr;
    bool clearBeforeDraw_ = true;
    ref_ptr<IGDrawTarget> target_;
    ref_ptr<GearMultiRects> presented_;
    ref_ptr<GearMultiRects> drawn_;
    ref_ptr<GearMultiRects> lastDrawn_;
    RECT screenRect_{};
    RECT viewRect_{};
};
