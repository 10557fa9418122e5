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

TEST(SoundHold, GrowsAfterEachGapTo300MsAndNeverShrinks) {
    const struct {
        uint32_t heard, next;
    } cases[] = {
        {SoundHold::kFirstFrames, 3840},  // 35 ms, then 87 ms
        {3840, 13230},                    // then 300 ms
        {13230, 13230},                   // no further
        {20000, 20000},                   // a longer hold stays
        {8820, 13230},                    // one between the steps takes the next
        {1000, SoundHold::kFirstFrames},
    };
    for (const auto& c : cases) EXPECT_EQ(SoundHold::After(c.heard), c.next) << c.heard;
    EXPECT_LE(SoundHold::kFirstFrames * 1000 / SoundHold::kRate, 35u) << "a sound follows its click closely";
}

TEST(SoundHold, AStepThatWouldHearTheSameWaitAgainIsPassedOver) {
    const struct {
        uint32_t heard;
        int64_t lateMs;
        uint32_t next;
    } cases[] = {
        {SoundHold::kFirstFrames, 60, 3840},   // 87 ms rides out 60 ms
        {SoundHold::kFirstFrames, 108, 3840},  // and up to 108 ms
        {SoundHold::kFirstFrames, 115, 13230},
        {SoundHold::kFirstFrames, 900, 13230},  // no further than the last step
        {3840, 0, 13230},
        {13230, 900, 13230},
    };
    for (const auto& c : cases) EXPECT_EQ(SoundHold::After(c.heard, c.lateMs * 1000), c.next) << c.heard << " " << c.lateMs;
}

// Programs running or waiting for a processor, counted 35 ms apart on eight processors: on the
// machine alone, with a busy loop on each processor, and with five on each.
const std::vector<int> kAlone{10, 6, 9, 7, 7, 5, 5, 6, 6, 6, 6, 5, 7, 9, 5, 7,
                              5,  5, 7, 5, 5, 7, 7, 7, 5, 8, 6, 8, 7, 5, 4, 6};
const std::vector<int> kBusyLoopEach{15, 18, 13, 14, 14, 13, 15, 14, 14, 13, 14, 13, 13, 13, 13, 13,
                                     13, 13, 15, 13, 13, 13, 15, 14, 13, 13, 15, 13, 15, 12, 13, 12};
const std::vector<int> kFiveBusyLoopsEach{47, 46, 47, 49, 49, 50, 45, 46, 46, 45, 46, 49, 47, 46, 49, 49,
                                          51, 48, 46, 50, 48, 47, 49, 48, 49, 54, 54, 54, 54, 52, 51, 54};

// The level a watch gives after the counts (on eight processors).
double LevelAfter(const std::vector<int>& counts) {
    plat::LoadWatch watch;
    for (const int count : counts) watch.Count(count / 8.0);
    return watch.Level();
}

std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LoadWatch, TellsAStarvedMachineAtOnceAndNotABurst) {
    const double starved = SoundHold::kStarvedLoad;
    EXPECT_GE(LevelAfter(kFiveBusyLoopsEach), starved);
    EXPECT_LT(LevelAfter(kBusyLoopEach), starved);
    EXPECT_LT(LevelAfter(kAlone), starved);

    // A build starting its jobs: a few tenths of a second far up.
    std::vector<int> burst = kBusyLoopEach;
    for (size_t i = 16; i < 28; ++i) burst[i] = 40;
    EXPECT_LT(LevelAfter(burst), starved);

    // A load that began, or ended, shows within half the counts.
    const size_t half = plat::LoadWatch::kCounts / 2 + 1;
    EXPECT_GE(LevelAfter(Joined(kBusyLoopEach, {kFiveBusyLoopsEach.begin(), kFiveBusyLoopsEach.begin() + half})), starved);
    EXPECT_LT(LevelAfter(Joined(kFiveBusyLoopsEach, {kAlone.begin(), kAlone.begin() + half})), starved);

    // Too few counts are no level.
    plat::LoadWatch watch;
    for (int i = 1; i < plat::LoadWatch::kCounts; ++i) watch.Count(kFiveBusyLoopsEach[0] / 8.0);
    EXPECT_FALSE(watch.Known());
    EXPECT_EQ(watch.Level(), 0);
    watch.Count(kFiveBusyLoopsEach[0] / 8.0);
    EXPECT_TRUE(watch.Known());
}

