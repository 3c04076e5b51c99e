// The console's Song-style font: 宋体 where it is installed, else another
// Song-style (Ming) CJK font such as "AR PL UMing CN".
#pragma once

#include <QFont>
#include <QStringList>

namespace tk52 {

// The families tried, in order; 宋体 first.
QStringList SongFamilies();

// Regular weight, the given size in points (9 and 10.5 are the console's).
QFont SongFont(qreal pointSize);

}  // namespace tk52
