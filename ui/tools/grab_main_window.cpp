// Renders the main window into a PNG file, for the documentation: the window
// works a simulated module on COM1 (port opened at 9600, all four channels
// and the offsets read), so the picture shows values and traffic. The
// interface's language follows the desktop's, as in the console
// (LANG=en_US.UTF-8 for the English window).
//
//   QT_QPA_PLATFORM=offscreen tk52-grab-main-window OUT.png
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/sim/SimLine.h"
#include "tk52/ui/Language.h"
#include "tk52/ui/frmMain.h"

namespace {

void Pump(QApplication& app, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) app.processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    // Keep the operator's own settings out of it.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());

    tk52::UseLanguage(tk52::ChooseLanguage(std::nullopt, QLocale::system().uiLanguages()));
    tk52::QtCoreEventLoop loop;
    tk52::sim::SimLine line(loop);
    line.Attach(1);
    tk52::frmMain win(loop, line);
    win.Show();

    win.findChild<QLineEdit*>(QStringLiteral("Slaveaddr"))->setText(QStringLiteral("1"));
    win.findChild<QComboBox*>(QStringLiteral("Combt"))->setCurrentIndex(5);  // 9600
    win.findChild<QPushButton*>(QStringLiteral("cmdOpenPort"))->click();
    for (const char* button : {"Command12", "Command22"}) {
        win.findChild<QPushButton*>(QString::fromUtf8(button))->click();
        Pump(app, 800);
    }
    const QPixmap shot = win.grab();
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
