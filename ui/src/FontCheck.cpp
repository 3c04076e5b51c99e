#include "tk52/ui/FontCheck.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QSet>
#include <QStringList>

#include "MainLayout.h"

namespace tk52 {
namespace {

// The scripts whose fonts may carry the Chinese characters.
bool MayHaveHan(const QString& family) {
    const auto systems = QFontDatabase::writingSystems(family);
    for (auto ws : {QFontDatabase::SimplifiedChinese, QFontDatabase::TraditionalChinese,
                    QFontDatabase::Japanese, QFontDatabase::Korean})
        if (systems.contains(ws)) return true;
    return false;
}

bool Draws(const QString& family, const QList<uint>& chars) {
    const QRawFont raw = QRawFont::fromFont(QFont(family));
    if (!raw.isValid()) return false;
    for (uint c : chars)
        if (!raw.supportsCharacter(c)) return false;
    return true;
}

}  // namespace

bool SomeFontDraws(const QString& text) {
    QList<uint> chars;
    for (uint c : text.toUcs4())
        if (c > 0x7F && !chars.contains(c)) chars << c;
    if (chars.isEmpty()) return true;
    // Fonts made for the scripts of these characters first: most often one
    // of them draws them all.
    QStringList others;
    for (const QString& family : QFontDatabase::families()) {
        if (!MayHaveHan(family)) {
            others << family;
            continue;
        }
        if (Draws(family, chars)) return true;
    }
    for (const QString& family : others)
        if (Draws(family, chars)) return true;
    return false;
}

QString CaptionFontProblem() {
    QString captions;
    for (const ControlDef& d : MainWindowControls())
        captions += QCoreApplication::translate("MainWindow", d.caption);
    if (SomeFontDraws(captions)) return {};
    return QStringLiteral(
        "No installed font has the Chinese characters of the console's captions,\n"
        "so they show as boxes. Install the package fonts-arphic-uming\n"
        "(or fonts-noto-cjk):\n"
        "    sudo apt install fonts-arphic-uming");
}

}  // namespace tk52
