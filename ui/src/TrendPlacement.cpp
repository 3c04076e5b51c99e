/*
 * Computes window rectangles and moves no window itself. PlaceTrend tries its placements in turn
 * and returns the first that fits, with a new position for the main window when that has to move.
 * OnArea keeps the results on the screen area, and RememberedTrendPlace uses it too.
 */
#include "TrendPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace tk52 {
namespace {

constexpr int kGap = 8;
// The most a window manager's frame shifts a window it maps.
constexpr int kFrameShift = 48;

}  // namespace

QRect OnArea(QRect r, const QRect& area) {
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    // The size is cut first, or the upper bound could fall below the lower one, which std::clamp
    // does not allow. QRect's right() is left + width - 1, hence the + 1.
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
    return r;
}

TrendPlace PlaceTrend(const QRect& area, const QRect& main, int keepWidth, QSize preferred,
                      QSize smallest) {
    const int height = std::min(preferred.height(), area.height());
    const auto beside = [&](const QRect& m) -> std::optional<QRect> {
        const int right = area.right() - m.right() - kGap;
        const int left = m.left() - area.left() - kGap;
        const int room = std::max(right, left);
        if (room < smallest.width()) return std::nullopt;
        const int width = std::min(preferred.width(), room);
        const int x = right >= left ? m.right() + 1 + kGap : m.left() - kGap - width;
        return OnArea(QRect(x, m.top(), width, height), area);
    };
    if (auto r = beside(main)) return {*r, std::nullopt};

    // The main window towards the left edge, as far as the trend window
    // needs beside it.
    const int spare = area.width() - main.width() - kGap;
    if (spare >= smallest.width()) {
        const int width = std::min(preferred.width(), spare);
        QRect m = main;
        // Moves left only as far as needed: with an area 1300 wide from 0, a main window 655 wide
        // at 300 and a trend width of 600, left becomes 37 and exactly 600 pixels stay free beyond
        // the gap.
        m.moveLeft(std::max(area.left(),
                            std::min(main.left(), area.right() + 1 - kGap - width - main.width())));
        m = OnArea(m, area);
        if (auto r = beside(m)) return {*r, m.topLeft()};
    }

    // Over the main window's right part, leaving its first keepWidth pixels.
    QRect m = OnArea(QRect(QPoint(area.left(), main.top()), main.size()), area);
    // The smallest width wins over keepWidth, so on a narrow area the trend window may cover part
    // of the kept controls.
    const int x = std::min(m.left() + keepWidth + kGap, area.right() + 1 - smallest.width());
    const int width = std::min(preferred.width(), area.right() + 1 - x);
    const QRect trend =
        OnArea(QRect(std::max(x, area.right() + 1 - width), m.top(), width, height), area);
    return {trend, m.topLeft() == main.topLeft() ? std::nullopt : std::optional(m.topLeft())};
}

std::optional<QRect> RememberedTrendPlace(const QRect& area, const QRect& saved) {
    if (!saved.isValid()) return std::nullopt;
    const QRect on = saved.intersected(area);
    // 64-bit products, since width times height can exceed an int.
    const qint64 shown = static_cast<qint64>(on.width()) * on.height();
    const qint64 whole = static_cast<qint64>(saved.width()) * saved.height();
    // Exactly half on the area still counts as usable.
    if (on.isEmpty() || shown * 2 < whole) return std::nullopt;
    return OnArea(saved, area);
}

bool MovedByOperator(const QRect& placed, const QRect& now) {
    if (placed.size() != now.size()) return true;
    const QPoint shift = now.topLeft() - placed.topLeft();
    return std::abs(shift.x()) > kFrameShift || std::abs(shift.y()) > kFrameShift;
}

}  // namespace tk52
