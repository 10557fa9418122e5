#include "engine/job/root_job.h"

#include <algorithm>

#include "engine/image/draw_target.h"
#include "engine/job/input_devices.h"
#include "engine/registry/i_interface_mng.h"

GearRootJob::GearRootJob() {
    // The root owns its own tree: children hung on it learn their root from it.
    SetRoot(this);
    // A frame must not allocate for its lists.
    drawList_.reserve(100000);
    targetStack_.reserve(100);
    previousTargetStack_.reserve(100);
    rects_.reserve(1000);
    covers_.reserve(1000);
    painters_.reserve(1000);
}

GearRootJob::~GearRootJob() {
    DetachAll();
    SetMouseInput(nullptr, nullptr);
}

namespace {
bool g_restsHonoured = true;
bool g_coversHonoured = true;
}

void GearRootJob::SetRestsHonoured(bool honoured) { g_restsHonoured = honoured; }
void GearRootJob::SetCoversHonoured(bool honoured) { g_coversHonoured = honoured; }

GearRootJob::Rest GearRootJob::Collect(GearJob* job, uint64_t mark) {
    job->SetWalkMark(mark);
    List(job, job->GetFlags());
    job->FlushInTree();
    const GearFrameDue due = job->FrameDue();
    treeDue_ = treeDue_.With(due);
    // Asking no frame, with a step that changes nothing and no flush to run: passing it by
    // (listed with its flags, when it has any) leaves the lists and the tree's needs as they
    // would be.
    if (!job->RestsInWalk() || !g_restsHonoured || job == this || due.everyFrame || due.eachPresent ||
        due.afterMs != UINT32_MAX || !job->IsBareLeaf())
        return Rest::kNone;
    return job->FrameFlags() == 0 && job->GetFlags() == 0 ? Rest::kPassed : Rest::kListed;
}

void GearRootJob::Remember(GearJob* job, Rest rest) {
    job->SetWalkIndex(static_cast<uint32_t>(walk_.size()));
    walk_.emplace_back(job, rest);
}

void GearRootJob::WakeJob(GearJob* job) {
    const size_t at = job->WalkIndex();
    if (at >= walk_.size() || walk_[at].job() != job) return;
    walk_[at].SetRest(Rest::kNone);
    // Passed by earlier in this frame: a walk of every job would have stepped it there, to
    // no effect, and comes to it again next frame.
    if (walkAt_ != SIZE_MAX && at < walkAt_) job->SetWalkMark(walkMark_);
}

void GearRootJob::List(GearJob* job, int32_t flags) {
    job->SetFrameFlags(flags);
    if (flags & GEAR_JOB_DRAW) {
        const int32_t at = static_cast<int32_t>(drawList_.size());
        drawList_.push_back({job, flags});
        bool mainPushedNow = false;
        if (targetStack_.empty()) {
            targetStack_.push_back({nullptr, at, at, false, target_});
            mainPushedNow = true;
        }
        const int32_t ownTarget = GEAR_JOB_EFFECT_TARGET | GEAR_JOB_OWN_TARGET;
        if ((flags & ownTarget) == ownTarget) {
            if (mainPushedNow) targetStack_.back().first = targetStack_.back().last = -1;
            job->SetOutputTarget(targetStack_.back().target.Get());
            if (flags & GEAR_JOB_KEEP_TARGETS)
                for (GearDrawTargetEntry& e : targetStack_) e.keep = true;
            targetStack_.push_back({job, at, -1, false, ref_ptr<IGDrawTarget>(job->GetTarget())});
        }
        targetStack_.back().last = at;
    }
    if (flags & GEAR_JOB_INPUT) inputList_.push_back({job, flags});
}

