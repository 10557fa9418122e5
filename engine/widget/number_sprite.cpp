/*
 * Shows an integer with one DigitSprite per decimal place, where index 0 is the ones. NumberSprite
 * clamps the value to its range. SetValue creates digit sprites from the factory the first time
 * their places are needed, and sets each one's digit and visibility. On each frame Step places the
 * visible digits and separators from the alignment, pitch and gap, and advances an animated
 * AddValue by one chunk whenever its timer allows. SimpleDigitSprite shows a digit by selecting
 * that pattern of one background sprite.
 */
#include "engine/widget/number_sprite.h"

#include <algorithm>
#include <cstdlib>

#include "engine/image/bg_mng.h"
#include "engine/registry/service.h"

namespace {

ref_ptr<IGBg> LoadPicture(const char* name) {
    ref_ptr<IGBg> picture;
    auto mng = GearFindService<IGBgMng>(IID_IGBgMng);
    // The result is empty when the service or the name is absent.
    if (mng.Get() && name) mng->Load(name, reinterpret_cast<IGBg**>(picture.Receive()), 5);
    return picture;
}

int64_t Power10(int k) {
    // A k of 0 or less gives 1; callers pass at most 18, and 10^18 fits in int64_t.
    int64_t p = 1;
    while (k-- > 0) p *= 10;
    return p;
}

int DecimalDigits(int64_t v) {
    // Counts the places of the magnitude, because division truncates: 0 gives 1 and -4071 gives 4.
    int n = 1;
    while (v / 10 != 0) {
        v /= 10;
        ++n;
    }
    return n;
}

}  // namespace

SimpleDigitSprite::SimpleDigitSprite() {
    child_ = GearMakeSpriteBg();
    AddChild(child_.Get(), 0);
}

// Visible only at mode 1, whether SetMode or SetDigitMode set it.
void SimpleDigitSprite::Step() { child_->SetVisible(mode_ == 1); }

HRESULT SimpleDigitSprite::LoadImage(const char* name, int, int) {
    ref_ptr<IGBg> picture = LoadPicture(name);
    // The cell sizes are ignored; the child's patterns pick the cells.
    child_->SetBg(picture.Get());
    return S_OK;
}

void SimpleDigitSprite::SetDigit(int digit) {
    digit_ = digit;
    // The digit is used directly as the pattern index.
    child_->SelectPattern(digit);
}

void SimpleDigitSprite::SetDigitMode(int digit, bool, bool shown) {
    // There is no animation: rising is ignored and the digit shows at once.
    mode_ = shown ? 1 : 0;
    SetDigit(digit);
}

NumberSprite::NumberSprite(IGFactory* digitFactory, const char* digitImage, int cellWidth, int cellHeight) {
    // Without a factory no digit sprites are ever made.
    if (digitFactory) factory_ = ref_ptr<IGFactory>(digitFactory);
    LoadDigitImage(digitImage, cellWidth, cellHeight);
}

HRESULT NumberSprite::SetDigitCount(int n) {
    // n is clamped to 0..18; 3 gives a maximum of 999, and 0 gives a maximum of 0.
    if (n > kMaxDigits) n = kMaxDigits;
    if (n < 0) n = 0;
    digitCount_ = n;
    return SetMaximum(Power10(n) - 1);
}

HRESULT NumberSprite::SetMinimum(int64_t minimum) {
    minimum_ = minimum;
    // Raises the value to the new minimum, without animation.
    return SetValue(value_ > minimum ? value_ : minimum, false);
}

HRESULT NumberSprite::SetMaximum(int64_t maximum) {
    maximum_ = maximum;
    return SetValue(value_ < maximum ? value_ : maximum, false);
}

HRESULT NumberSprite::LoadDigitImage(const char* name, int cellWidth, int cellHeight) {
    imageName_ = name ? name : "";
    // Both sizes must be non-zero to be used as given. Otherwise a 320 x 40 strip gives 32 x 40
    // cells, and a picture that fails to load gives 0 x 0.
    if (cellWidth != 0 && cellHeight != 0) {
        cellWidth_ = cellWidth;
        cellHeight_ = cellHeight;
    } else {
        int w = 0, h = 0;
        if (ref_ptr<IGBg> picture = LoadPicture(name); picture.Get()) picture->GetWidthHeight(&w, &h);
        cellWidth_ = w / 10;
        cellHeight_ = h;
    }
    // Digits already made load the new picture; digits made later load it in SetValue.
    for (ref_ptr<DigitSprite>& d : digits_) d->LoadImage(imageName_.c_str(), cellWidth_, cellHeight_);
    return S_OK;
}

