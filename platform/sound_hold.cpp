#include "platform/sound_hold.h"

#include <algorithm>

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

bool EndsInSound(const int16_t* frames, size_t count) {
    // The last 10 ms: a sound that ended before them is over by the time the gap comes.
    const size_t tail = std::min<size_t>(count, SoundHold::kRate / 100);
    const int16_t* end = frames + 2 * count;
    return std::any_of(end - 2 * tail, end, [](int16_t v) { return v != 0; });
}

}  // namespace plat