void GearRootJob::Walk() {
    // Counted over every root: a job that moves to another tree meets no mark of its own there.
    static uint64_t walks = 0;
    const uint64_t mark = ++walks;
    walkMark_ = mark;
    if (walkShape_ != ShapeCount() || walk_.empty()) {
        // Listed as the walk goes; the list holds for the next frame if nothing changed the
        // tree's shape meanwhile.
        walk_.clear();
        const uint64_t shape = ShapeCount();
        WalkPreOrder(this, [this, mark](GearJob* job) {
            const size_t at = walk_.size();
            Remember(job, Rest::kNone);
            const Rest rest = Collect(job, mark);
            if (at < walk_.size() && walk_[at].job() == job) walk_[at].SetRest(rest);
            return true;
        });
        walkShape_ = shape == ShapeCount() ? shape : ~uint64_t(0);
        return;
    }
    // The tree as the last walk listed it: the same jobs in the same order, without
    // opening an enumeration per job, nor reading those that rest.
    struct Done {
        size_t& at;
        ~Done() { at = SIZE_MAX; }
    } done{walkAt_};
    for (size_t i = 0; i < walk_.size(); ++i) {
        if (walk_[i].rests()) {
            if (walk_[i].listed()) {
                // Nothing it does runs, so nothing can change the tree here.
                GearJob* job = walk_[i].job();
                job->SetWalkMark(mark);
                List(job, job->GetFlags());
            }
            continue;
        }
        // Set again for each job: a frame run from within a step has walks of its own.
        walkAt_ = i;
        walkMark_ = mark;
        GearJob* job = walk_[i].job();
        Rest rest;
        if (job == this) {
            // Not held: the root may be walked while nothing counts it, as while it goes.
            rest = Collect(job, mark);
        } else {
            GearJobHold hold(job);
            rest = Collect(job, mark);
        }
        if (walkShape_ != ShapeCount()) {
            walkAt_ = SIZE_MAX;
            RewalkReshaped(mark);
            return;
        }
        walk_[i].SetRest(rest);
    }
}

void GearRootJob::RewalkReshaped(uint64_t mark) {
    // A step changed the tree's shape: every job not yet stepped in this frame is stepped
    // as the tree stands now, then the frame's lists are made again in the tree's order.
    // A job that rests and was passed by is stepped here, to no effect.
    WalkPreOrder(this, [this, mark](GearJob* job) {
        if (job->WalkMark() != mark) Collect(job, mark);
        return true;
    });
    drawList_.clear();
    inputList_.clear();
    targetStack_.clear();
    walk_.clear();
    // Whether each may rest is asked again by next frame's walk.
    WalkPreOrder(this, [this](GearJob* job) {
        Remember(job, Rest::kNone);
        List(job, job->FrameFlags());
        return true;
    });
    walkShape_ = ShapeCount();
}

HRESULT GearRootJob::RunFrame() {
    drawList_.clear();
    inputList_.clear();
    // Last frame's targets stay referenced one frame more: states still point at them.
    previousTargetStack_.swap(targetStack_);
    targetStack_.clear();

    treeDue_ = GearFrameDue::None();
    Walk();
    const bool enabled = drawEnabled_ && target_.Get();
    const bool drawing = enabled && target_->GetType() == 1;
    if (drawing) UpdateDirtyAreas();
    // After the states are updated: hits and searches read this frame's states.
    if (enabled) DispatchInput();
    if (drawing) Draw();
    return S_OK;
}

namespace {

void AddBounds(const GearSpriteState* state) {
    if (state && state->target)
        if (GearMultiRects* set = state->target->GetRects()) set->AddSpriteBounds(state);
}

GearMultiRects* RectsOf(GearDrawTargetEntry& e) { return e.target.Get() ? e.target->GetRects() : nullptr; }

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Joins each rectangle to one above that spans the same columns and ends where it begins:
// a small change across a row of the dirty grid (the waiting mark) is then painted once per
// sprite, not once per row. The pixels covered stay the same, and a sprite paints each pixel
// alike whatever rectangle it is clipped to. The set lists its rows top to bottom; a long list
// (a large change) is left as it is, its painting outweighs the calls.
void JoinRows(std::vector<RECT>& rects) {
    if (rects.size() < 2 || rects.size() > 64) return;
    size_t kept = 0;
    for (const RECT& r : rects) {
        bool joined = false;
        for (size_t j = 0; j < kept && !joined; ++j) {
            RECT& above = rects[j];
            if (above.bottom == r.top && above.left == r.left && above.right == r.right) {
                above.bottom = r.bottom;
                joined = true;
            }
        }
        if (!joined) rects[kept++] = r;
    }
    rects.resize(kept);
}

}  // namespace

