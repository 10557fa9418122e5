// How far ahead of what plays a sound output keeps the sound server, and how it tells
// that the server ran dry. A short hold lets a sound follow its click closely; a machine
// busy on every processor keeps the thread that feeds the server waiting longer than that,
// and the server falls silent meanwhile. So the hold starts short and, after each gap that
// shows such a machine (GapJudge), grows a step, or straight to the step that would have
// ridden out the wait heard, to at most 300 ms, never shrinking.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace plat {

class SoundHold {
public:
    static constexpr uint32_t kRate = 44100;
    // 35 ms: a sound starts about 50 ms after what asked for it.
    static constexpr uint32_t kFirstFrames = 1536;
    // 87 ms: a processor shared with one busy program now and then.
    static constexpr uint32_t kSecondFrames = 3840;
    // 300 ms: every processor shared with several; the server's own threads wait too.
    static constexpr uint32_t kMostFrames = kRate * 3 / 10;

    // The hold to take after a gap heard with `frames`, the feeding thread having come back
    // `lateUs` after its earliest (GapWatch::LateUs): the next of the three steps, or a later
    // one when the next would have heard the same wait as a gap; one already as long as the
    // last or longer stays.
    static uint32_t After(uint32_t frames, int64_t lateUs = 0);
    // Programs per processor (LoadWatch) at which a feeding thread without real-time priority
    // comes back later than the short holds every few seconds: such a machine takes the longest
    // hold at once, without the gaps that the steps would cost.
    static constexpr double kStarvedLoad = 2.5;

    // The wait of the feeding thread that a hold of `frames` rides out (GapWatch's allowance).
    static int64_t RiddenOutUs(uint32_t frames) { return int64_t{frames} * 1000000 / kRate * 5 / 4; }
};

// How many programs share each processor now, from counts of the programs running or waiting
// for one taken at the feeding thread's blocks: the median of about the last second's. The
// load average of the last minute lags a load that began or ended within it by tens of
// seconds, and a single count catches a passing burst (a build starting its jobs).
class LoadWatch {
public:
    // A second of blocks of the first hold.
    static constexpr int kCounts = 29;

    void Count(double perProcessor);
    // Known once kCounts were taken; the level is 0 before.
    bool Known() const { return known_; }
    double Level() const;

private:
    std::array<double, kCounts> counts_{};
    size_t next_ = 0;
    bool known_ = false;
};

// Watches the times at which the thread that feeds the server asks for its blocks. Without
// a gap, the sound handed over always lies between 0 and the hold ahead of what plays, so
// (time asked - sound handed over before) varies by at most the hold; once it has grown
// past that, the server must have played out everything it had and waited.
class GapWatch {
public:
    explicit GapWatch(uint32_t holdFrames) : holdFrames_(holdFrames) {}

    // A block of `frames` is asked for at `nowUs` (a monotonic clock in microseconds).
    // True when the server ran dry since the block before.
    bool Block(int64_t nowUs, uint32_t frames);
    // How much later than its earliest the block of the last gap was asked for: the wait a
    // hold must ride out.
    int64_t LateUs() const { return lateUs_; }

private:
    // The server takes a while to start a new stream; its first blocks are not judged.
    static constexpr int64_t kSettleFrames = SoundHold::kRate / 4;
    // What the moment a thread is woken, and the server's own steps, add without a gap.
    int64_t Allowance() const { return SoundHold::RiddenOutUs(holdFrames_); }

    uint32_t holdFrames_;
    int64_t handed_ = 0;  // frames handed over before the block asked for now
    int64_t earliest_ = 0;
    int64_t lateUs_ = 0;
    bool anchored_ = false;
};

// Whether the gaps heard show a machine too busy for the hold. With the first hold a gap of the
// usual length does not: a machine not starved otherwise (the game loading its first pictures,
// a virtual machine stalling as a whole) keeps the feeding thread waiting 40 to 180 ms, up to
// ten times a minute with a busy program on each processor, and every sound after a step comes
// later for the rest of the run. A gap while each processor is shared by kStarvedLoad programs
// or more does show it, as do two within 10 s that both waited longer than such stalls; so does
// every gap with a longer hold, which only such a machine has brought about.
class GapJudge {
public:
    static constexpr int64_t kPairUs = 10000000;
    // Longer than the stalls of a machine with a busy program on each processor.
    static constexpr int64_t kStallUs = 150000;

    // A gap found at `nowUs` (a monotonic clock in microseconds) with a hold of `frames`, the
    // feeding thread `lateUs` late (GapWatch::LateUs), each processor shared by `load` programs
    // (LoadWatch; 0 when not known, or for a thread at real-time priority, which they do not
    // keep waiting).
    bool Starved(int64_t nowUs, uint32_t frames, int64_t lateUs, double load = 0);
    // The wait to ride out after the last Starved that was true: the shorter of a pair's, or
    // the longest hold's on a busy machine.
    int64_t LateUs() const { return starvedLateUs_; }

private:
    bool heard_ = false;  // a gap longer than a stall
    int64_t lastUs_ = 0;
    int64_t lastLateUs_ = 0;
    int64_t starvedLateUs_ = 0;
};

}  // namespace plat
