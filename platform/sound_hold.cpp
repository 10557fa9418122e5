#include "platform/sound_hold.h"

#include <algorithm>

namespace plat {

uint32_t SoundHold::After(uint32_t frames, int64_t lateUs) {
    // Each step costs a gap: a step that would hear the same wait again is passed over.
    uint32_t next = frames;
    for (const uint32_t step : {kFirstFrames, kSecondFrames, kMostFrames}) {
        if (step <= frames) continue;
        next = step;
        if (RiddenOutUs(step) >= lateUs) break;
    }
    return next;
}

void LoadWatch::Count(double perProcessor) {
    counts_[next_] = perProcessor;
    next_ = (next_ + 1) % kCounts;
    if (next_ == 0) known_ = true;
}

double LoadWatch::Level() const {
    if (!Known()) return 0;
    std::array<double, kCounts> sorted = counts_;
    std::nth_element(sorted.begin(), sorted.begin() + kCounts / 2, sorted.end());
    return sorted[kCounts / 2];
}

bool GapWatch::Block(int64_t nowUs, uint32_t frames) {
    // When the sound handed over so far would have started playing, had none of it waited.
    const int64_t start = nowUs - handed_ * 1000000 / SoundHold::kRate;
    const bool settled = handed_ >= kSettleFrames;
    handed_ += frames;
    if (!settled || !anchored_) {
        earliest_ = start;
        anchored_ = settled;
        return false;
    }
    if (start - earliest_ > Allowance()) {
        // The server waited: what plays from now on is that much later.
        lateUs_ = start - earliest_;
        earliest_ = start;
        return true;
    }
    earliest_ = std::min(earliest_, start);
    return false;
}

bool GapJudge::Starved(int64_t nowUs, uint32_t frames, int64_t lateUs, double load) {
    if (frames > SoundHold::kFirstFrames) {
        starvedLateUs_ = lateUs;
        return true;
    }
    if (load >= SoundHold::kStarvedLoad) {
        starvedLateUs_ = SoundHold::RiddenOutUs(SoundHold::kMostFrames);
        return true;
    }
    if (lateUs <= kStallUs) return false;
    const bool second = heard_ && nowUs - lastUs_ <= kPairUs;
    if (second) starvedLateUs_ = std::min(lateUs, lastLateUs_);
    heard_ = true;
    lastUs_ = nowUs;
    lastLateUs_ = lateUs;
    return second;
}

}  // namespace plat
