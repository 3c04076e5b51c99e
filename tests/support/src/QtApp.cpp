#include "tk52/test/QtApp.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#ifdef TK52_TEST_WITH_BOXES
#include "tk52/ui/MessageBoxes.h"
#endif

namespace tk52::test {

QApplication& EnsureApp() {
    static int argc = 1;
    static char name[] = "tk52_test";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run; a pointer in a static stays reachable.
    static QApplication* app = [] {
        QApplication* made = QApplication::instance() ? nullptr : new QApplication(argc, argv);
#ifdef TK52_TEST_WITH_BOXES
        // No one is there to close a box: one that no test takes is dismissed at once.
        SetBoxPresenter([](const ShownBox&) {});
#endif
        return made;
    }();
    (void)app;
    return *static_cast<QApplication*>(QApplication::instance());
}

std::vector<QWidget*> NamedControls(const QWidget* window) {
    std::vector<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            out.push_back(w);
    return out;
}

bool RunUntil(const std::function<bool()>& pred, int ms) {
    QTimer wake;
    wake.start(10);
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return pred();
}

void RunFor(int ms) {
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(ms);
    while (wake.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

SettingsSandbox::SettingsSandbox() {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
}

}  // namespace tk52::test
