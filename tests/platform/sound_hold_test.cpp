#include "platform/sound_hold.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <utility>
#include <vector>

#include "platform/pcm_mixer.h"
#include "platform/thread_priority.h"

namespace {

using plat::GapWatch;
using plat::SoundHold;

TEST(SoundHold, GrowsInStepsTo300Ms) {
    const struct {
        uint32_t heard;
        int64_t lateMs;
        uint32_t next;
    } cases[] = {
        {SoundHold::kFirstFrames, 0, 3072},  // 35 ms, then 70 ms
        {3072, 0, 6615},                     // then 150 ms
        {6615, 0, 13230},                    // then 300 ms
        {13230, 0, 13230},                   // no further
        {20000, 0, 20000},                   // a longer hold stays
        {4410, 0, 6615},                     // one between the steps takes the next
        {1000, 0, SoundHold::kFirstFrames},
        // A step shorter than twice the wait is passed over.
        {SoundHold::kFirstFrames, 34, 3072},
        {SoundHold::kFirstFrames, 35, 6615},
        {SoundHold::kFirstFrames, 75, 6615},
        {SoundHold::kFirstFrames, 76, 13230},
        {SoundHold::kFirstFrames, 900, 13230},  // no further than the last step
        {6615, 900, 13230},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SoundHold::After(c.heard, c.lateMs * 1000), c.next) << c.heard << " frames, " << c.lateMs << " ms late";
    EXPECT_LE(SoundHold::HeldUs(SoundHold::kFirstFrames), 35000) << "a sound follows its click closely";
}

// Blocks of the hold asked for at the times given (ms): how late each was (ms, rounded).
std::vector<int> Lateness(uint32_t hold, const std::vector<double>& atMs) {
    GapWatch watch(hold);
    std::vector<int> late;
    for (const double at : atMs) late.push_back(static_cast<int>((watch.Block(static_cast<int64_t>(at * 1000), hold) + 500) / 1000));
    return late;
}

// Which blocks were later than `ms`.
std::vector<int> LaterThan(const std::vector<int>& late, int ms) {
    std::vector<int> which;
    for (size_t i = 0; i < late.size(); ++i)
        if (late[i] > ms) which.push_back(static_cast<int>(i));
    return which;
}

// Blocks of 1536 frames (34.83 ms) on time from `from`, each `late` ms later than its turn.
std::vector<double> OnTime(size_t n, double from = 0, double late = 0) {
    std::vector<double> at;
    for (size_t i = 0; i < n; ++i) at.push_back(from + i * 1536 * 1000.0 / 44100 + late);
    return at;
}

TEST(GapWatch, SaysHowLateEachBlockWasAskedFor) {
    const uint32_t hold = SoundHold::kFirstFrames;
    EXPECT_EQ(LaterThan(Lateness(hold, OnTime(100)), 0), std::vector<int>{});

    // Woken 30 ms late now and then, each time catching up by the next block.
    std::vector<double> jitter = OnTime(100);
    for (size_t i = 10; i < jitter.size(); i += 30) jitter[i] += 30;
    const std::vector<int> late = Lateness(hold, jitter);
    EXPECT_EQ(LaterThan(late, 0), (std::vector<int>{10, 40, 70}));
    EXPECT_EQ(late[40], 30);

    // Kept waiting 80 ms at block 40, longer than the hold: the server ran dry and waited, and
    // the blocks after it are due that much later.
    std::vector<double> stalled = OnTime(40);
    for (double t : OnTime(60, stalled.back() + 80 + 34.83)) stalled.push_back(t);
    const std::vector<int> afterGap = Lateness(hold, stalled);
    EXPECT_EQ(LaterThan(afterGap, 0), std::vector<int>{40});
    EXPECT_EQ(afterGap[40], 80);
}

// Under a long hold, the server may wait for less than the allowance (a stream that ran dry
// waits to be filled again): the blocks after it are due that much later for good, and a lateness
// that lasts is forgotten within two spans of 2 s, where the server's waits would add up over the
// run into a lateness no block had.
TEST(GapWatch, ALatenessThatLastsIsTheServerHavingWaited) {
    const uint32_t hold = SoundHold::kMostFrames, block = SoundHold::kFirstFrames;
    const double blockMs = block * 1000.0 / SoundHold::kRate;
    GapWatch watch(hold);
    std::vector<int> late;
    for (int i = 0; i < 400; ++i) {
        const double at = i * blockMs + (i >= 100 ? 200 : 0);
        late.push_back(static_cast<int>((watch.Block(static_cast<int64_t>(at * 1000), block) + 500) / 1000));
    }
    EXPECT_EQ(late[99], 0);
    EXPECT_EQ(late[100], 200);
    EXPECT_EQ(late[101], 200) << "within a span it is lateness still";
    EXPECT_EQ(LaterThan(std::vector<int>(late.begin() + 100 + 4000 / 35, late.end()), 0), std::vector<int>{});
}

TEST(GapWatch, AServerSlowToStartAStreamIsNotLate) {
    // The first block, then nothing for a second and a half while the server starts.
    std::vector<double> at{0};
    for (double t : OnTime(100, 1500)) at.push_back(t);
    EXPECT_EQ(LaterThan(Lateness(SoundHold::kFirstFrames, at), 0), std::vector<int>{});
}

// A block: how late it came (ms) and how long the feeding thread waited for a processor since
// the block before (ms, -1 not known).
struct Late {
    double lateMs, waitedMs;
};

// Which blocks call for a longer hold of `frames`, and the wait the last of them asks to ride out.
std::pair<std::vector<int>, int64_t> Steps(uint32_t frames, const std::vector<Late>& blocks) {
    plat::HoldJudge judge;
    std::vector<int> steps;
    for (size_t i = 0; i < blocks.size(); ++i)
        if (judge.Block(frames, static_cast<int64_t>(blocks[i].lateMs * 1000),
                        blocks[i].waitedMs < 0 ? -1 : static_cast<int64_t>(blocks[i].waitedMs * 1000)))
            steps.push_back(static_cast<int>(i));
    return {steps, judge.LateUs() / 1000};
}

TEST(HoldJudge, StepsOnlyAfterTheThreadsOwnWaitNearlyEmptiedTheHold) {
    const uint32_t first = SoundHold::kFirstFrames, second = SoundHold::kSecondFrames;
    const struct {
        const char* what;
        uint32_t frames;
        std::vector<Late> blocks;
        std::vector<int> steps;
        int64_t rideOutMs;  // of the last step
    } cases[] = {
        {"on time", first, {{0, 0.2}, {1, 0.3}, {0, 0}}, {}, 0},
        {"kept from its processor, the server nearly empty", first, {{0, 0.1}, {30, 29}, {0, 0}}, {1}, 29},
        {"the server emptied", first, {{0, 0}, {90, 88}}, {1}, 88},
        {"a wait short of three quarters of the hold", first, {{0, 0}, {24, 24}}, {}, 0},
        {"late without waiting: a server or machine that stalled", first, {{0, 0}, {90, 1}, {40, 0}}, {}, 0},
        {"the wait only a part of the lateness", first, {{0, 0}, {90, 20}}, {}, 0},
        {"a wait that began before the block before", first, {{0, 0}, {10, 14}, {28, 14}}, {2}, 28},
        {"waits long before do not count", first, {{0, 15}, {0, 15}, {0, 15}, {30, 0}}, {}, 0},
        {"the system does not say: all the lateness counts", first, {{0, -1}, {30, -1}, {20, -1}}, {1}, 30},
        {"a longer hold rides out what emptied the first", second, {{0, 0}, {45, 45}}, {}, 0},
        {"and steps again when the wait nearly empties it", second, {{0, 0}, {60, 60}}, {1}, 60},
        {"a starved thread, again and again", first, {{0, 0}, {40, 40}, {0, 0}, {150, 150}}, {1, 3}, 150},
    };
    for (const auto& c : cases) {
        const auto [steps, rideOut] = Steps(c.frames, c.blocks);
        EXPECT_EQ(steps, c.steps) << c.what;
        if (!c.steps.empty()) {
            EXPECT_EQ(rideOut, c.rideOutMs) << c.what;
        }
    }
}

TEST(HoldJudge, AStarvedThreadReaches300MsInAsFewStepsAsItsWaitsAsk) {
    // Waits a feeding thread without real-time priority met with two busy programs on each of
    // its processors: each step is taken from the hold then playing.
    const std::vector<Late> waits{{0, 0}, {31, 30}, {0, 2}, {66, 65}, {0, 1}, {20, 20}, {180, 178}, {0, 0}};
    uint32_t hold = SoundHold::kFirstFrames;
    std::vector<uint32_t> holds;
    plat::HoldJudge judge;
    for (const Late& w : waits) {
        if (!judge.Block(hold, static_cast<int64_t>(w.lateMs * 1000), static_cast<int64_t>(w.waitedMs * 1000))) continue;
        hold = SoundHold::After(hold, judge.LateUs());
        holds.push_back(hold);
        judge = plat::HoldJudge();  // a device of its own, judged afresh
    }
    EXPECT_EQ(holds, (std::vector<uint32_t>{SoundHold::kSecondFrames, SoundHold::kThirdFrames, SoundHold::kMostFrames}));
}

// The scheduler's calls, recorded.
struct SchedulerTwin {
    static inline bool realTime = false;
    static inline long limit = -1;
    static inline std::vector<int> asked;
    static const plat::SchedulerCalls& Calls() {
        static const plat::SchedulerCalls calls{
            [] { return realTime; }, [] { return limit; },
            [](int priority) {
                asked.push_back(priority);
                return true;
            },
            [] { return int64_t{-1}; }};
        return calls;
    }
    static void Reset(bool rt, long lim) {
        realTime = rt;
        limit = lim;
        asked.clear();
    }
};

TEST(ThreadPriority, AsksForRoundRobinWithinTheAudioGroupsLimit) {
    const struct {
        bool realTime;
        long limit;
        std::vector<int> asked;
    } cases[] = {
        {false, -1, {4}},  // no bound
        {false, 99, {4}},
        {false, 2, {2}},  // an audio group's lower limit
        {false, 0, {4}},  // none granted: a thread with CAP_SYS_NICE still gets it
        {true, -1, {}},   // SDL's own request went through
    };
    for (const auto& c : cases) {
        SchedulerTwin::Reset(c.realTime, c.limit);
        const int priority = plat::KeepAheadOfOrdinaryWork(SchedulerTwin::Calls(), 4);
        EXPECT_EQ(SchedulerTwin::asked, c.asked) << c.limit;
        EXPECT_EQ(priority, c.asked.empty() ? 0 : c.asked[0]);
    }
}

TEST(ThreadPriority, TheMixersLockLendsItsHolderAWaitersPriority) {
    plat::PcmMixer mixer;
    EXPECT_EQ(mixer.LockProtocol(), PTHREAD_PRIO_INHERIT);
}

}  // namespace