// Blocks of the hold asked for at the times given (ms); which of them find a gap.
std::vector<int> Gaps(uint32_t hold, const std::vector<double>& atMs) {
    GapWatch watch(hold);
    std::vector<int> gaps;
    for (size_t i = 0; i < atMs.size(); ++i)
        if (watch.Block(static_cast<int64_t>(atMs[i] * 1000), hold)) gaps.push_back(static_cast<int>(i));
    return gaps;
}

// Blocks of 1536 frames (34.83 ms) on time from `from`, each `late` ms later than its turn.
std::vector<double> OnTime(size_t n, double from = 0, double late = 0) {
    std::vector<double> at;
    for (size_t i = 0; i < n; ++i) at.push_back(from + i * 1536 * 1000.0 / 44100 + late);
    return at;
}

TEST(GapWatch, FindsTheServerRunDryOnlyWhenABlockCameLaterThanTheHold) {
    const uint32_t hold = SoundHold::kFirstFrames;
    EXPECT_EQ(Gaps(hold, OnTime(100)), std::vector<int>{});

    // Woken up to 30 ms late now and then (less than the hold): no gap.
    std::vector<double> jitter = OnTime(100);
    for (size_t i = 10; i < jitter.size(); i += 7) jitter[i] += 30;
    EXPECT_EQ(Gaps(hold, jitter), std::vector<int>{});

    // Kept waiting 80 ms at block 40: one gap, and the blocks after it on their new time are fine.
    std::vector<double> stalled = OnTime(40);
    for (double t : OnTime(60, stalled.back() + 80 + 34.83)) stalled.push_back(t);
    EXPECT_EQ(Gaps(hold, stalled), std::vector<int>{40});
    GapWatch watch(hold);
    for (const double t : stalled) watch.Block(static_cast<int64_t>(t * 1000), hold);
    EXPECT_NEAR(static_cast<double>(watch.LateUs()), 80000, 1000) << "how long the server was kept waiting";

    // Two stalls: two gaps.
    std::vector<double> twice = stalled;
    for (size_t i = 70; i < twice.size(); ++i) twice[i] += 100;
    EXPECT_EQ(Gaps(hold, twice), (std::vector<int>{40, 70}));

    // A longer hold rides out the same wait.
    std::vector<double> longer;
    for (size_t i = 0; i < 100; ++i) longer.push_back(i * 8820 * 1000.0 / 44100 + (i == 40 ? 150 : 0));
    EXPECT_EQ(Gaps(8820, longer), std::vector<int>{});
}

TEST(GapWatch, AServerSlowToStartAStreamIsNoGap) {
    // The first block, then nothing for a second and a half while the server starts.
    std::vector<double> at{0};
    for (double t : OnTime(100, 1500)) at.push_back(t);
    EXPECT_EQ(Gaps(SoundHold::kFirstFrames, at), std::vector<int>{});
}

struct Gap {
    double s, lateMs;
    uint32_t hold = SoundHold::kFirstFrames;
    double load = 1.2;
};

// Which of the gaps a judge finds starved.
std::vector<int> Starved(const std::vector<Gap>& gaps, plat::GapJudge& judge) {
    std::vector<int> starved;
    for (size_t i = 0; i < gaps.size(); ++i)
        if (judge.Starved(static_cast<int64_t>(gaps[i].s * 1e6), gaps[i].hold, static_cast<int64_t>(gaps[i].lateMs * 1000),
                          gaps[i].load))
            starved.push_back(static_cast<int>(i));
    return starved;
}

