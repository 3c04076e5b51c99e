#include "tk52/ui/AxisTicks.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tk52 {

AxisTicks RoundTicks(double lo, double hi, int maxTicks) {
    if (lo > hi) std::swap(lo, hi);
    maxTicks = std::max(maxTicks, 2);
    const auto fit = [lo, hi](double step, AxisTicks& t) {
        // A tiny margin keeps a bound that is a tick, give or take the
        // rounding of binary fractions, on that tick.
        const double eps = step * 1e-9;
        t.step = step;
        t.min = std::floor((lo + eps) / step) * step;
        t.max = std::ceil((hi - eps) / step) * step;
        if (t.max <= t.min) {
            t.min -= step;
            t.max += step;
        }
        t.count = static_cast<int>(std::lround((t.max - t.min) / step)) + 1;
        t.decimals = step < 1 ? 1 : 0;
    };
    AxisTicks t;
    // Steps 0.1, 0.2, 0.5, 1, 2, 5, 10, ... until the ticks are few enough.
    for (double decade = 0.1;; decade *= 10) {
        for (const double m : {1.0, 2.0, 5.0}) {
            fit(decade * m, t);
            if (t.count <= maxTicks || !std::isfinite(t.max)) return t;
        }
    }
}

}  // namespace tk52