HRESULT NumberSprite::SetDecorations(IGBg* separator, int x, int y) {
    // All five separators share one picture; null detaches and drops any that exist.
    for (ref_ptr<GearSpriteBg>& s : separators_) {
        if (separator) {
            if (!s.Get()) s = GearMakeSpriteBg();
            s->SetBg(separator);
            if (!s->HasParent()) AddChild(s.Get(), 0);
        } else if (s.Get()) {
            s->Detach();
            s.Release();
        }
    }
    separatorOffset_[0] = x;
    separatorOffset_[1] = y;
    return S_OK;
}

HRESULT NumberSprite::SetAlign(int align) {
    align_ = align;
    return S_OK;
}

HRESULT NumberSprite::SetDigitPitch(int pitch, int groupGap) {
    pitch_ = pitch;
    gap_ = groupGap;
    return S_OK;
}

HRESULT NumberSprite::GetDigitPitch(int* pitch, int* groupGap) {
    if (pitch) *pitch = pitch_;
    if (groupGap) *groupGap = gap_;
    return S_OK;
}

HRESULT NumberSprite::SetValue(int64_t v, bool animated) {
    // The maximum is tested first, so a minimum above the maximum wins.
    if (v > maximum_) v = maximum_;
    if (v <= minimum_) v = minimum_;
    const int64_t old = value_;
    // An unchanged 0 is laid out again: that is how a new number shows its first digit.
    if (v == old && v != 0) return S_OK;
    const bool rising = v > old;
    value_ = v;
    const int oldDigits = shownDigits_;
    shownDigits_ = DecimalDigits(v);
    // Runs to the larger of the new and old digit counts, so places the number no longer uses get
    // hidden; it never goes past digitCount_.
    const int last = std::max(shownDigits_, oldDigits);
    for (int k = 0; k < last && k < digitCount_; ++k) {
        if (size_t(k) >= digits_.size()) {
            // Creation stops at the first place the factory cannot fill, which leaves the higher
            // places without sprites.
            if (!factory_.Get()) break;
            ref_ptr<IUnknown> made(factory_->CreateInstance());
            auto* digit = dynamic_cast<DigitSprite*>(made.Get());
            if (!digit) break;
            digits_.emplace_back(digit);
            digit->LoadImage(imageName_.c_str(), cellWidth_, cellHeight_);
            AddChild(digit, 0);
        }
        // A negative number shows the digits of its magnitude.
        const int d = int(std::llabs((v / Power10(k)) % 10));
        // For v 4071, place 2 gets 4071 / 100 = 40, then 40 % 10 = 0; places from shownDigits_ up
        // are hidden.
        const bool shown = k < shownDigits_;
        DigitSprite* digit = digits_[size_t(k)].Get();
        // Animated digits get their mode before the digit; plain digits get it after.
        if (animated) {
            digit->SetMode(shown ? 1 : 0);
            digit->SetDigitMode(d, rising, shown);
        } else {
            digit->SetDigit(d);
            digit->SetMode(shown ? 1 : 0);
        }
    }
    return S_OK;
}

HRESULT NumberSprite::AddValue(int64_t delta, bool animated) {
    if (!animated) return SetValue(value_ + delta, false);
    // Step takes a chunk whenever the timer's phase is 1.
    timer_.Set(0, 1);
    pending_ += delta;
    // pending_ is held so that value_ + pending_ stays in range: with maximum 999 and value 990, a
    // pending 50 becomes 9.
    if (pending_ > 0) {
        if (pending_ > maximum_ - value_) pending_ = maximum_ - value_;
    } else if (pending_ < minimum_ - value_) {
        pending_ = minimum_ - value_;
    }
    return S_OK;
}

