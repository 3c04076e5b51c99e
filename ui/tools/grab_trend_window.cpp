// Takes the README picture of the trend window: the console on COM1 (a
// tk52-sim line), continuous reading at 1 s for a while, the trend window
// over the whole run, grabbed into a PNG file (and the main window as it is
// then into another, when named). Run it under Xvfb, beside tk52-sim
// started with --link. The windows' language is the desktop's, as in the
// console:
//
//   tk52-grab-trend-window LINK OUT.png SECONDS [MAIN.png]
//   LANG=en_US.UTF-8 tk52-grab-trend-window LINK OUT.png SECONDS [MAIN.png]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/ui/Language.h"
#include "tk52/ui/TrendWindow.h"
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
    if (argc < 4 || argc > 5 || std::atoi(argv[3]) <= 0) {
        std::fprintf(stderr, "usage: %s LINK OUT.png SECONDS [MAIN.png]\n", argv[0]);
        return 2;
    }
    tk52::QtCoreEventLoop loop;
    tk52::QtSerialLibrary lib({{1, argv[1]}});
    tk52::MemorySettingsStore settings;  // the operator's own settings stay out of it
    tk52::UseLanguage(tk52::SystemLanguage(settings));
    tk52::frmMain win(loop, lib, settings);
    win.Show();
    win.findChild<QComboBox*>(QStringLiteral("Combt"))->setCurrentIndex(5);  // 9600
    win.findChild<QPushButton*>(QStringLiteral("cmdOpenPort"))->click();
    if (!win.Core().Port() || !win.Core().Port()->PortOpen()) {
        std::fprintf(stderr, "the port on %s did not open\n", argv[1]);
        return 1;
    }
    win.findChild<QPushButton*>(QStringLiteral("cmdStartStop"))->click();
    win.findChild<QPushButton*>(QStringLiteral("cmdTrend"))->click();
    win.Trend()->SetSpan(tk52::TrendWindow::Span::All);
    Pump(app, 1000 * std::atoi(argv[3]));
    for (int i : {2, 4}) {
        if (i >= argc) continue;
        QWidget* shown = i == 2 ? static_cast<QWidget*>(win.Trend()) : &win;
        if (!shown->grab().save(QString::fromLocal8Bit(argv[i]), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", argv[i]);
            return 1;
        }
    }
    std::printf("%zu readings\n", win.Core().Live().History().Size());
    return 0;
}
