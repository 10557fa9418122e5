#include "engine/job/job.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "engine/base/diagnostics.h"
#include "engine/base/ref_ptr.h"
#include "engine/image/multi_rects.h"
#include "engine/job/job_owner.h"

struct GearJobEnum {
    GearJob* owner;
    bool reverse;
    bool started = false;                 // false: nothing returned yet
    GearJob::Children::iterator last{};   // the entry returned last
    uint64_t serial;
    GearJobEnum* next = nullptr;          // the owner's next open enumeration
};

namespace {

std::atomic<uint64_t> g_shapeCount{0};
// Counts the jobs left with one count (by their parent alone, in a tree).
std::atomic<uint64_t> g_unheldCount{0};

void LeftToParent() { g_unheldCount.fetch_add(1, std::memory_order_relaxed); }

void Reshaped() { g_shapeCount.fetch_add(1, std::memory_order_relaxed); }

uint64_t NextEnumSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

// Closed handles, kept for the next enumerations: every frame opens two per job.
thread_local std::vector<std::unique_ptr<GearJobEnum>> t_spareEnums;

GearJobEnum* NewEnum(GearJob* owner, bool reverse) {
    if (t_spareEnums.empty()) return new GearJobEnum{owner, reverse, false, {}, NextEnumSerial()};
    GearJobEnum* e = t_spareEnums.back().release();
    t_spareEnums.pop_back();
    *e = GearJobEnum{owner, reverse, false, {}, NextEnumSerial()};
    return e;
}

void FreeEnum(GearJobEnum* e) {
    if (t_spareEnums.size() < 256) t_spareEnums.emplace_back(e);
    else delete e;
}

// Keeps a child alive while its subtree is walked, even if the walk drops it.
using JobHold = GearJobHold;

// Ends an enumeration also when the walk unwinds by exception (a quit from a nested wait).
class EnumScope {
public:
    EnumScope(GearJob* owner, bool reverse)
        : owner_(owner), reverse_(reverse), handle_(reverse ? owner->EnumReverseBegin() : owner->EnumBegin()) {}
    ~EnumScope() { reverse_ ? owner_->EnumReverseEnd(handle_) : owner_->EnumEnd(handle_); }
    EnumScope(const EnumScope&) = delete;
    EnumScope& operator=(const EnumScope&) = delete;
    GearJobEnum* get() const { return handle_; }

private:
    GearJob* owner_;
    bool reverse_;
    GearJobEnum* handle_;
};

void ReportBadHandle() { g_gearErrorMessage.Show("%s", GearSjis("GearJob::列挙ハンドルが異常です").c_str()); }

}  // namespace

GearJob::GearJob() = default;

uint64_t GearJob::ShapeCount() { return g_shapeCount.load(std::memory_order_relaxed); }

uint32_t GearJob::Release() {
    const uint32_t n = GearUnknownImpl::Release();
    if (n == 1) LeftToParent();
    return n;
}

GearJobHold::GearJobHold(GearJob* job) : job_(job), before_(job->RefCount()) { job_->AddRef(); }

GearJobHold::~GearJobHold() {
    // Back where it was: no parent needs to look again for a child let go of.
    if (job_->GearUnknownImpl::Release() == 1 && before_ != 1) LeftToParent();
}

GearJob::~GearJob() {
    for (GearJobEnum* e = openEnums_; e; e = e->next) e->owner = nullptr;
    if (!family_) return;
    for (auto& [key, child] : family_->children) {
        if (child->parent_ == this) child->parent_ = nullptr;
        child->Release();
    }
    for (PendingOp& p : family_->additions) {
        if (p.job->parent_ == this) p.job->parent_ = nullptr;
        p.job->Release();
    }
    for (auto& [job, p] : family_->removals) p.job->Release();
}

GearJob::Family& GearJob::Kin() {
    WakeInWalk();  // no longer a bare leaf
    if (!family_) family_ = std::make_unique<Family>();
    return *family_;
}

