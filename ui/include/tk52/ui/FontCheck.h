// Whether the console's Chinese captions can be drawn at all. Without a font
// that has their characters every caption shows as boxes; the console then
// says so, in English (which any font draws), and names the package to
// install.
#pragma once

#include <QString>

namespace tk52 {

// Whether one installed font has every character of `text`.
bool SomeFontDraws(const QString& text);

// Empty when a font draws every caption of the main window; otherwise the
// English message, in a few lines, that says what is wrong and which package
// to install.
QString CaptionFontProblem();

}  // namespace tk52
