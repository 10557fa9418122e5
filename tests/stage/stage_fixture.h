// The frame services on the headless backend with a frame clock on virtual time: Frame(ms)
// moves the clock and runs one frame of the root job, as the application's frame step does.
// Jobs the test adds are kept alive by the test.
#pragma once
#include <gtest/gtest.h>

#include "tests/support/frame_services.h"

class StageFrame : public gear_test::FrameServicesTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartServices(0, 0, false)); }
    void TearDown() override {
        BeforeStop();
        StopServices();
    }
    // What the test holds that must go before the services.
    virtual void BeforeStop() {}

    void Frame(uint32_t ms = 16) {
        now += ms;
        platform.WaitUntil(1000 + now);
        counter->Update();
        root->RunFrame();
    }
    // Frames of 10 ms until the clock has moved ms since the last frame, then the rest.
    void FramesFor(uint32_t ms) {
        for (; ms > 10; ms -= 10) Frame(10);
        Frame(ms);
    }

    uint32_t now = 0;
};
