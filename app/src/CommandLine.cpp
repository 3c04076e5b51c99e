#include "tk52/app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace tk52 {
namespace {

// The options every Qt GUI program understands: the value-taking ones and the
// switches. QGuiApplication takes them out of the arguments later.
const QStringList kQtValueOptions = {
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
    QStringLiteral("display"),         QStringLiteral("geometry"),
    QStringLiteral("style"),           QStringLiteral("stylesheet"),
    QStringLiteral("qmljsdebugger"),
};
const QStringList kQtSwitches = {
    QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
    QStringLiteral("dograb"),  QStringLiteral("sync"),
};

void AddQtOptions(QCommandLineParser& parser) {
    for (const QString& name : kQtValueOptions) {
        QCommandLineOption o(name, QString(), QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
    for (const QString& name : kQtSwitches) {
        QCommandLineOption o(name);
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
}

}  // namespace

QString ConsoleVersion() {
    return QStringLiteral(TK52_VERSION);
}

CommandLineOutcome ParseConsoleCommandLine(const QStringList& args) {
    QCommandLineParser parser;
    // Qt's own options come with one dash (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Configures and tests a TK52 four-channel temperature transmitter module\n"
                       "over a serial line. Needs a graphical session; see tk52-console(1)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    AddQtOptions(parser);

    CommandLineOutcome r;
    if (!parser.parse(args)) {
        r.action = CommandLineOutcome::Exit;
        r.exitCode = 2;
        r.err = QStringLiteral("tk52-console: %1\nTry 'tk52-console --help'.\n")
                    .arg(parser.errorText());
        return r;
    }
    if (parser.isSet(help)) {
        r.action = CommandLineOutcome::Exit;
        // The usage line names the program, not the path it was started by.
        QString text = parser.helpText();
        const qsizetype eol = text.indexOf(QLatin1Char('\n'));
        text.replace(0, eol, QStringLiteral("Usage: tk52-console [options]"));
        r.out = text;
        return r;
    }
    if (parser.isSet(version)) {
        r.action = CommandLineOutcome::Exit;
        r.out = QStringLiteral("tk52-console %1\n").arg(ConsoleVersion());
        return r;
    }
    if (!parser.positionalArguments().isEmpty()) {
        r.action = CommandLineOutcome::Exit;
        r.exitCode = 2;
        r.err =
            QStringLiteral("tk52-console: unexpected argument '%1'\nTry 'tk52-console --help'.\n")
                .arg(parser.positionalArguments().constFirst());
    }
    return r;
}

bool HasGraphicalSession(const QStringList& args, const std::function<QString(const char*)>& env) {
    QString platforms;
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("-platform") || args[i] == QLatin1String("--platform"))
            platforms = args[i + 1];
    if (platforms.isEmpty()) platforms = env("QT_QPA_PLATFORM");
    const bool x11 = !env("DISPLAY").isEmpty();
    const bool wayland = !env("WAYLAND_DISPLAY").isEmpty();
    if (platforms.isEmpty()) return x11 || wayland;
    for (QString p : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        p = p.section(QLatin1Char(':'), 0, 0).trimmed();  // "xcb:option=..."
        if (p == QLatin1String("xcb")) {
            if (x11) return true;
        } else if (p.startsWith(QLatin1String("wayland"))) {
            if (wayland) return true;
        } else {
            return true;  // offscreen, vnc, eglfs, ...: no display variable to look at
        }
    }
    return false;
}

QString NoGraphicalSessionMessage() {
    return QStringLiteral(
        "tk52-console: needs a graphical session, and there is none (neither DISPLAY nor "
        "WAYLAND_DISPLAY is set); without a screen, run it under Xvfb: xvfb-run -a tk52-console");
}

}  // namespace tk52
