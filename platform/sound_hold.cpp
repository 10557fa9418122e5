#include "platform/sound_hold.h"

namespace plat {

uint32_t SoundHold::After(uint32_t frames) {
    // Each step costs a gap: under a load that outlasts the second step the last comes at once.
    for (const uint32_t step : {kFirstFrames, kSecondFrames, kMostFrames})
        if (step > frames) return step;
    return frames;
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
        earliest_ = start;
        return true;
    }
    earliest_ = std::min(earliest_, start);
    return false;
}

bool GapJudge::Starved(int64_t nowUs, uint32_t frames) {
    if (frames > SoundHold::kFirstFrames) return true;
    const bool second = heard_ && nowUs - lastUs_ <= kPairUs;
    heard_ = true;
    lastUs_ = nowUs;
    return second;
}

}  // namespace plat
