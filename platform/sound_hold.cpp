#include "platform/sound_hold.h"

#include <algorithm>

namespace plat {

uint32_t SoundHold::After(uint32_t frames, int64_t lateUs) {
    // Each step costs a gap or nearly one.
    uint32_t next = frames;
    for (const uint32_t step : {kFirstFrames, kSecondFrames, kThirdFrames, kMostFrames}) {
        if (step <= frames) continue;
        next = step;
        if (HeldUs(step) >= 2 * lateUs) break;
    }
    return next;
}

void GapWatch::Anchor(int64_t nowUs, int64_t start) {
    earliest_ = earliestBefore_ = start;
    spanFromUs_ = nowUs;
}

int64_t GapWatch::Block(int64_t nowUs, uint32_t frames) {
    // When the sound handed over so far would have started playing, had none of it waited.
    const int64_t start = nowUs - handed_ * 1000000 / SoundHold::kRate;
    const bool settled = handed_ >= kSettleFrames;
    handed_ += frames;
    if (!settled || !anchored_) {
        Anchor(nowUs, start);
        anchored_ = settled;
        return 0;
    }
    if (nowUs - spanFromUs_ >= kSpanUs) {
        earliestBefore_ = earliest_;
        earliest_ = start;
        spanFromUs_ = nowUs;
    }
    const int64_t late = std::max<int64_t>(0, start - std::min(earliest_, earliestBefore_));
    // The server waited: what plays from now on is that much later.
    if (late > Allowance()) Anchor(nowUs, start);
    earliest_ = std::min(earliest_, start);
    return late;
}

bool HoldJudge::Block(uint32_t frames, int64_t lateUs, int64_t waitedUs) {
    const int64_t own = waitedUs < 0 ? lateUs : std::min(lateUs, waitedBefore_ + waitedUs);
    waitedBefore_ = std::max<int64_t>(0, waitedUs);
    if (own < SoundHold::NearlyEmptyUs(frames)) return false;
    lateUs_ = own;
    return true;
}

}  // namespace plat
