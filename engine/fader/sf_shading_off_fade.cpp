#include "engine/fader/sf_shading_off_fade.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/base/diagnostics.h"
#include "engine/fader/ease.h"
#include "engine/fader/fader_pictures.h"
#include "engine/fader/pcount.h"
#include "engine/fader/shading_off_blur.h"

namespace {

// Stack pictures kept from one fade to the next: the first touch of a fresh picture's
// memory costs more than the blurs that fill it. A picture comes back only when nothing
// else holds it; the pool keeps one size, and at most a fade's worth.
class StackPool {
public:
    static StackPool& Shared() {
        static StackPool pool;
        return pool;
    }
    ref_ptr<IGBg> Take(int width, int height) {
        std::lock_guard lock(mutex_);
        if (free_.empty() || width != width_ || height != height_) return {};
        ref_ptr<IGBg> picture = free_.back();
        free_.pop_back();
        return picture;
    }
    // Takes the caller's reference, whether the picture is kept or not.
    void Give(ref_ptr<IGBg>& picture) {
        IGBg* p = picture.Get();
        if (!p) return;
        // Neither another shared reference nor a plain count of the picture.
        p->AddRef();
        const bool alone = p->Release() == 1 && picture.Holder()->strongCount == 1;
        if (alone) {
            const SIZE s = *p->GetSize();
            std::lock_guard lock(mutex_);
            if (s.cx != width_ || s.cy != height_) {
                free_.clear();
                width_ = s.cx, height_ = s.cy;
            }
            if (free_.size() < kKeep) free_.push_back(picture);
        }
        picture.Release();
    }

private:
    static constexpr size_t kKeep = 10;
    std::mutex mutex_;
    std::vector<ref_ptr<IGBg>> free_;
    int width_ = 0, height_ = 0;
};

// Pictures of the stack size, handed out again once a level no longer needs them. Every
// pixel of a picture taken here is written before it is read.
class Scratch {
public:
    Scratch(int width, int height) : width_(width), height_(height) {}
    Scratch(Scratch&&) = default;
    ~Scratch() {
        for (ref_ptr<IGBg>& picture : free_) StackPool::Shared().Give(picture);
    }
    ref_ptr<IGBg> Take() {
        if (free_.empty()) {
            ref_ptr<IGBg> kept = StackPool::Shared().Take(width_, height_);
            return kept.Get() ? kept : FaderMakeBg(width_, height_, false);
        }
        ref_ptr<IGBg> picture = free_.back();
        free_.pop_back();
        return picture;
    }
    void Give(ref_ptr<IGBg>& picture) {
        if (picture.Get()) free_.push_back(picture);
    }

private:
    int width_, height_;
    std::vector<ref_ptr<IGBg>> free_;
};

Scratch StackScratch(IGBg* screen) {
    const SIZE s = *screen->GetSize();
    return Scratch(s.cx + SfShadingOffFade::kMargin, s.cy + SfShadingOffFade::kMargin);
}

// A picture of the stack size with the screen picture at (5, 5). Only a picture with
// alpha is blended over what lies under it; the border is filled over in any case.
ref_ptr<IGBg> Framed(IGBg* picture, Scratch& scratch) {
    ref_ptr<IGBg> framed = scratch.Take();
    if (framed.Get()) {
        if (picture->HasAlpha()) framed->Fill(0, nullptr);
        framed->Blt(picture, 5, 5, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    }
    return framed;
}

shading_off::Rows RowsOf(IGBg* picture) {
    const SIZE s = *picture->GetSize();
    return {picture->GetLineTable(), int(s.cx), int(s.cy)};
}

// passes blurs of source, each followed by a border fill, into a picture of its own;
// source (border-filled) is kept.
ref_ptr<IGBg> Blurred(IGBg* source, int passes, Scratch& scratch) {
    ref_ptr<IGBg> n = scratch.Take();
    if (n.Get()) shading_off::BlurPasses(RowsOf(n.Get()), source->GetLineTableConst(), passes);
    return n;
}

// The three ever more blurred pictures (3, 11 and 19 passes) of a screen picture. The
// levels between the kept ones only feed the next, so each kept one is made from the one
// before in a single streamed run.
std::vector<ref_ptr<IGBg>> BlurStackWith(IGBg* picture, Scratch& scratch) {
    std::vector<ref_ptr<IGBg>> stack;
    GearPCount timing(GearSjis("バッファ作成").c_str());
    ref_ptr<IGBg> a = Framed(picture, scratch);
    if (!a.Get()) return stack;
    SfShadingOffFade::BorderFill(a.Get());
    static constexpr int kPasses[3] = {3, 8, 8};
    for (int level = 0; level < 3; ++level) {
        ref_ptr<IGBg> n = Blurred(a.Get(), kPasses[level], scratch);
        if (!n.Get()) return {};
        if (level == 0) scratch.Give(a);
        stack.push_back(n);
        a = n;
    }
    return stack;
}

}  // namespace

void SfShadingOffFade::BoxBlur(IGBg* destination, IGBg* source) {
    if (!destination || !source) return;
    const SIZE s = *source->GetSize();
    const SIZE d = *destination->GetSize();
    shading_off::BlurPass({destination->GetLineTable(), int(std::min(s.cx, d.cx)), int(std::min(s.cy, d.cy))},
                          source->GetLineTableConst());
}

void SfShadingOffFade::BorderFill(IGBg* picture) {
    if (picture) shading_off::FillBorder(RowsOf(picture));
}

std::vector<ref_ptr<IGBg>> SfShadingOffFade::BlurStack(IGBg* picture) {
    if (!picture) return {};
    Scratch scratch = StackScratch(picture);
    return BlurStackWith(picture, scratch);
}

void SfShadingOffFade::BuildMixed(IGBg* from, IGBg* to) {
    if (!to || !from) return;
    Scratch scratch = StackScratch(to);
    std::vector<ref_ptr<IGBg>> t = BlurStackWith(to, scratch);
    if (t.size() != 3) return;
    GearPCount timing(GearSjis("バッファ作成").c_str());
    // The old picture's levels take its own size.
    const bool sameSize = from->GetSize()->cx == to->GetSize()->cx && from->GetSize()->cy == to->GetSize()->cy;
    Scratch own = sameSize ? Scratch(0, 0) : StackScratch(from);
    Scratch& levels = sameSize ? scratch : own;
    ref_ptr<IGBg> a = Framed(from, levels);
    if (!a.Get()) return;
    static constexpr int kPasses[3] = {1, 2, 6};
    for (int r = 0; r < 3; ++r) {
        BorderFill(a.Get());
        ref_ptr<IGBg> n = Blurred(a.Get(), kPasses[r], levels);
        if (!n.Get()) {
            stack_.clear();
            return;
        }
        n->Blt(t[size_t(2 - r)].Get(), 0, 0, (r + 1) * 255 / 4, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
        if (r == 0) levels.Give(a);
        stack_.push_back(n);
        a = n;
    }
    // The new picture's levels go on to the next fade too.
    for (ref_ptr<IGBg>& level : t) scratch.Give(level);
}

void SfShadingOffFade::Prepare(int, IGBg* from, IGBg* to) {
    from_ = ref_ptr<IGBg>(from);
    stack_.clear();
    if (type_ == 0)
        stack_ = BlurStack(from);
    else if (type_ == 1)
        stack_ = BlurStack(to);
    else if (type_ == 2)
        BuildMixed(from, to);
}

void SfShadingOffFade::Update(int ms, int elapsed, IGBg*) {
    const int last = type_ == 2 ? 4 : 3;
    if (ms <= 0) {
        step_ = last;
        mix_ = 0;
        overlay_ = 255;
        return;
    }
    elapsed = std::clamp(elapsed, 0, ms);
    const float x = static_cast<float>(elapsed) / static_cast<float>(ms);
    uint32_t e = 0;
    if (type_ == 0) {
        e = uint32_t(float(ms) * (1.0f - std::cos(x * kFaderPiF / 2.0f)));
        overlay_ = int(255.0f * (std::cos(kFaderPiF - x * kFaderPiF) + 1.0f) / 2.0f);
    } else if (type_ == 1) {
        const float d = float(elapsed - ms);
        const float q = 1.0f - (d * d) / (float(ms) * float(ms));
        e = uint32_t(float(ms) * q);
        overlay_ = int(255.0f * q);
    } else {
        e = uint32_t(float(ms) * (std::cos(kFaderPiF - x * kFaderPiF) + 1.0f) / 2.0f);
    }
    if (elapsed >= ms) e = uint32_t(ms);
    const uint32_t c = uint32_t(ms) / uint32_t(type_ == 2 ? 4 : 3);
    // Very short fades have no room for the stack: they go straight to the end.
    if (c == 0) {
        step_ = last;
        mix_ = 0;
        overlay_ = 255;
        return;
    }
    step_ = int(std::min<uint32_t>(e / c, uint32_t(last)));
    mix_ = int((e % c) * 255u / c);
    if (elapsed >= ms) overlay_ = 255;
}

void SfShadingOffFade::End() {
    from_.Release();
    for (ref_ptr<IGBg>& picture : stack_) StackPool::Shared().Give(picture);
    stack_.clear();
}

void SfShadingOffFade::Draw(IGBg* target, const RECT* clip, IGBg* picture) {
    if (!target || !picture) return;
    auto at = [&](IGBg* source, int opacity, bool stacked) {
        if (source && opacity > 0)
            target->Blt(source, stacked ? -5 : 0, stacked ? -5 : 0, opacity, nullptr, nullptr, clip, GEAR_BLT_NORMAL);
    };
    const size_t need = 3;
    if (stack_.size() < need || !from_.Get()) {
        at(picture, 255, false);
        return;
    }
    auto s = [&](int i) { return stack_[size_t(i)].Get(); };
    switch (type_) {
    case 0:
        if (step_ == 0) {
            at(from_.Get(), 255, false);
            at(s(0), mix_, true);
        } else if (step_ <= 2) {
            at(s(step_ - 1), 255, true);
            at(s(step_), mix_, true);
        } else {
            // Left as it was, the target would still hold an earlier frame under a
            // new picture that is not yet opaque.
            at(s(2), 255, true);
        }
        at(picture, overlay_, false);
        break;
    case 1:
        if (step_ <= 1) {
            at(s(2 - step_), 255, true);
            at(s(1 - step_), mix_, true);
        } else if (step_ == 2) {
            at(s(0), 255, true);
            at(picture, mix_, false);
        } else {
            at(picture, 255, false);
        }
        at(from_.Get(), 255 - overlay_, false);
        break;
    default:
        if (step_ == 0) {
            at(from_.Get(), 255, false);
            at(s(0), mix_, true);
        } else if (step_ <= 2) {
            at(s(step_ - 1), 255, true);
            at(s(step_), mix_, true);
        } else if (step_ == 3) {
            at(s(2), 255, true);
            at(picture, mix_, false);
        } else {
            at(picture, 255, false);
        }
        break;
    }
}
