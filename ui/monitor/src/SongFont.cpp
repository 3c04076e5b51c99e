#include "tk52/ui/SongFont.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace tk52 {
namespace {

bool gLatinFace = false;

}  // namespace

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

void UseLatinFace(bool on) {
    gLatinFace = on;
}

bool LatinFace() {
    return gLatinFace;
}

QFont InterfaceFont(qreal pointSize) {
    if (!gLatinFace) return SongFont(pointSize);
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A desktop whose own face is a Song one draws "l" like "1": a sans
    // face then.
    if (SongFamilies().contains(QFontInfo(f).family())) {
        f = QFont(QStringLiteral("Sans Serif"));
        f.setStyleHint(QFont::SansSerif);
    }
    f.setPointSizeF(pointSize);
    f.setWeight(QFont::Normal);
    f.setItalic(false);
    return f;
}

}  // namespace tk52
