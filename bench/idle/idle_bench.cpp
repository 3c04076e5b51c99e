// The console at rest: the CPU it takes and the times it wakes up a second,
// with the port never opened, then open on tk52-sim's pseudo-terminal (no
// command sent), then closed again. The main window as the program makes
// it (the Qt event loop, the Qt serial library, the console core), on the offscreen
// platform; the figures are the whole process's (every thread), from
// getrusage: user and system CPU, and context switches, voluntary and not.
//
//   QT_QPA_PLATFORM=offscreen tk52_idle_bench [seconds a phase [blinking]]   (10 by default)
//
// The caret of the focused text field stands still after a while without
// input, as in the program (here after 1 s, not 10); with "blinking" it
// keeps blinking, as it did before.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/ui/CaretRest.h"
#include "tk52/ui/frmMain.h"

namespace {

struct Usage {
    double cpuMs = 0;
    long switches = 0;
};

Usage Now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return {ms(u.ru_utime) + ms(u.ru_stime), u.ru_nvcsw + u.ru_nivcsw};
}

// Runs the event loop for `seconds` and prints what the process took meanwhile.
void Measure(const char* phase, int seconds) {
    QApplication::processEvents();
    const Usage before = Now();
    QElapsedTimer wall;
    wall.start();
    QEventLoop rest;
    QTimer::singleShot(seconds * 1000, &rest, &QEventLoop::quit);
    rest.exec();
    const Usage after = Now();
    const double s = static_cast<double>(wall.elapsed()) / 1000.0;
    std::printf("%-22s CPU %6.2f ms/s   wake-ups %6.1f /s\n", phase, (after.cpuMs - before.cpuMs) / s,
                static_cast<double>(after.switches - before.switches) / s);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    tk52::sim::SimProgram sim{TK52_SIM_PROGRAM};
    if (const std::string error = sim.Start(); !error.empty()) {
        std::fprintf(stderr, "tk52_idle_bench: tk52-sim: %s\n", error.c_str());
        return 1;
    }
    setenv("TK52_PORTS", ("1=" + sim.Link()).c_str(), 1);
    QApplication app(argc, argv);
    tk52::QtCoreEventLoop loop;
    tk52::QtSerialLibrary lib(tk52::QtSerialLibrary::ConsolePorts(tk52::QtSettingsStore()));
    tk52::frmMain win(loop, lib);
    win.Show();
    // The caret's rest as the program has it; the first phase begins as it
    // stops blinking (or at once with "blinking", where it always blinks).
    const bool blinking = argc > 2 && std::string(argv[2]) == "blinking";
    const tk52::CaretRest caretRest(blinking ? 1 << 30 : 1000);
    QEventLoop settle;
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();
    Measure("port never opened", seconds);
    win.findChild<QPushButton*>(QStringLiteral("cmdOpenPort"))->click();
    if (!win.findChild<QPushButton*>(QStringLiteral("cmdClosePort"))->isEnabled()) {
        std::fprintf(stderr, "tk52_idle_bench: the port did not open\n");
        return 1;
    }
    Measure("port open", seconds);
    win.findChild<QPushButton*>(QStringLiteral("cmdClosePort"))->click();
    Measure("port closed again", seconds);
    return 0;
}