void GearJob::PayFlush() {
    if (flushOwed_ && !GetRoot()) Flush();
}

GearRootJob* GearJob::GetRoot() { return root_ ? root_->OwnerRoot() : nullptr; }

HRESULT GearJob::AddChild(GearJob* child, int32_t key) {
    if (!child || child == this) return S_OK;
#ifndef NDEBUG
    // A job under its own descendant would make the tree a loop that every walk follows.
    for (GearJob* up = parent_; up; up = up->parent_) assert(up != child);
#endif
    GearJob* from = child->parent_;
    if (!from) {
        PostChildOp(GEAR_JOB_OP_ADD, child, key);
        child->parent_ = this;
        child->key_ = key;
        // Outside the tree the flush is owed, not run: whatever looks at the children
        // next pays it once, so adding n children costs one walk of them, not n.
        if (!GetRoot()) {
            family_->additions.back().owed = true;
            flushOwed_ = true;
        }
        return S_OK;
    }
    {
        // The owed flush must not drop the child that is being moved.
        JobHold hold(child);
        from->PayFlush();
    }
    if (child->key_ == key) return S_OK;

    // Still waiting in the old parent's additions: it was never linked, so it is simply
    // re-queued under its new key (an erase-now would find nothing and leave a second link).
    GearJob* pending = nullptr;
    if (from->CancelAdditions(child, &pending) > 0) {
        PostChildOp(GEAR_JOB_OP_ADD, child, key);
        pending->Release();
        child->parent_ = this;
        child->key_ = key;
        if (!GetRoot()) Flush();
        return S_OK;
    }

    if (GetRoot()) {
        from->PostChildOp(GEAR_JOB_OP_ERASE_NOW, child, key);
        PostChildOp(GEAR_JOB_OP_INSERT_NOW, child, key);
        child->parent_ = this;
        child->key_ = key;
        // Coming from a tree that hangs nowhere: it joins the live tree now.
        if (child->GetRoot() != GetRoot()) AttachSubtree(child, true);
    } else {
        ref_ptr<GearJob> keep(from);
        from->PostChildOp(GEAR_JOB_OP_REMOVE_MOVED, child, key);
        PostChildOp(GEAR_JOB_OP_ADD_MOVED, child, key);
        child->parent_ = this;
        child->key_ = key;
        Flush();
        // The old parent lets go now too, so the child never hangs under both.
        if (!from->GetRoot()) from->Flush();
    }
    return S_OK;
}

GearJob* GearJob::Detach() {
    if (GearJob* parent = parent_) {
        {
            JobHold hold(this);
            parent->PayFlush();
        }
        parent->PostChildOp(GEAR_JOB_OP_REMOVE, this, key_);
        if (!GetRoot()) parent->Flush();
    }
    return nullptr;
}

int GearJob::CancelAdditions(GearJob* child, GearJob** kept) {
    if (!family_) return 0;
    int dropped = 0;
    // The batch a running flush is applying is still pending for whatever it has not reached.
    for (std::list<PendingOp>* list : {&family_->additions, family_->applying}) {
        if (!list) continue;
        for (auto it = list->begin(); it != list->end();) {
            if (it->job != child) {
                ++it;
                continue;
            }
            if (kept && !*kept) *kept = it->job;  // hand this reference over
            else it->job->Release();
            it = list->erase(it);
            ++dropped;
        }
    }
    // A queued add cancelled before it was linked leaves the child hanging nowhere.
    if (dropped > 0 && child->parent_ == this) {
        child->parent_ = nullptr;
        child->key_ = 0;
    }
    return dropped;
}