void GearRootJob::UpdateDirtyAreas() {
    if (!presented_.Get()) MakeDirtySets();
    std::swap(drawn_, lastDrawn_);
    drawn_->Clear();
    for (size_t i = 0; i < targetStack_.size(); ++i) {
        GearDrawTargetEntry& e = targetStack_[i];
        if (e.keep) continue;
        if (i > 0 && e.owner) {
            GearDrawTargetEntry& below = targetStack_[i - 1];
            e.owner->CollectDirty(below.keep ? nullptr : RectsOf(below));
        }
        if (e.first < 0) continue;
        // Siblings follow each other in the list: their parent's state is asked once. Its
        // record stays where it is while its children are updated.
        GearJob* lastParent = nullptr;
        const GearSpriteState* lastParentState = nullptr;
        for (int32_t k = e.first; k <= e.last; ++k) {
            GearJob* job = drawList_[size_t(k)].job;
            GearJob* parent = job->GetParent();
            if (parent != lastParent || !parent) {
                lastParent = parent;
                lastParentState = parent && (parent->FrameFlags() & GEAR_JOB_DRAW) ? parent->GetState() : nullptr;
            }
            const GearSpriteState* parentState = lastParentState;
            // Most of a still screen: nothing for the job's own update to look at.
            if (job->StateSettled(parentState ? parent : nullptr, e.target.Get())) continue;
            if (job->UpdateState(parentState, e.target.Get()) && (drawList_[size_t(k)].flags & GEAR_JOB_PAINT)) {
                AddBounds(job->GetState());
                AddBounds(job->GetPrevState());
            }
        }
    }
}

void GearRootJob::Draw() {
    if (targetStack_.empty()) {
        GearMultiRects* dirty = target_->GetRects();
        const int n = dirty ? dirty->GetCount() : 0;
        if (n > 0) {
            const RECT* rects = dirty->GetRects();
            if (clearBeforeDraw_)
                for (int i = 0; i < n; ++i) target_->Clear(&rects[i]);
            drawn_->AddRects(dirty);
            // Once drawn, an area is clean: left dirty, it would be shown again every frame.
            dirty->Clear();
        }
    }
    for (size_t i = 0; i < targetStack_.size(); ++i) {
        GearDrawTargetEntry& e = targetStack_[i];
        GearMultiRects* dirty = RectsOf(e);
        const int n = dirty ? dirty->GetCount() : 0;
        if (n == 0 || e.keep) {
            for (int32_t k = e.first; k >= 0 && k <= e.last; ++k) {
                const GearJobListEntry& d = drawList_[size_t(k)];
                if (!(d.flags & GEAR_JOB_PAINT) || d.job->PaintsInsideState()) continue;
                d.job->BeginDraw();
                d.job->EndDraw();
            }
            continue;
        }
        // A copy: painting may add to the set while its list is being drawn.
        rects_.assign(dirty->GetRects(), dirty->GetRects() + n);
        JoinRows(rects_);
        IGDrawTarget* target = e.target.Get();
        IGBg* picture = target->GetBg();
        RECT area = rects_[0];
        for (const RECT& r : rects_)
            area = RECT{std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                        std::max(area.bottom, r.bottom)};
        painters_.clear();
        for (int32_t k = e.first; k >= 0 && k <= e.last; ++k) {
            const GearJobListEntry& d = drawList_[size_t(k)];
            if (!(d.flags & GEAR_JOB_PAINT)) continue;
            // Most sprites of a frame lie away from its few changes.
            RECT box;
            if (d.job->PaintsInsideState() && !(d.job->StateBounds(&box) && Overlap(box, area))) continue;
            painters_.push_back(k);
        }
        FindCovers(picture);
        if (i == 0 && clearBeforeDraw_)
            for (size_t r = 0; r < rects_.size(); ++r)
                if (covers_[r] < 0) target->Clear(&rects_[r]);
        for (const int32_t k : painters_) {
            GearJob* job = drawList_[size_t(k)].job;
            const GearSpriteState* state = job->GetState();
            // A job that paints only its picture, under another that covers a rectangle, need
            // not paint there.
            const bool coverable = job->PaintsInsideState();
            job->BeginDraw();
            if (picture && state && state->visible)
                for (size_t r = 0; r < rects_.size(); ++r)
                    if (!coverable || covers_[r] <= k) job->Draw(picture, state, &rects_[r]);
            job->EndDraw();
        }
        if (i + 1 == targetStack_.size()) drawn_->AddRects(dirty);
        if (i == 0)
            dirty->Clear();
        else if (e.owner)
            e.owner->FinishTarget();
    }
    // What changed this frame and last frame: the screen shows both pictures' changes.
    presented_->Clear();
    presented_->AddRects(drawn_.Get());
    presented_->AddRects(lastDrawn_.Get());
}