TEST(GapJudge, OnlyWaitsLongerThanStallsOrABusyMachineShowStarvation) {
    const uint32_t second = SoundHold::After(SoundHold::kFirstFrames);
    const struct {
        std::vector<Gap> gaps;
        std::vector<int> starved;
    } cases[] = {
        {{{3, 90}}, {}},
        {{{3, 90}, {5, 100}, {6, 140}}, {}},  // stalls, however close
        {{{3, 160}, {13, 170}}, {1}},         // longer waits, within 10 s
        {{{3, 160}, {14, 170}}, {}},
        {{{3, 160}, {5, 90}, {8, 170}, {9, 155}}, {2, 3}},
        {{{3, 400}}, {}},                    // one long wait alone: the game loading its first pictures
        {{{3, 60, SoundHold::kFirstFrames, 2.5}}, {0}},  // a machine shared by several programs per processor
        {{{3, 60, SoundHold::kFirstFrames, 2.4}}, {}},
        {{{40, 50, second}}, {0}},  // a longer hold came of a starved machine
        {{{3, 160}, {5, 170}, {60, 50, SoundHold::kMostFrames}}, {1, 2}},
    };
    for (const auto& c : cases) {
        plat::GapJudge judge;
        EXPECT_EQ(Starved(c.gaps, judge), c.starved) << c.gaps.size() << " gaps from " << c.gaps[0].s << " s";
    }
}

// Gaps found with a fixed 35 ms hold (seconds from the first, the feeding thread's wait in ms),
// recorded on a virtual machine without real-time priority: with a busy loop on each processor
// (load average 6 to 12 on eight), and with five (load average 13 to 50), its first 20 s.
const std::vector<Gap> kBusyLoopPerProcessor{
    {0.0, 61},    {2.0, 84},    {22.7, 91},   {30.0, 79},   {31.8, 117},  {42.9, 60},  {49.7, 84},
    {72.5, 100},  {103.0, 93},  {110.0, 124}, {111.8, 129}, {118.2, 44},  {121.6, 98}, {133.4, 52},
    {146.0, 91},  {150.4, 82},  {159.3, 96},  {161.9, 46},  {172.1, 99},  {173.1, 81}, {174.4, 89},
    {176.8, 83},  {181.4, 77},  {187.7, 45},  {189.6, 87},  {193.5, 180}, {196.0, 106}};
const std::vector<Gap> kFiveBusyLoopsPerProcessor{{0.0, 110},  {0.1, 73},   {0.3, 52},   {1.5, 86},  {12.2, 164},
                                                  {13.1, 120}, {15.5, 185}, {16.8, 44},  {18.9, 179}, {19.0, 65}};

TEST(GapJudge, AMachineThatStallsNowAndThenKeepsTheFirstHoldAndABusyOneLeavesIt) {
    plat::GapJudge judge;
    EXPECT_EQ(Starved(kBusyLoopPerProcessor, judge), std::vector<int>{});

    // A load not yet known (too few counts) leaves the pair to decide; known, it decides at the
    // first gap.
    std::vector<Gap> busy = kFiveBusyLoopsPerProcessor;
    plat::GapJudge unknownLoad;
    for (Gap& gap : busy) gap.load = 0;
    EXPECT_EQ(Starved(busy, unknownLoad).at(0), 6);
    EXPECT_EQ(SoundHold::After(SoundHold::kFirstFrames, unknownLoad.LateUs()), SoundHold::kMostFrames);
    plat::GapJudge knownLoad;
    for (Gap& gap : busy) gap.load = 5;
    EXPECT_EQ(Starved(busy, knownLoad).at(0), 0);
    EXPECT_EQ(SoundHold::After(SoundHold::kFirstFrames, knownLoad.LateUs()), SoundHold::kMostFrames);
}

TEST(GapJudge, ThePairsShorterWaitIsTheOneToRideOut) {
    const uint32_t first = SoundHold::kFirstFrames;
    plat::GapJudge judge;
    EXPECT_FALSE(judge.Starved(3000000, first, 250000));
    EXPECT_TRUE(judge.Starved(4000000, first, 160000));
    EXPECT_EQ(judge.LateUs(), 160000);
    EXPECT_TRUE(judge.Starved(5000000, first, 300000)) << "the next pair";
    EXPECT_EQ(judge.LateUs(), 160000);
    EXPECT_TRUE(judge.Starved(6000000, first, 400000));
    EXPECT_EQ(judge.LateUs(), 300000) << "the wait of the pair before is no longer counted";
    EXPECT_TRUE(judge.Starved(9000000, SoundHold::After(first), 120000));
    EXPECT_EQ(judge.LateUs(), 120000);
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
            [] { return 0.0; }, [] { return 0.0; }};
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
