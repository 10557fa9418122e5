// The root job's input: the focus with its modal root and lock, the pointer's hit walk,
// moves of the focus by the direction codes, and the handler walk. Every walk goes over
// this frame's input list from its last entry (the top-most job) to its first.
#include <cmath>
#include <cstdlib>

#include "engine/image/sprite_state.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/job/ui_navigation.h"

namespace {

bool Below(GearJob* job, GearJob* ancestor) {
    for (GearJob* j = job; j; j = j->GetParent())
        if (j == ancestor) return true;
    return false;
}

bool Hidden(GearJob* job) {
    const GearSpriteState* s = job->GetState();
    return s && !s->visible;
}

int32_t InputFlags(GearJob* job) {
    const GearSpriteState* s = job->GetState();
    return s ? s->inputFlags : 0;
}

bool Triggered(IGInput* input, int32_t code) { return (input->GetState(code) & GEAR_INPUT_STATE_TRIGGER_BIT) != 0; }

// A job's rectangle on the screen, as the searches measure it.
struct Box {
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t Right() const { return left + width; }
    int32_t Bottom() const { return top + height; }
    int32_t CentreX() const { return (width + 2 * left) / 2; }
    int32_t CentreY() const { return (height + 2 * top) / 2; }
};

bool BoxOf(GearJob* job, Box& box) {
    const GearSpriteState* s = job->GetState();
    if (!s) return false;
    if (!s->hasMatrix) {
        box.left = int32_t(s->position[0]);
        box.top = int32_t(s->position[1]);
        box.width = s->size[0];
        box.height = s->size[1];
        return true;
    }
    float minX = s->corners[0][0], minY = s->corners[0][1];
    for (int i = 1; i < 4; ++i) {
        minX = std::fmin(minX, s->corners[i][0]);
        minY = std::fmin(minY, s->corners[i][1]);
    }
    box.left = int32_t(minX);
    box.top = int32_t(minY);
    // Measured to the bottom-right corner, not to the largest of the four.
    box.width = int32_t(s->corners[3][0] - minX);
    box.height = int32_t(s->corners[3][1] - minY);
    return true;
}

// Holds a job while its handler runs: a handler may let go of the last outside reference.
class Hold {
public:
    explicit Hold(GearJob* job) : job_(job) { job_->AddRef(); }
    ~Hold() { job_->Release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    GearJob* job_;
};

}  // namespace

bool GearRootJob::InsideModalRoot(GearJob* job) const { return !modalRoot_ || Below(job, modalRoot_); }

HRESULT GearRootJob::SetFocus(GearJob* job) {
    if (focusLock_) return S_OK;
    if (!job) {
        if (GearJob* old = focus_) {
            old->OnBlur();
            focus_ = nullptr;
        }
        return S_OK;
    }
    if (job->GetRoot() != this || InputFlags(job) != 0 || Hidden(job)) return E_FAIL;
    if (!InsideModalRoot(job)) return E_FAIL;
    if (GearJob* old = focus_) old->OnBlur();
    focus_ = job;
    job->OnFocus();
    return S_OK;
}

HRESULT GearRootJob::SetModalRoot(GearJob* job) {
    modalRoot_ = job;
    if (job && focus_ && !Below(focus_, job)) SetFocus(nullptr);
    return S_OK;
}

HRESULT GearRootJob::SetFocusLock(GearJob* job) {
    if (!job) {
        focusLock_ = nullptr;
        return S_OK;
    }
    if (focusLock_) return focusLock_ == job ? S_OK : E_FAIL;
    SetFocus(job);
    if (focus_ != job) return E_FAIL;
    focusLock_ = job;
    return S_OK;
}

GearJob* GearRootJob::FindInDirection(int d) {
    Box f;
    if (!focus_ || inputList_.empty() || !BoxOf(focus_, f)) return nullptr;
    const float fl = float(f.left), ft = float(f.top), fr = float(f.Right()), fb = float(f.Bottom());
    const int32_t fcx = f.CentreX(), fcy = f.CentreY();
    const bool sideways = d == 4 || d == 6;
    // From almost straight ahead to a wide cone.
    for (const float k : {0.0005f, 0.5f, 1.0f, 5.0f}) {
        const float s = sideways ? k : 1.0f / k;
        GearJob* best = nullptr;
        float bestScore = 0;
        for (size_t i = inputList_.size(); i-- > 0;) {
            const GearJobListEntry& e = inputList_[i];
            GearJob* job = e.job;
            if (e.flags & GEAR_JOB_INPUT_BARRIER) break;
            if (Hidden(job) || (e.flags & GEAR_JOB_NO_FOCUS) || job == focus_ || InputFlags(job) != 0 ||
                !job->GetNavigation() || !InsideModalRoot(job))
                continue;
            Box c;
            if (!BoxOf(job, c)) continue;
            const int32_t ccx = c.CentreX(), ccy = c.CentreY();
            if ((d == 6 && !(ccx > fcx)) || (d == 4 && !(ccx < fcx)) || (d == 8 && !(ccy < fcy)) ||
                (d == 2 && !(ccy > fcy)))
                continue;
            const float corners[4][2] = {{float(c.left), float(c.top)},
                                         {float(c.Right()), float(c.top)},
                                         {float(c.left), float(c.Bottom())},
                                         {float(c.Right()), float(c.Bottom())}};
            bool ahead = false;
            for (const auto& p : corners) {
                const float px = p[0], py = p[1];
                switch (d) {
                case 6: ahead = px >= fr && ft - (px - fr) * s < py && py < fb + (px - fr) * s; break;
                case 4: ahead = px < fl && ft + (px - fl) * s < py && py < fb - (px - fl) * s; break;
                case 8: ahead = py < ft && py < ft + (px - fl) * s && py < ft - (px - fr) * s; break;
                case 2: ahead = py >= fb && py > fb - (px - fl) * s && py > fb + (px - fr) * s; break;
                default: break;
                }
                if (ahead) break;
            }
            if (!ahead) continue;
            int32_t dx = std::abs(ccx - fcx) - f.width / 4, dy = std::abs(ccy - fcy) - f.height / 4;
            if (dx < 0) dx = 0;
            if (dy < 0) dy = 0;
            const float fx = float(dx), fy = float(dy);
            const float score = sideways ? 50.0f * fy * fy + fx * fx : 50.0f * fx * fx + fy * fy;
            // Equal scores: the one met first, the upper one, stays.
            if (!best || score < bestScore) {
                best = job;
                bestScore = score;
            }
        }
        if (best) return best;
    }
    return nullptr;
}

GearJob* GearRootJob::FindNearest() {
    GearJob* best = nullptr;
    int64_t bestScore = 0;
    for (size_t i = inputList_.size(); i-- > 0;) {
        const GearJobListEntry& e = inputList_[i];
        GearJob* job = e.job;
        if (e.flags & GEAR_JOB_INPUT_BARRIER) break;
        if (Hidden(job) || InputFlags(job) != 0 || !job->GetNavigation() || !InsideModalRoot(job)) continue;
        const GearSpriteState* s = job->GetState();
        if (!s) continue;
        int64_t x, y;
        if (!s->hasMatrix) {
            x = int64_t(int32_t(s->position[0])) + s->size[0];
            y = int64_t(int32_t(s->position[1])) + s->size[1];
        } else {
            float minX = s->corners[0][0], minY = s->corners[0][1];
            for (int c = 1; c < 4; ++c) {
                minX = std::fmin(minX, s->corners[c][0]);
                minY = std::fmin(minY, s->corners[c][1]);
            }
            x = int32_t(minX);
            y = int32_t(minY);
        }
        if (!(viewRect_.left <= x && x < viewRect_.right && viewRect_.top <= y && y < viewRect_.bottom)) continue;
        const int64_t score = x * x + 10 * y * y;
        if (!best || score < bestScore) {
            best = job;
            bestScore = score;
        }
    }
    return best;
}

void GearRootJob::DispatchInput() {
    // The pointer: the top-most job under it that may take input.
    GearJob* hit = nullptr;
    bool pointerFocused = false;
    if (mouse_ && !inputList_.empty()) {
        const POINT* pos = mouse_->GetPos();
        for (size_t i = inputList_.size(); i-- > 0;) {
            const GearJobListEntry& e = inputList_[i];
            GearJob* job = e.job;
            if (Hidden(job)) continue;
            if (e.flags & GEAR_JOB_INPUT_BARRIER) break;
            if (!InsideModalRoot(job) || InputFlags(job) != 0) continue;
            if (!job->HitTest(pos)) continue;
            // A job that cannot take the focus still hides what lies below it.
            if (!(e.flags & GEAR_JOB_NO_FOCUS)) {
                hit = job;
                // A press takes the focus as a move does: a window that opened under a resting
                // pointer still gets the click on the button there.
                const bool pressed = (mouse_->GetButton(0) & GEAR_MOUSE_DOWN) && focus_ != job;
                if (mouse_->HasMoved() || pressed) {
                    SetFocus(job);
                    pointerFocused = true;
                }
            }
            break;
        }
    }

    // The direction codes.
    if (input_ && !pointerFocused) {
        if (GearJob* f = focus_) {
            const GearUINavigation* nav = f->GetNavigation();
            if (!nav) {
                // A focus the pointer gave goes when the pointer leaves.
                if (!hit) SetFocus(nullptr);
            } else {
                intptr_t link = 0;
                int d = 0;
                if (nav->left && Triggered(input_, GEAR_INPUT_LEFT)) link = nav->left, d = 4;
                else if (nav->right && Triggered(input_, GEAR_INPUT_RIGHT)) link = nav->right, d = 6;
                else if (nav->up && Triggered(input_, GEAR_INPUT_UP)) link = nav->up, d = 8;
                else if (nav->down && Triggered(input_, GEAR_INPUT_DOWN)) link = nav->down, d = 2;
                if (d != 0) {
                    GearJob* to = nullptr;
                    switch (link) {
                    case GEAR_UI_LINK_SEARCH: to = FindInDirection(d); break;
                    case GEAR_UI_LINK_SEARCH_LEFT: to = FindInDirection(4); break;
                    case GEAR_UI_LINK_SEARCH_RIGHT: to = FindInDirection(6); break;
                    case GEAR_UI_LINK_SEARCH_UP: to = FindInDirection(8); break;
                    case GEAR_UI_LINK_SEARCH_DOWN: to = FindInDirection(2); break;
                    default:
                        // Other negative words name no job.
                        to = link > 0 ? reinterpret_cast<GearJob*>(link) : nullptr;
                        break;
                    }
                    if (to) SetFocus(to);
                }
            }
        } else if (Triggered(input_, GEAR_INPUT_LEFT) || Triggered(input_, GEAR_INPUT_RIGHT) ||
                   Triggered(input_, GEAR_INPUT_UP) || Triggered(input_, GEAR_INPUT_DOWN)) {
            if (GearJob* nearest = FindNearest()) SetFocus(nearest);
        }
    }

    // The cursor stays while a focus the pointer gave exists.
    if (mouse_ && focus_ && !focus_->GetNavigation()) mouse_->ResetHideTimer();

    // Every input job, focused or not. A handler may run a nested frame, which refills
    // the list: the walk stops where the list ends.
    GearJob* focus = focus_;
    bool seen = false;
    for (size_t i = inputList_.size(); i-- > 0;) {
        if (i >= inputList_.size()) break;
        const GearJobListEntry e = inputList_[i];
        GearJob* job = e.job;
        int32_t flags = InputFlags(job);
        if (job == focus) seen = true;
        // The focus lies below a barrier.
        if ((e.flags & GEAR_JOB_INPUT_BARRIER) && focus && !seen) SetFocus(nullptr);
        if (!InsideModalRoot(job)) flags |= GEAR_UI_BLOCKED;
        Hold hold(job);
        job->OnInput(flags, mouse_, job->GetNavigation() ? input_ : nullptr);
    }
}
