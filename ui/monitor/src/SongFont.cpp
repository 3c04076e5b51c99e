#include "tk52/ui/SongFont.h"

namespace tk52 {

QStringList SongFamilies() {
    return {QStringLiteral("宋体"),
            QStringLiteral("SimSun"),
            QStringLiteral("NSimSun"),
            QStringLiteral("AR PL UMing CN"),
            QStringLiteral("AR PL SungtiL GB"),
            QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("Source Han Serif SC")};
}

QFont SongFont(qreal pointSize) {
    QFont f;
    f.setFamilies(SongFamilies());
    f.setStyleHint(QFont::Serif);
    f.setPointSizeF(pointSize);
    f.setWeight(QFont::Normal);
    f.setItalic(false);
    return f;
}

}  // namespace tk52
