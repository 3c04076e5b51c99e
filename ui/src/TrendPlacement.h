// Where the trend window opens: beside the main window where the screen
// allows, else where it leaves the main window's controls visible, and
// never off the screen.
#pragma once

#include <QRect>
#include <QSize>
#include <optional>

namespace tk52 {

struct TrendPlace {
    QRect trend;                       // the trend window's frame
    std::optional<QPoint> moveMainTo;  // where the main window's frame goes, if it must move
};

// `area`: the screen's available geometry; `main`: the main window's frame;
// `keepWidth`: how much of the main window, from its left edge, holds the
// controls that must stay visible when nothing else fits; `preferred` and
// `smallest`: the trend window's frame sizes.
//
// In order: beside the main window at the preferred size, or narrower down
// to the smallest width, on the side with more room; beside it after moving
// the main window towards the screen's left edge; else at the screen's right
// edge, right of the main window's first `keepWidth` pixels (the main window
// moved to the left edge), as wide as that leaves but never narrower than
// the smallest width.
TrendPlace PlaceTrend(const QRect& area, const QRect& main, int keepWidth, QSize preferred,
                      QSize smallest);

// `r` moved (and cut, when larger) so that it lies on `area`.
QRect OnArea(QRect r, const QRect& area);

// A place remembered from an earlier session, if it still lies on `area`
// (moved onto it when it sticks out a little): nothing when less than half
// of it is on the screen.
std::optional<QRect> RememberedTrendPlace(const QRect& area, const QRect& saved);

// Whether the operator moved or resized the trend window from `placed`, the
// place the console gave it, to `now`: the same size within a window
// manager's frame (which may shift a new window by its border and title
// bar) is where the console put it.
bool MovedByOperator(const QRect& placed, const QRect& now);

}  // namespace tk52
