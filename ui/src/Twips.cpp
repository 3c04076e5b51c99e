/*
 * Takes the primary screen's vertical logical DPI, or 96 without a screen, for converting twips to
 * pixels.
 */
#include "tk52/ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace tk52 {

double ScreenLogicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

int twipsToPx(int twips) {
    return twipsToPx(twips, ScreenLogicalDpi());
}

}  // namespace tk52