void GearRootJob::FindCovers(IGBg* picture) {
    covers_.assign(rects_.size(), -1);
    if (!picture || !g_coversHonoured) return;
    // From the top down: the first that covers a rectangle is the last drawn there.
    size_t open = rects_.size();
    for (auto p = painters_.rbegin(); p != painters_.rend() && open > 0; ++p) {
        GearJob* job = drawList_[size_t(*p)].job;
        if (!job->PaintsInsideState()) continue;
        const GearSpriteState* state = job->GetState();
        if (!state || !state->visible) continue;
        for (size_t r = 0; r < rects_.size(); ++r)
            if (covers_[r] < 0 && job->CoversWhole(picture, state, rects_[r])) {
                covers_[r] = *p;
                --open;
            }
    }
}

IGDrawTarget* GearRootJob::GetCurrentDrawTarget() {
    if (!targetStack_.empty() && targetStack_.back().target.Get()) return targetStack_.back().target.Get();
    return target_.Get();
}

HRESULT GearRootJob::CreateDrawTarget(const SIZE& size) {
    target_.Release();
    ref_ptr<IGDrawTarget> target;
    if (IGInterfaceMng* mng = GearGetInterfaceMng())
        mng->CreateInstance(CLSID_GearDrawTarget2D, target.ReceiveUnknown());
    if (!target.Get()) target = ref_ptr<IGDrawTarget>(new GearDrawTarget2D());
    target->SetSize(&size);
    if (target->GetRects()) target->GetRects()->AddRect(nullptr);
    target_ = target;
    MakeDirtySets();
    return S_OK;
}

void GearRootJob::MakeDirtySets() {
    const RECT* area = target_.Get() && target_->GetBg() ? target_->GetBg()->GetRect() : nullptr;
    const SIZE cell{16, 32};
    for (ref_ptr<GearMultiRects>* set : {&presented_, &drawn_, &lastDrawn_}) {
        *set = ref_ptr<GearMultiRects>(new GearMultiRects());
        if (area) (*set)->Init(area, &cell);
    }
}

const SIZE* GearRootJob::GetDrawTargetSize() { return target_.Get() ? target_->GetSize() : nullptr; }

HRESULT GearRootJob::SetDrawTarget(IGDrawTarget* target, bool clearBeforeDraw) {
    clearBeforeDraw_ = clearBeforeDraw;
    if (target && target != target_.Get() && target->GetRects()) target->GetRects()->AddRect(nullptr);
    target_ = ref_ptr<IGDrawTarget>(target);
    return S_OK;
}

HRESULT GearRootJob::SetMouseInput(IGMouse* mouse, IGInput* input) {
    if (mouse) mouse->AddRef();
    if (input) input->AddRef();
    if (mouse_) mouse_->Release();
    if (input_) input_->Release();
    mouse_ = mouse;
    input_ = input;
    return S_OK;
}

HRESULT GearRootJob::GetMouseInput(IGMouse** mouse, IGInput** input) {
    if (mouse && mouse_) {
        mouse_->AddRef();
        *mouse = mouse_;
    }
    if (input && input_) {
        input_->AddRef();
        *input = input_;
    }
    return S_OK;
}

HRESULT GearRootJob::DetachAll() {
    const bool wasEnabled = drawEnabled_;
    drawEnabled_ = false;
    RunFrame();
    std::vector<GearJob*> children;
    GearJobEnum* e = EnumBegin();
    while (GearJob* child = EnumNext(e)) children.push_back(child);
    EnumEnd(e);
    for (GearJob* child : children) child->Detach();
    RunFrame();
    drawEnabled_ = wasEnabled;
    return S_OK;
}

HRESULT GearRootJob::SetViewRects(const RECT* screen, const RECT* view) {
    if (screen) screenRect_ = *screen;
    if (view) viewRect_ = *view;
    if (mouse_) mouse_->SetViewRects(screenRect_, viewRect_);
    return S_OK;
}

HRESULT GearRootJob::GetViewRects(RECT* screen, RECT* view) {
    if (screen) *screen = screenRect_;
    if (view) *view = viewRect_;
    return S_OK;
}

void GearRootJob::ForgetJob(GearJob* job) {
    if (focusLock_ == job) focusLock_ = nullptr;
    if (focus_ == job) focus_ = nullptr;
    if (modalRoot_ == job) modalRoot_ = nullptr;
}
