#include "engine/job/root_job.h"

#include "engine/image/draw_target.h"
#include "engine/job/input_devices.h"
#include "engine/registry/i_interface_mng.h"

GearRootJob::GearRootJob() {
    // A frame must not allocate for its lists.
    drawList_.reserve(100000);
    targetStack_.reserve(100);
    previousTargetStack_.reserve(100);
}

GearRootJob::~GearRootJob() {
    DetachAll();
    SetMouseInput(nullptr, nullptr);
}

void GearRootJob::Collect(GearJob* job) {
    const int32_t flags = job->GetFlags();
    if (flags & GEAR_JOB_DRAW) {
        const int32_t at = static_cast<int32_t>(drawList_.size());
        drawList_.push_back({job, flags});
        bool mainPushedNow = false;
        if (targetStack_.empty()) {
            targetStack_.push_back({nullptr, at, at, false});
            mainPushedNow = true;
        }
        const int32_t ownTarget = GEAR_JOB_EFFECT_TARGET | GEAR_JOB_OWN_TARGET;
        if ((flags & ownTarget) == ownTarget) {
            if (mainPushedNow) targetStack_.back().first = targetStack_.back().last = -1;
            if (flags & GEAR_JOB_KEEP_TARGETS)
                for (GearDrawTargetEntry& e : targetStack_) e.keep = true;
            targetStack_.push_back({job, at, -1, false});
        }
        targetStack_.back().last = at;
    }
    if (flags & GEAR_JOB_INPUT) inputList_.push_back({job, flags});
    job->Flush();
}

HRESULT GearRootJob::RunFrame() {
    drawList_.clear();
    inputList_.clear();
    previousTargetStack_.swap(targetStack_);
    targetStack_.clear();

    GearJobCallback collect([this](GearJob* job) { Collect(job); });
    collect.AddRef();
    TraversePreOrder(this, &collect);
    if (drawEnabled_ && target_.Get()) UpdateMainTarget();
    // Drawn and input jobs are only listed: no job is drawn or handed input here.
    return S_OK;
}

void GearRootJob::UpdateMainTarget() {
    if (!presented_.Get()) MakeDirtySets();
    std::swap(drawn_, lastDrawn_);
    drawn_->Clear();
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
    // What changed this frame and last frame: the screen shows both pictures' changes.
    presented_->Clear();
    presented_->AddRects(drawn_.Get());
    presented_->AddRects(lastDrawn_.Get());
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
