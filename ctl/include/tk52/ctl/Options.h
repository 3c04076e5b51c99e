// tk52ctl's command line: the line settings, the station and the command
// with its arguments, parsed without touching a port.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tk52::ctl {

// Exit statuses (those of sysexits.h where one fits).
enum Exit : int {
    kExitOk = 0,
    kExitMismatch = 1,     // profile diff / --verify found differences, a set did not read back
    kExitUsage = 64,       // unknown command, bad value: nothing was sent
    kExitRefused = 65,     // the module answered with an exception
    kExitPortError = 69,   // the port could not be opened or went away
    kExitCantCreate = 73,  // a record could not be written
    kExitNoAnswer = 75,    // no answer after the retries (scan: no module found)
};

enum class Parity { None, Odd, Even };

struct LineOptions {
    QString port;         // as given: a port number ("3", "COM3"), a device path or a URL
    QString device;       // the device path or URL it names (filled by ResolvePort)
    qint32 baud = 9600;
    Parity parity = Parity::None;
    int stopBits = 1;     // 1 or 2
    int station = 1;
    int timeoutMs = 500;  // as given; when not given it grows with the rate
    bool timeoutGiven = false;
    int retries = 2;
    bool retriesGiven = false;
    bool portGiven = false;
    bool baudGiven = false;
    // A port on a serial device server (tcp:// or rfc2217://): the connect
    // time-out, and what a reply may take beyond the line's own.
    int connectTimeoutMs = 3000;
    bool connectTimeoutGiven = false;
    int replyAllowanceMs = 200;
    bool replyAllowanceGiven = false;
};

struct Options {
    LineOptions line;
    bool json = false;
    // -q: nothing on standard output but the values asked for (no
    // confirmations, no notes); errors still on standard error.
    bool quiet = false;
    // The progress of a long scan on standard error (set when it is a
    // terminal, and not quiet).
    bool progress = false;
    QString command;       // read, set, restart, reset, search, scan, watch, profile
    QStringList args;      // what follows the command, its own options included
};

struct Parsed {
    enum class Kind { Run, Help, Version, Error };
    Kind kind = Kind::Error;
    Options options;
    QString text;  // help or version text, or the usage error
};

// `arguments` includes the program name first, as QCoreApplication gives it.
Parsed ParseCommandLine(const QStringList& arguments);

// `text` as a whole number from `lo` to `hi`: digits only, no sign or blanks.
std::optional<int> WholeNumber(const QString& text, int lo, int hi);

// The rates the console's port can run, as the port panel lists them.
QStringList PortRates();

// Parity and stop-bit names as the options take them.
std::optional<Parity> ParityOfName(const QString& name);
QString ParityName(Parity p);

}  // namespace tk52::ctl
