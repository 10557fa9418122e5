/*
 * These tests check the GearCounter frame clock and the GearTimeCounter stopwatch against a
 * virtual millisecond clock. Update returns the ticks since the previous Update, returns 0 on the
 * first Update after creation or Reset, drops time while paused, and copes with the 32-bit tick
 * count wrapping. TimeCounterTest creates a counter through the interface registry and publishes
 * it as the IGCounter singleton. The stopwatch then advances only when that published counter
 * updates. With no counter published, the stopwatch shows one error box and reads zero.
 */
#include <gtest/gtest.h>

#include "engine/registry/counter.h"
#include "engine/classes/class_table.h"
#include "engine/registry/if_singleton.h"
#include "engine/registry/interface_mng.h"
#include "engine/base/ref_ptr.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "tests/support/registry_scope.h"

namespace {

TEST(GearCounterTest, DeltaOnTheVirtualClock) {
    plat::ScopedVirtualClock time(1000);
    ref_ptr<GearCounter> counter(new GearCounter);
    // There is no earlier tick to measure against yet.
    EXPECT_EQ(counter->Update(), 0);  // first tick
    time.clock().Advance(16);
    EXPECT_EQ(counter->Update(), 16);
    EXPECT_EQ(counter->GetDelta(), 16);
    EXPECT_EQ(counter->GetTime(), 16);
    time.clock().Advance(17);
    counter->Update();
    // GetTime accumulates the deltas: 16 + 17 = 33.
    EXPECT_EQ(counter->GetTime(), 33);

    counter->Reset(500);
    EXPECT_EQ(counter->GetTime(), 500);
    EXPECT_EQ(counter->GetDelta(), 0);
    time.clock().Advance(40);
    // Reset makes the next Update a first tick, so the 40 ms before it are lost and the time
    // reaches 500 + 10 = 510.
    EXPECT_EQ(counter->Update(), 0);  // first tick again after Reset
    time.clock().Advance(10);
    EXPECT_EQ(counter->Update(), 10);
    EXPECT_EQ(counter->GetTime(), 510);
}

TEST(GearCounterTest, WrapOfTheTickCountIsHarmless) {
    // The clock starts 16 ticks below 2^32. After advancing 0x20 it reads 0x10, and 0x10 -
    // 0xFFFFFFF0 taken modulo 2^32 is 0x20.
    plat::ScopedVirtualClock time(0xFFFFFFF0u);
    ref_ptr<GearCounter> counter(new GearCounter);
    counter->Update();
    time.clock().Advance(0x20);  // passes 2^32
    EXPECT_EQ(time.clock().NowMs(), 0x10u);
    EXPECT_EQ(counter->Update(), 0x20);
    EXPECT_EQ(counter->GetTime(), 0x20);
}

TEST(GearCounterTest, PauseDropsTime) {
    plat::ScopedVirtualClock time;
    ref_ptr<GearCounter> counter(new GearCounter);
    counter->Update();
    time.clock().Advance(20);
    counter->Update();
    counter->SetPause(true);
    EXPECT_TRUE(counter->IsPaused());
    time.clock().Advance(300);
    EXPECT_EQ(counter->Update(), 0);
    time.clock().Advance(300);
    EXPECT_EQ(counter->Update(), 0);
    // The 600 ms that passed while paused added nothing to the time.
    EXPECT_EQ(counter->GetTime(), 20);
    counter->SetPause(false);
    time.clock().Advance(16);
    EXPECT_EQ(counter->Update(), 16);  // only the last frame, never the paused time
    EXPECT_EQ(counter->GetTime(), 36);
}

class TimeCounterTest : public gear_test::RegistryTest {
protected:
    // This registers the factories so that CreateInstance can find CLSID_GearCounter.
    void SetUp() override { GearRegisterFactories(); }

    IGCounter* PublishClock() {
        ref_ptr<IGCounter> counter;
        EXPECT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCounter, counter.ReceiveUnknown()), S_OK);
        EXPECT_NE(dynamic_cast<GearCounter*>(counter.Get()), nullptr);
        // The stopwatch built later reads its time from this singleton, so publishing has to come
        // first.
        GearIfSingleton<IGCounter>::SetInstance(IID_IGCounter, counter.Get());
        return GearIfSingleton<IGCounter>::GetInstance(IID_IGCounter);
    }

    plat::ScopedVirtualClock time_{100};
};

TEST_F(TimeCounterTest, StopwatchFollowsTheFrameClock) {
    IGCounter* clock = PublishClock();
    ASSERT_NE(clock, nullptr);
    clock->Update();
    time_.clock().Advance(70);
    clock->Update();

    GearTimeCounter watch;
    // Set takes a starting time and a phase.
    watch.Set(0, 3);
    EXPECT_EQ(watch.GetTime(), 0);
    EXPECT_EQ(watch.GetPhase(), 3);
    time_.clock().Advance(50);
    EXPECT_EQ(watch.GetTime(), 0);  // moves only in frame-clock steps
    clock->Update();
    EXPECT_EQ(watch.GetTime(), 50);

    clock->SetPause(true);
    time_.clock().Advance(1000);
    clock->Update();
    EXPECT_EQ(watch.GetTime(), 50);
    clock->SetPause(false);
    time_.clock().Advance(5);
    clock->Update();
    EXPECT_EQ(watch.GetTime(), 55);

    // The watch restarts from 200, and the next frame adds 10.
    watch.Set(200, 4);
    time_.clock().Advance(10);
    clock->Update();
    EXPECT_EQ(watch.GetTime(), 210);
    EXPECT_EQ(watch.GetPhase(), 4);
}

TEST_F(TimeCounterTest, StopwatchWithoutClockReportsAndReadsZero) {
    plat::ScopedRecordingSink boxes;
    GearTimeCounter watch;
    // Constructing the watch with no published counter shows exactly one box.
    ASSERT_EQ(boxes.sink().shown.size(), 1u);
    // The caption and text are stored in CP932 and converted to UTF-8 before comparing.
    EXPECT_EQ(plat::Cp932ToUtf8(boxes.sink().shown[0].caption), "エラー");
    EXPECT_EQ(plat::Cp932ToUtf8(boxes.sink().shown[0].text), "GearTimeCounter:ベースとなるカウンターがセットされていません");
    watch.Set(40, 2);
    EXPECT_EQ(watch.GetTime(), 0);
    EXPECT_EQ(watch.GetPhase(), 2);
}

}  // namespace
