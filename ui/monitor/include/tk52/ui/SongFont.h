// The console's Song-style font: 宋体 where it is installed, else another
// Song-style (Ming) CJK font such as "AR PL UMing CN"; and the face of the
// English interface.
#pragma once

#include <QFont>
#include <QStringList>

namespace tk52 {

// The families tried, in order; 宋体 first.
QStringList SongFamilies();

// Regular weight, the given size in points (9 and 10.5 are the console's).
QFont SongFont(qreal pointSize);

// The face the interface is drawn in: the Song face for Chinese, and for
// English the system's Latin interface face (in a Song face "l" looks like
// "1"), at the same sizes. Chosen with the language, before any window is
// made.
void UseLatinFace(bool on);
bool LatinFace();
QFont InterfaceFont(qreal pointSize);

}  // namespace tk52
