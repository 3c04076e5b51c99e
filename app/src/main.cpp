// The console's entry point: the splash comes up first and brings up the main
// window by itself; the program ends with its last window.
#include <QApplication>
#include <memory>

#include "tk52/app/frmSplash.h"
#include "tk52/loop/QtEventLoop.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/ui/frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("tk52-console"));

    tk52::QtEventLoop loop;
    loop.setApplicationTitle(tk52::kApplicationName);
    tk52::QtSettingsStore settings;
    tk52::QtSerialLibrary serial(tk52::QtSerialLibrary::ConsolePorts(settings));

    // Made by the splash at its 15th tick (or at an early click on it).
    std::unique_ptr<tk52::frmMain> mainWindow;

    tk52::SplashActive = true;
    tk52::frmSplash splash(
        loop,
        [&] {
            if (!mainWindow) mainWindow = std::make_unique<tk52::frmMain>(loop, serial, settings);
            mainWindow->Show();
        },
        tk52::MakerWebAddress());
    splash.ShowCentred();

    return QApplication::exec();
}