void NumberSprite::GetDigitOffset(int out[2], int n) {
    // There is one gap per full group of three after the first, so n 7 has 2 gaps. With pitch 20,
    // cell 24 and gap 6, seven digits are 6 × 20 + 24 + 12 = 156 wide.
    const int groups = (n - 1) / 3;
    out[0] = cellWidth_ < pitch_ ? n * pitch_ + groups * gap_ : (n - 1) * pitch_ + cellWidth_ + groups * gap_;
    out[1] = cellHeight_;
}

HRESULT NumberSprite::SetOption(bool clip) {
    // Takes effect at the next SetPosition or SetSize, which both call UpdateClip.
    clip_ = clip;
    return S_OK;
}

bool NumberSprite::IsAnimating() {
    for (ref_ptr<DigitSprite>& d : digits_)
        if (d->IsAnimating()) return true;
    return false;
}

HRESULT NumberSprite::SetPositionAndLayout(float x, float y, float z) {
    GearSprite::SetPosition(int(x), int(y), int(z));
    UpdateClip();
    return S_OK;
}

void NumberSprite::SetPosition(const float position[3]) { SetPositionAndLayout(position[0], position[1], position[2]); }

void NumberSprite::SetSize(int width, int height) {
    GearSprite::SetSize(width, height);
    UpdateClip();
}

void NumberSprite::UpdateClip() {
    if (!clip_) {
        SetClipRect(nullptr);
        return;
    }
    // The clip rectangle is the sprite's local position and size.
    const int x = int(LocalState().position[0]), y = int(LocalState().position[1]);
    const RECT clip{x, y, x + LocalState().size[0], y + LocalState().size[1]};
    SetClipRect(&clip);
}

// Re-adds any existing separator that has no parent.
void NumberSprite::OnAttach() {
    for (ref_ptr<GearSpriteBg>& s : separators_)
        if (s.Get() && !s->HasParent()) AddChild(s.Get(), 0);
}

void NumberSprite::Step() {
    const int n = shownDigits_;
    // base is the x of the ones digit; higher places go left from it.
    int base = 0;
    switch (align_) {
    case 0: base = LocalState().size[0] - cellWidth_; break;
    // For left alignment, with n 5, pitch 20 and gap 6, base is 86 and place 4 sits at 86 - 6 - 80
    // = 0.
    case 1: base = (n - 1) * pitch_ + ((n - 1) / 3) * gap_; break;
    case 2: base = LocalState().size[0] / 2 + (n * pitch_ + ((n - 1) / 3) * gap_) / 2 - pitch_; break;
    default: break;
    }
    for (size_t i = 0; i < digits_.size(); ++i) {
        const int k = int(i);
        DigitSprite* d = digits_[i].Get();
        if (k < n) {
            // One gap is added for each full group of three places below k.
            d->SetPosition(base - gap_ * (k / 3) - pitch_ * k, 0, 0);
            d->SetMode(1);
        } else {
            d->SetMode(0);
        }
    }
    for (int e = 0; e < 5; ++e) {
        GearSpriteBg* s = separators_[e].Get();
        if (!s) continue;
        // Separator e sits between places 3e + 2 and 3e + 3 and shows only with more than 3(e + 1)
        // digits, so n 7 shows separators 0 and 1.
        const bool shown = 3 * (e + 1) < n;
        s->SetVisible(shown);
        if (shown) s->SetPosition(separatorOffset_[0] + base - e * (3 * pitch_ + gap_), separatorOffset_[1], 0);
    }

    // The count: one place of the pending amount per step, its lowest first.
    if (timer_.GetPhase() == 1) {
        if (pending_ != 0) {
            // Each chunk is the lowest non-zero place of pending_: 3200 gives 100, so that count
            // runs in 32 chunks of 100. The 10^18 bound keeps step × 10 from overflowing.
            int64_t step = pending_ > 0 ? 1 : -1;
            while (std::llabs(step) < 1000000000000000000LL && pending_ % (step * 10) == 0) step *= 10;
            SetValue(value_ + step, true);
            pending_ -= step;
            timer_.Set(0, 2);
        } else {
            // With nothing pending, the timer rests at phase 0.
            timer_.Set(0, 0);
        }
    } else if (timer_.GetPhase() == 2 && timer_.GetTime() > 40) {
        // Phase 2 waits until the counter passes 40, then returns to phase 1 for the next chunk.
        timer_.Set(0, 1);
    }
}