HRESULT GearJob::PostChildOp(int32_t op, GearJob* child, int32_t key) {
    if (!child) return S_OK;
    WakeInWalk();  // its flush has work
    // Additions join the owed batch; everything else sees the children as they stand.
    if (op != GEAR_JOB_OP_ADD && op != GEAR_JOB_OP_ADD_MOVED) PayFlush();
    switch (op) {
    case GEAR_JOB_OP_REMOVE:
    case GEAR_JOB_OP_REMOVE_MOVED: {
        if (CancelAdditions(child, nullptr) > 0) return S_OK;
        posted_ = true;
        child->AddRef();
        auto [it, inserted] = Kin().removals.try_emplace(child, PendingOp{op, key, child});
        if (!inserted) {
            it->second.job->Release();
            it->second = PendingOp{op, key, child};
        }
        return S_OK;
    }
    case GEAR_JOB_OP_INSERT_NOW:
        Kin().children.insert({key, child});  // after the equal keys
        Reshaped();
        return S_OK;
    case GEAR_JOB_OP_ERASE_NOW:
        EraseFirstEntryOf(child);
        return S_OK;
    case GEAR_JOB_OP_ADD:
    case GEAR_JOB_OP_ADD_MOVED:
        child->AddRef();
        Kin().additions.push_back(PendingOp{op, key, child});
        posted_ = true;
        return S_OK;
    default:
        g_gearErrorMessage.Show("%s", GearSjis("不正なタスクです").c_str());
        return S_OK;
    }
}

void GearJob::EraseChild(Children::iterator it) {
    Children& children = family_->children;
    for (GearJobEnum* e = openEnums_; e; e = e->next) {
        if (!e->started || e->last != it) continue;
        // Step the handle's last entry to a neighbour it has already passed.
        if (!e->reverse) {
            if (it == children.begin()) e->started = false;
            else e->last = std::prev(it);
        } else {
            auto after = std::next(it);
            if (after == children.end()) e->started = false;
            else e->last = after;
        }
    }
    children.erase(it);
    Reshaped();
}

bool GearJob::EraseFirstEntryOf(GearJob* child) {
    if (!family_) return false;
    for (auto it = family_->children.begin(); it != family_->children.end(); ++it) {
        if (it->second == child) {
            EraseChild(it);
            return true;
        }
    }
    return false;
}

GearJobEnum* GearJob::OpenEnum(bool reverse) {
    PayFlush();
    GearJobEnum* e = NewEnum(this, reverse);
    e->next = openEnums_;
    openEnums_ = e;
    return e;
}

bool GearJob::IsOwnEnum(const GearJobEnum* e, bool reverse) const {
    if (e && e->reverse == reverse && e->owner == this) return true;
    ReportBadHandle();
    return false;
}

HRESULT GearJob::CloseEnum(GearJobEnum* e, bool reverse) {
    if (IsOwnEnum(e, reverse)) {
        for (GearJobEnum** link = &openEnums_; *link; link = &(*link)->next) {
            if (*link != e) continue;
            *link = e->next;
            break;
        }
        FreeEnum(e);
    }
    return S_OK;
}

GearJobEnum* GearJob::EnumBegin() { return OpenEnum(false); }

GearJobEnum* GearJob::EnumReverseBegin() { return OpenEnum(true); }

GearJob* GearJob::EnumNext(GearJobEnum* e) { return IsOwnEnum(e, false) ? NextChild(e) : nullptr; }

GearJob* GearJob::NextChild(GearJobEnum* e) {
    if (!family_) return nullptr;
    Children& children = family_->children;
    for (;;) {
        auto next = e->started ? std::next(e->last) : children.begin();
        if (next == children.end()) return nullptr;
        e->started = true;
        e->last = next;
        GearJob* job = next->second;
        if (job->enumMark_ == e->serial) continue;  // met again after a re-key
        job->enumMark_ = e->serial;
        return job;
    }
}

