// Round numbers for a value axis: ticks a whole 1, 2 or 5 times a power of
// ten apart (never closer than a tenth of a degree, the readings' own
// resolution), the axis running from one tick to another.
#pragma once

namespace tk52 {

struct AxisTicks {
    double min = 0, max = 0;  // both multiples of step
    double step = 1;
    int count = 2;     // ticks from min to max, both ends included
    int decimals = 0;  // for the labels: 1 below a whole step, else 0
};

// The smallest round axis holding lo..hi with at most `maxTicks` ticks (at
// least 2). lo above hi are taken the other way round; lo equal to hi gets a
// step either side.
AxisTicks RoundTicks(double lo, double hi, int maxTicks = 8);

}  // namespace tk52
