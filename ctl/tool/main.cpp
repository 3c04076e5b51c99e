// tk52ctl: the TK52 module from the command line.
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <cstring>
#include <memory>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <functional>
#include <cstdio>
#include <unistd.h>

#include "tk52/ctl/ClientBus.h"
#include "tk52/ctl/Options.h"
#include "tk52/ctl/Ports.h"
#include "tk52/ctl/Runner.h"
#include "tk52/ctl/Search.h"
#include "tk52/ctl/Model.h"
#include "tk52/loop/QtCoreEventLoop.h"

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
}

// Waits `ms`, or less when Ctrl-C comes; false then.
bool Wait(int ms) {
    QEventLoop loop;
    QTimer done, poll;
    done.setSingleShot(true);
    QObject::connect(&done, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (gInterrupted) loop.quit();
    });
    done.start(ms);
    poll.start(20);
    loop.exec();
    return !gInterrupted;
}

// Runs the loop until `done` holds; false when Ctrl-C came first.
bool RunUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || gInterrupted) loop.quit();
    });
    poll.start(10);
    if (!done()) loop.exec();
    return done();
}

// Qt Gui's note that a session without XDG_RUNTIME_DIR (a shell over ssh,
// CI) gets a runtime directory of its own says nothing to the user of a
// command line; every other message passes.
QtMessageHandler gQtMessages = nullptr;
void QuietRuntimeDir(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    if (gQtMessages) gQtMessages(type, context, message);
}

// The commissioning record is drawn (its page and PDF) with Qt Gui, on the
// offscreen platform: no display is needed.
bool DrawsARecord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "commission") == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<QCoreApplication> application;
    if (DrawsARecord(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        gQtMessages = qInstallMessageHandler(QuietRuntimeDir);
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("tk52ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TK52_VERSION));
    QTextStream out(stdout), err(stderr);

    using namespace tk52::ctl;
    const Parsed parsed = ParseCommandLine(QCoreApplication::arguments());
    switch (parsed.kind) {
        case Parsed::Kind::Help:
        case Parsed::Kind::Version:
            out << parsed.text;
            return kExitOk;
        case Parsed::Kind::Error:
            err << "tk52ctl: " << parsed.text << "\nTry 'tk52ctl --help'.\n";
            return kExitUsage;
        case Parsed::Kind::Run:
            break;
    }
    Options o = parsed.options;
    o.progress = !o.quiet && isatty(STDERR_FILENO);
    UseWords(ConsoleWords());

    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    // Ctrl-C, a stop, or the terminal closing under a watch: each ends it
    // as its count would, the port closed and its lock file removed.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    if (o.command == QLatin1String("search")) {
        const int status = RunSearch(o, out, err);
        out.flush();
        if (out.status() != QTextStream::WriteFailed) return status;
        err << "tk52ctl: search: cannot write the output\n";
        return kExitCantCreate;
    }

    tk52::QtCoreEventLoop loop;
    Pacing pacing;
    pacing.wait = Wait;
    pacing.loop = &loop;
    pacing.runUntil = RunUntil;
    pacing.interrupted = [] { return gInterrupted != 0; };
    Runner runner(o, out, err, pacing);
    if (const int s = runner.Prepare()) return s;

    ApplySavedSettings(o.line);
    if (const QString why = ResolvePort(o.line); !why.isEmpty()) {
        // A port number the map has no device for: the port is not there.
        err << "tk52ctl: " << why << "\n";
        return kExitPortError;
    }
    // A scan asks each station once unless told otherwise: most never answer.
    if (!o.line.retriesGiven &&
        (o.command == QLatin1String("scan") ||
         (o.command == QLatin1String("watch") && o.args.contains(QLatin1String("scan")))))
        o.line.retries = 0;
    ClientBus bus(o.line);
    if (!bus.Open()) {
        err << "tk52ctl: cannot open " << o.line.port;
        if (o.line.device != o.line.port) err << " (" << o.line.device << ")";
        // What it is when no serial port at all; else the console's own
        // words for it, and the system's.
        const QString why = bus.SystemReason();
        const QString reason = bus.Reason();
        if (const QString what = NotASerialPort(o.line.device, why); !what.isEmpty())
            err << ": " << what << "\n";
        else
            err << ": "
                << (reason.isEmpty() ? why : why.isEmpty() ? reason : reason + " (" + why + ")")
                << "\n";
        return kExitPortError;
    }
    runner.SetLine(o.line);
    return runner.Execute(bus);
}
