// The console's command line, read before any window or display is touched:
// --help and --version answer on standard output and end the program; an
// unknown option ends it with a message; without a graphical session the
// program says so in one line instead of letting the platform plugin abort.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tk52 {

// The version the program and its package carry.
QString ConsoleVersion();

struct CommandLineOutcome {
    enum Action { Run, Exit } action = Run;
    int exitCode = 0;
    QString out;  // for standard output
    QString err;  // for standard error
};

// `args` with the program name first. The standard options of Qt programs
// (-platform, -display, -style, ...) are accepted and left to the application.
CommandLineOutcome ParseConsoleCommandLine(const QStringList& args);

// Whether a window can be shown: the platform named by -platform in `args` or
// else by QT_QPA_PLATFORM (a list separated by ';' is tried in order), and
// for the X11 and Wayland platforms their display variables. `env` reads an
// environment variable (empty when unset).
bool HasGraphicalSession(const QStringList& args, const std::function<QString(const char*)>& env);

// The one line said when there is no graphical session.
QString NoGraphicalSessionMessage();

}  // namespace tk52
