// Round tick numbers for the trend window's value axis.
#include <gtest/gtest.h>

#include <cmath>

#include "tk52/ui/AxisTicks.h"

namespace tk52 {
namespace {

TEST(AxisTicks, RoundStepsFromTickToTick) {
    struct Case {
        double lo, hi;
        double min, max, step;
        int decimals;
    };
    const Case cases[] = {
        {24.7, 25.9, 24.6, 26.0, 0.2, 1},   // a settled sensor: fifths of a degree
        {24.6, 26.4, 24.5, 26.5, 0.5, 1},   // a little more: halves
        {23.73, 26.92, 23.5, 27.0, 0.5, 1},  // two stops of 0.5 either side
        {-4.23, 28.53, -5, 30, 5, 0},       // wider: whole fives
        {0, 50, 0, 50, 10, 0},              // nothing shown yet
        {-200, 850, -200, 1000, 200, 0},    // a thermocouple's whole range
        {25.0, 25.0, 24.9, 25.1, 0.1, 1},   // a flat line gets a step either side
        {26.0, 24.0, 24.0, 26.0, 0.5, 1},   // bounds the wrong way round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
        const AxisTicks t = RoundTicks(c.lo, c.hi);
        EXPECT_NEAR(t.min, c.min, 1e-9);
        EXPECT_NEAR(t.max, c.max, 1e-9);
        EXPECT_NEAR(t.step, c.step, 1e-12);
        EXPECT_EQ(t.decimals, c.decimals);
        EXPECT_EQ(t.count, static_cast<int>(std::lround((t.max - t.min) / t.step)) + 1);
        EXPECT_LE(t.count, 8);
        EXPECT_LE(t.min, std::min(c.lo, c.hi));
        EXPECT_GE(t.max, std::max(c.lo, c.hi));
    }
    // Fewer ticks allowed: a coarser step.
    EXPECT_NEAR(RoundTicks(24.6, 26.4, 4).step, 1.0, 1e-12);
}

}  // namespace
}  // namespace tk52
