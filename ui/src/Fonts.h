// Every font of the main window: 宋体 at a size in points, regular weight.
// Where 宋体 is not installed an installed Song-style CJK font stands in.
#pragma once

#include <QFont>
#include <QStringList>

namespace tk52 {

// The families tried in order: 宋体 and its other names first, then the
// Song-style (Ming) faces of common Linux font packages.
const QStringList& ConsoleFontFamilies();

QFont ConsoleFont(double pointSize);

}  // namespace tk52
