// How far ahead of what plays a sound output keeps the sound server. A short hold lets a sound
// follow its click closely; a feeding thread kept from its processor longer than that lets the
// server fall silent. So the hold starts short and grows in steps (35, 70, 150, 300 ms) after a
// lateness that nearly emptied what the server held (HoldJudge), to the step that rides out twice
// that lateness. A grown hold is kept for the rest of the run: after a step down, the next stall
// that the longer hold rode out cuts the music, and the move itself may.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

class SoundHold {
public:
    static constexpr uint32_t kRate = 44100;
    // 35 ms: a sound starts about 50 ms after what asked for it.
    static constexpr uint32_t kFirstFrames = 1536;
    static constexpr uint32_t kSecondFrames = 3072;  // 70 ms
    // 150 ms: where the server holds apart from the block, the last step, whose stream holds what
    // that of a player's PULSE_LATENCY_MSEC=300 holds.
    static constexpr uint32_t kThirdFrames = kRate * 3 / 20;
    // 300 ms: every processor shared with several programs; the server's own threads wait too.
    static constexpr uint32_t kMostFrames = kRate * 3 / 10;

    // The hold to take after the feeding thread, holding `frames`, came `lateUs` late: the next
    // step, or a later one when the next is shorter than twice that wait (the waits of a busy
    // processor come in a long tail: one that nearly emptied a hold tells of longer ones); one
    // already as long as the last or longer stays.
    static uint32_t After(uint32_t frames, int64_t lateUs = 0);

    static int64_t HeldUs(uint32_t frames) { return int64_t{frames} * 1000000 / kRate; }
    // A wait that leaves the server less than a quarter of a hold of `frames`: the wake-up of a
    // thread and the server's own steps take about that, and the server ran dry or nearly.
    static int64_t NearlyEmptyUs(uint32_t frames) { return HeldUs(frames) * 3 / 4; }
};

// Watches the times at which the thread that feeds the server asks for its blocks, and says how
// late each block was asked for against when it was due. Without a gap, the sound handed over
// always lies between 0 and the hold ahead of what plays, so (time asked - sound handed over
// before) varies by at most the hold; its least value is when blocks are due.
class GapWatch {
public:
    explicit GapWatch(uint32_t holdFrames) : holdFrames_(holdFrames) {}

    // A block of `frames` is asked for at `nowUs` (a monotonic clock in microseconds): how much
    // later than due (0 while the server starts the stream). Once that has grown past the hold,
    // the server has played out everything it had and waited: blocks are due that much later.
    int64_t Block(int64_t nowUs, uint32_t frames);

private:
    // The server takes a while to start a new stream; its first blocks are not judged.
    static constexpr int64_t kSettleFrames = SoundHold::kRate / 4;
    // A thread that came back late catches up within a few blocks; a lateness that lasts longer
    // than this is the server having waited (less than the allowance below), so blocks are due
    // from the least time of the last two such spans alone.
    static constexpr int64_t kSpanUs = 2000000;
    // What the moment a thread is woken, and the server's own steps, add without a gap.
    int64_t Allowance() const { return SoundHold::HeldUs(holdFrames_) * 5 / 4; }
    void Anchor(int64_t nowUs, int64_t start);

    uint32_t holdFrames_;
    int64_t handed_ = 0;  // frames handed over before the block asked for now
    int64_t earliest_ = 0;        // of the span that runs
    int64_t earliestBefore_ = 0;  // of the span before it
    int64_t spanFromUs_ = 0;
    bool anchored_ = false;
};

// Whether a late block calls for a longer hold. Where a click's sound shares the hold, only the
// part of the lateness that the feeding thread spent waiting for a processor counts: busy
// programs elsewhere, on processors it may not run on, or a server or machine that stalled as a
// whole do not delay it in a way a longer hold of its own rides out, and every click's sound
// after a step comes later for the rest of the run.
class HoldJudge {
public:
    // A block asked for `lateUs` after it was due (GapWatch), with a hold of `frames`, the
    // feeding thread having waited `waitedUs` for a processor since the block before (-1 when
    // the system does not say: all the lateness counts then). True when that wait nearly
    // emptied what the server held; LateUs then says the wait the next hold must ride out.
    bool Block(uint32_t frames, int64_t lateUs, int64_t waitedUs);
    int64_t LateUs() const { return lateUs_; }

private:
    // A block is due one hold after the one before; a wait that made it late may have begun
    // before that block was asked for.
    int64_t waitedBefore_ = 0;
    int64_t lateUs_ = 0;
};

}  // namespace plat