GearJob* GearJob::EnumReverseNext(GearJobEnum* e) {
    if (!IsOwnEnum(e, true) || !family_) return nullptr;
    Children& children = family_->children;
    for (;;) {
        if (children.empty()) return nullptr;
        Children::iterator next;
        if (!e->started) next = std::prev(children.end());
        else if (e->last == children.begin()) return nullptr;
        else next = std::prev(e->last);
        e->started = true;
        e->last = next;
        GearJob* job = next->second;
        if (job->enumMark_ == e->serial) continue;
        job->enumMark_ = e->serial;
        return job;
    }
}

HRESULT GearJob::EnumEnd(GearJobEnum* e) { return CloseEnum(e, false); }

HRESULT GearJob::EnumReverseEnd(GearJobEnum* e) { return CloseEnum(e, true); }

void GearJob::PayFlushBelow(GearJob* job) {
    job->PayFlush();
    if (job->family_)
        for (auto& [key, child] : job->family_->children) PayFlushBelow(child);
}

void GearJob::AttachSubtree(GearJob* child, bool withOnAttach) {
    // What was added below while it hung nowhere is linked before it joins the tree.
    PayFlushBelow(child);
    GearJobOwner* root = root_;
    GearJobCallback attach([root, withOnAttach](GearJob* job) {
        job->SetRoot(root);
        if (withOnAttach) job->OnAttach();
    });
    attach.AddRef();
    TraversePreOrder(child, &attach);
}

void GearJob::ApplyRemoval(GearJob* child, int32_t op) {
    if (GearJobOwner* root = root_) {
        const bool forGood = op != GEAR_JOB_OP_REMOVE_MOVED;
        GearJobCallback detach([root, forGood](GearJob* job) {
            const bool drawnPainting =
                (job->GetFlags() & (GEAR_JOB_DRAW | GEAR_JOB_PAINT)) == (GEAR_JOB_DRAW | GEAR_JOB_PAINT);
            if (forGood) {
                job->OnDetach();
                if (drawnPainting) job->ResetState(true);
                root->ForgetJob(job);
            } else if (drawnPainting) {
                job->ResetState(false);
            }
            job->ClearRoot();
        });
        detach.AddRef();
        TraversePostOrder(child, &detach);
    }
    // A child that already moved on keeps its new parent.
    if (child->parent_ == this) {
        child->parent_ = nullptr;
        child->key_ = 0;
    }
    if (EraseFirstEntryOf(child)) child->Release();
}

void GearJob::LinkOwedAdditions() {
    if (!family_) return;
    std::list<PendingOp>& additions = family_->additions;
    // Each of these would have been linked when it was added, before anything this flush
    // does: it is linked first, so that a child its creator let go of meanwhile goes in
    // this flush's walk, as it would have.
    for (auto it = additions.begin(); it != additions.end();) {
        if (!it->owed) {
            ++it;
            continue;
        }
        const PendingOp p = *it;
        it = additions.erase(it);
        p.job->parent_ = this;
        p.job->key_ = p.key;
        family_->children.insert({p.key, p.job});  // the entry's reference becomes the tree's
        Reshaped();
    }
}

bool GearJob::AnyChildUnheld() {
    // Only a child that was let go of, or one that came, since the last look can be one.
    const uint64_t count = g_unheldCount.load(std::memory_order_relaxed) + ShapeCount();
    if (count == unheldLook_) return false;
    unheldLook_ = count;
    // Looks only: the walk that removes runs when this finds one, so most frames of a
    // steady tree open no enumeration here.
    for (const auto& [key, child] : family_->children)
        if (!child->IsResident() && child->RefCount() == 1) return true;
    return false;
}

bool GearJob::StateBounds(RECT* box) {
    if (stateSerial_ == 0) return GearSpriteBounds(GetState(), box);
    if (bounds_.serial != stateSerial_) {
        RECT r{};
        bounds_.shown = GearSpriteBounds(GetState(), &r);
        bounds_ = {stateSerial_, bounds_.shown, r.left, r.top, r.right, r.bottom};
    }
    if (bounds_.shown) *box = RECT{bounds_.left, bounds_.top, bounds_.right, bounds_.bottom};
    return bounds_.shown;
}

