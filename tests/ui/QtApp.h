// One QApplication for every window test of an executable (offscreen
// platform, set by the test environment).
#pragma once

#include <QApplication>

namespace tk52::test {

inline QApplication& EnsureApp() {
    static int argc = 1;
    static char name[] = "tk52_ui_test";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run; a pointer in a static stays reachable.
    static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
    (void)app;
    return *static_cast<QApplication*>(QApplication::instance());
}

}  // namespace tk52::test
