// A test that never ends, run only by the check of the per-test time limit below
// (tests/CMakeLists.txt): the test program must end it, naming it, once its limit passes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(TimeLimit, DISABLED_RunsPastItsLimit) {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    SUCCEED() << "ran its whole time: no limit ended it";
}
