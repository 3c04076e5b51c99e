// Window layouts are given in twips (1/1440 inch). At 96 dots per inch 15
// twips are one pixel; on other screens the pixel count follows the screen's
// logical dpi.
#pragma once

#include <cmath>

namespace tk52 {

constexpr int kTwipsPerInch = 1440;

// Pixels for a length in twips at the given logical dpi, rounded to nearest.
inline int twipsToPx(int twips, double dpi) {
    return static_cast<int>(std::lround(static_cast<double>(twips) * dpi / kTwipsPerInch));
}

// The same at the primary screen's logical dpi (96 without a screen).
int twipsToPx(int twips);
double ScreenLogicalDpi();

}  // namespace tk52
