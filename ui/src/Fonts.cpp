#include "Fonts.h"

namespace tk52 {

const QStringList& ConsoleFontFamilies() {
    static const QStringList families = {
        QStringLiteral("宋体"),
        QStringLiteral("SimSun"),
        QStringLiteral("NSimSun"),
        QStringLiteral("AR PL UMing CN"),
        QStringLiteral("AR PL SungtiL GB"),
        QStringLiteral("Noto Serif CJK SC"),
    };
    return families;
}

QFont ConsoleFont(double pointSize) {
    QFont f(ConsoleFontFamilies().front());
    f.setFamilies(ConsoleFontFamilies());
    f.setPointSizeF(pointSize);
    f.setWeight(QFont::Normal);
    f.setStyleHint(QFont::Serif);
    return f;
}

}  // namespace tk52
