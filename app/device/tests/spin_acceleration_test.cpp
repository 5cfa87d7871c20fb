// A held delay spin arrow takes more steps per repeat the longer it is held.
#include "device/SpinAcceleration.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SpinAcceleration, StepsGrowWithTheHoldAndAReleaseStartsOver)
{
    CSpinAcceleration accel(CSpinAcceleration::DelayStages());
    EXPECT_EQ(accel.Steps(10000), 1) << "a click without a hold";

    accel.Press(1000);
    struct Case
    {
        std::uint64_t now;
        int steps;
    };
    const Case cases[] = {{1000, 1}, {2999, 1},  {3000, 2},   {3999, 2}, {4000, 4},
                          {5999, 4}, {6000, 10}, {60000, 10}, {500, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.now));
        EXPECT_EQ(accel.Steps(c.now), c.steps);
    }

    // A second press while held (the key's own repeat) keeps the hold's start.
    accel.Press(5500);
    EXPECT_EQ(accel.Steps(6000), 10);
    accel.Release();
    EXPECT_EQ(accel.Steps(6000), 1);
    accel.Press(7000);
    EXPECT_EQ(accel.Steps(8000), 1) << "a new hold starts from one step";
    EXPECT_EQ(accel.Steps(9000), 2);
}

} // namespace