HRESULT GearJob::Flush() { return FlushAs(GetRoot() != nullptr); }

HRESULT GearJob::FlushAs(bool inTree) {
    if (flushing_) return S_OK;  // the running flush picks up what was posted
    flushing_ = true;
    flushOwed_ = false;
    // A Step that unwinds must not leave the job unflushable for good.
    struct Reset {
        GearJob& job;
        ~Reset() {
            job.flushing_ = false;
            if (job.family_) job.family_->applying = nullptr;
        }
    } reset{*this};
    if (inTree) Step();
    else LinkOwedAdditions();
    // A leaf: nothing was ever posted to it. A parent with nothing posted and no child let
    // go of or come since it last looked has nothing to apply: its family is not read.
    if (family_ && (posted_ || !inTree || g_unheldCount.load(std::memory_order_relaxed) + ShapeCount() != unheldLook_))
        ApplyPosted();
    return S_OK;
}

void GearJob::ApplyPosted() {
    Family& family = *family_;
    for (;;) {
        std::map<GearJob*, PendingOp> work;
        work.swap(family.removals);

        if (!family.children.empty() && (!work.empty() || AnyChildUnheld())) {
            EnumScope scope(this, false);
            GearJobEnum* walk = scope.get();
            while (GearJob* child = EnumNext(walk)) {
                int32_t op = 0;
                if (auto w = work.find(child); w != work.end()) {
                    op = w->second.op;
                    w->second.job->Release();
                    work.erase(w);
                } else if (!child->IsResident() && child->RefCount() == 1) {
                    op = GEAR_JOB_OP_REMOVE;  // held by nobody but this job
                }
                if (op != 0) ApplyRemoval(child, op);
            }
        }
        for (auto& [job, p] : work) p.job->Release();

        if (!family.additions.empty()) {
            std::list<PendingOp> adds;
            adds.swap(family.additions);
            family.applying = &adds;
            while (!adds.empty()) {
                // Out of the batch before it is applied: what its attach does sees only the rest.
                const PendingOp p = adds.front();
                adds.pop_front();
                GearJob* child = p.job;
                if (p.op != GEAR_JOB_OP_ADD && p.op != GEAR_JOB_OP_ADD_MOVED) {
                    child->Release();
                    continue;
                }
                // The entry's reference becomes the tree's.
                child->parent_ = this;
                child->key_ = p.key;
                family.children.insert({p.key, child});
                Reshaped();
                if (GetRoot()) AttachSubtree(child, p.op == GEAR_JOB_OP_ADD);
            }
            family.applying = nullptr;
        }
        if (family.additions.empty() && family.removals.empty()) break;
    }
    posted_ = false;
}

HRESULT GearJob::TraversePreOrder(GearJob* node, IGJobCallback* callback) {
    if (!node || !callback) return S_OK;
    WalkPreOrder(node, [callback](GearJob* job) {
        callback->Invoke(job);
        return true;
    });
    return S_OK;
}

void GearJob::WalkPreOrder(GearJob* node, const std::function<bool(GearJob*)>& visit) {
    if (!visit(node)) return;
    // Most of a frame's walk is leaves (a text's glyphs): no enumeration to open for them.
    if (!node->flushOwed_ && (!node->family_ || node->family_->children.empty())) return;
    EnumScope scope(node, false);
    while (GearJob* child = node->NextChild(scope.get())) {
        JobHold hold(child);
        WalkPreOrder(child, visit);
    }
}

HRESULT GearJob::TraversePostOrder(GearJob* node, IGJobCallback* callback) {
    if (!node || !callback) return S_OK;
    {
        EnumScope scope(node, true);
        while (GearJob* child = node->EnumReverseNext(scope.get())) {
            JobHold hold(child);
            TraversePostOrder(child, callback);
        }
    }
    callback->Invoke(node);
    return S_OK;
}
