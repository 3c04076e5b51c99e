// The Qt side of the tests: one QApplication for every test of an executable
// (the offscreen platform is set by the test environment), the real event
// loop run until something holds, and a settings store of the test's own.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace tk52::test {

// The application, made at the first call and kept for the whole run.
QApplication& EnsureApp();

// Runs the Qt event loop until pred() holds or `ms` of wall time pass,
// sleeping while nothing happens (a 10 ms wake-up bounds each wait).
// Returns pred().
bool RunUntil(const std::function<bool()>& pred, int ms);

// Runs the Qt event loop for `ms`, woken at the end by a precise timer.
void RunFor(int ms);

// The controls of a window: every widget below it with a name of its own (the
// parts Qt makes inside a control, such as a list's line edit, have none).
std::vector<QWidget*> NamedControls(const QWidget* window);

// While it lives, the console's settings file (QtSettingsStore, QSettings in
// the user scope) is a fresh one in a temporary folder.
class SettingsSandbox {
  public:
    SettingsSandbox();
    bool Valid() const { return dir_.isValid(); }
    QString Path() const { return dir_.path(); }

  private:
    QTemporaryDir dir_;
};

}  // namespace tk52::test
