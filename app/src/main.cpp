// The console's entry point: the command line is read first (--help and
// --version need no display); then the splash comes up and brings up the main
// window by itself; the program ends with its last window, or on SIGTERM,
// SIGHUP and SIGINT as on the main window's close button.
#include <QApplication>
#include <QByteArray>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tk52/app/CommandLine.h"
#include "tk52/app/StopSignals.h"
#include "tk52/app/frmSplash.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/serial/ConsoleSerialLibrary.h"
#include "tk52/ui/CaretRest.h"
#include "tk52/ui/FontCheck.h"
#include "tk52/ui/Language.h"
#include "tk52/ui/frmMain.h"

namespace {

QStringList Arguments(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// While the application object is made, the platform plugin may fail to reach
// a display that the environment names (a stale DISPLAY, say) and abort; the
// program then says so in one line instead of Qt's several. Qt's messages of
// that time are held and passed on once the application stands.
QtMessageHandler gPreviousHandler = nullptr;
struct HeldMessage {
    QtMsgType type;
    QString text;
};
std::vector<HeldMessage>* gHeld = nullptr;

void HoldStartMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        QString why = text;
        for (const auto& m : *gHeld)
            if (m.type != QtDebugMsg) {
                why = m.text;
                break;
            }
        std::fprintf(stderr,
                     "tk52-console: cannot show a window (%s); without a screen, run it "
                     "under Xvfb: xvfb-run -a tk52-console\n",
                     why.simplified().toLocal8Bit().constData());
        std::_Exit(1);
    }
    (void)context;
    gHeld->push_back({type, text});
}

}  // namespace

int main(int argc, char** argv) {
    const QStringList args = Arguments(argc, argv);
    const tk52::CommandLineOutcome cmd = tk52::ParseConsoleCommandLine(args);
    std::fputs(cmd.out.toLocal8Bit().constData(), stdout);
    std::fputs(cmd.err.toLocal8Bit().constData(), stderr);
    if (cmd.action == tk52::CommandLineOutcome::Exit) return cmd.exitCode;

    const auto env = [](const char* name) { return qEnvironmentVariable(name); };
    if (!tk52::HasGraphicalSession(args, env)) {
        std::fprintf(stderr, "%s\n", tk52::NoGraphicalSessionMessage().toLocal8Bit().constData());
        return 1;
    }

    std::vector<HeldMessage> held;
    gHeld = &held;
    gPreviousHandler = qInstallMessageHandler(HoldStartMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(gPreviousHandler);
    for (const auto& m : held) {
        if (m.type == QtWarningMsg || m.type == QtCriticalMsg)
            std::fprintf(stderr, "%s\n", m.text.toLocal8Bit().constData());
    }
    gHeld = nullptr;
    QGuiApplication::setDesktopFileName(QStringLiteral("tk52-console"));

    // The interface's language, before any window is made.
    tk52::QtSettingsStore settings;
    if (!tk52::UseLanguage(tk52::SystemLanguage(settings)))
        std::fprintf(
            stderr,
            "tk52-console: the English translation is missing; the interface stays Chinese\n");

    tk52::QtCoreEventLoop loop;
    tk52::ConsoleSerialLibrary serial(settings);
    if (const std::string notice = serial.PortMapMessage(); !notice.empty())
        std::fprintf(stderr, "tk52-console: %s\n", notice.c_str());

    // Made by the splash at its 15th tick (or at an early click on it).
    std::unique_ptr<tk52::frmMain> mainWindow;
    bool ending = false;

    tk52::SplashActive = true;
    tk52::frmSplash splash(
        loop,
        [&] {
            if (ending) return;
            if (!mainWindow) mainWindow = std::make_unique<tk52::frmMain>(loop, serial, settings);
            mainWindow->Show();
        },
        tk52::MakerWebAddress());

    // SIGTERM, SIGHUP and SIGINT close every window, as their close buttons would:
    // the main window closes its port on the way.
    tk52::StopSignals stopSignals([&](int) {
        ending = true;
        tk52::CloseEveryWindow();
    });

    // Without a font for the Chinese captions the console says so once, in
    // English (which any font draws), before anything else comes up: on
    // standard error and in a message box.
    if (const QString fontProblem = tk52::CaptionFontProblem(); !fontProblem.isEmpty()) {
        std::fprintf(stderr, "tk52-console: %s\n",
                     fontProblem.simplified().toLocal8Bit().constData());
        QMessageBox::warning(nullptr, QStringLiteral("TK52 console: no Chinese font"), fontProblem);
        if (ending) return 0;
    }

    // Left alone, the console sleeps: the caret too stops blinking.
    const tk52::CaretRest caretRest;
    splash.ShowCentred();
    const int status = QApplication::exec();
    if (mainWindow) mainWindow->close();  // a stop during the window's load
    return status;
}
