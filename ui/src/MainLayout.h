// The controls of the main window as laid out: names, kinds, captions, list
// items, tooltips, fonts, places and sizes (in twips), and tab positions.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class QWidget;
class QPlainTextEdit;

namespace tk52 {

enum class ControlKind { Label, Frame, Button, Field, List, EditList, Monitor, Progress };

struct ControlDef {
    const char* name;
    ControlKind kind;
    const char* parent;  // nullptr: the window's client area
    const char* caption;
    int left, top, width, height;  // twips, relative to the container
    double fontPt;                 // 0: the window's own font
    int tab;                       // tab position; frames and labels never take the focus
};

// The window's own font size, in points.
constexpr double kWindowFontPt = 14.25;
// The search's progress bar runs from 0 to this many steps.
constexpr int kSearchProgressSteps = 1000;
// The client area, in twips.
constexpr int kClientWidthTwips = 9825;
constexpr int kClientHeightTwips = 8760;

const std::vector<ControlDef>& MainWindowControls();

// Builds every control of the table on `window` (the monitor, made by the
// caller, is placed like the others). Returns the controls by name.
std::map<QString, QWidget*> BuildMainLayout(QWidget* window, QPlainTextEdit* monitor, double dpi);

}  // namespace tk52
