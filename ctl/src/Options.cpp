#include "tk52/ctl/Options.h"
#include "tk52/protocol/Stations.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <tuple>

#include "tk52/ctl/Ports.h"
#include "tk52/protocol/Registers.h"
#include "tk52/serial/ConsoleSerialLibrary.h"

namespace tk52::ctl {
std::optional<int> WholeNumber(const QString& text, int lo, int hi) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const int v = text.toInt();
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

namespace {

// The options of the line and of the output, which may also follow the command.
const QStringList kValueOptions = {"--port",    "--baud",    "--parity",          "--stop",
                                   "--station", "--timeout", "--retries",         "--connect-timeout",
                                   "--reply-allowance"};
const QStringList kFlagOptions = {"--json", "-q", "--quiet"};

// Moves the line and output options that follow the command in front of it,
// so that "tk52ctl scan --to 12 --timeout 100" reads as meant. Everything
// else after the command stays its own (values such as "-1.5" included).
QStringList GlobalOptionsFirst(const QStringList& arguments) {
    QStringList before, after;
    int i = 1;
    bool command = false;
    for (; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const QString name = a.section(QLatin1Char('='), 0, 0);
        const bool takesValue = kValueOptions.contains(name) && !a.contains(QLatin1Char('='));
        const bool known = kValueOptions.contains(name) || kFlagOptions.contains(a);
        if (a == QLatin1String("--") && !command) {
            before << arguments.mid(i);
            break;
        }
        if (known) {
            before << a;
            if (takesValue && i + 1 < arguments.size()) before << arguments[++i];
            continue;
        }
        if (!command && a.startsWith(QLatin1Char('-'))) {
            before << a;
            continue;
        }
        command = true;
        after << a;
    }
    return QStringList{arguments.value(0)} + before + after;
}

}  // namespace

QStringList PortRates() {
    QStringList rates;
    for (const ModuleRate& r : kModuleRates)
        rates << QString::fromUtf8(r.text.data(), static_cast<qsizetype>(r.text.size()));
    return rates;
}

std::optional<Parity> ParityOfName(const QString& name) {
    const QString n = name.toLower();
    if (n == QLatin1String("none")) return Parity::None;
    if (n == QLatin1String("odd")) return Parity::Odd;
    if (n == QLatin1String("even")) return Parity::Even;
    return std::nullopt;
}

QString ParityName(Parity p) {
    switch (p) {
        case Parity::None:
            return QStringLiteral("none");
        case Parity::Odd:
            return QStringLiteral("odd");
        case Parity::Even:
            return QStringLiteral("even");
    }
    return {};
}

Parsed ParseCommandLine(const QStringList& arguments) {
    Parsed r;
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Works a TK52 temperature transmitter module over its serial line (Modbus RTU).\n"
        "\n"
        "Commands:\n"
        "  read [WHAT ...]        temps temp1..temp4 offsets offset1..offset4 sensor address\n"
        "                         baud stop parity module-temp id all (default all)\n"
        "  set WHAT VALUE         offset1..offset4 (degrees), offsets V1 V2 V3 V4, sensor\n"
        "                         (name or code), address, baud, stop (1|1.5|2), parity\n"
        "  restart                restart the module\n"
        "  reset                  restore 9600 8N1 station 1 (within 2 s of power-up)\n"
        "  search [--ports 1-16]  find the module on the console's ports at every rate\n"
        "  scan [--from 1] [--to 247]\n"
        "                         every station on the line that answers, with its ID\n"
        "  watch [--interval S] [--count N] [--csv FILE] [--stations 1,2,7|scan]\n"
        "                         the four temperatures as rows, until Ctrl-C or N rows;\n"
        "                         with --stations, a row for each station listed or found\n"
        "                         in each of N rounds\n"
        "  calibrate CHn --reference T [--samples N] [--tolerance D] [--wait MS]\n"
        "                         trim a channel's offset against a reference thermometer\n"
        "  commission --record DIR [--profile FILE [--with-comm]] [--calibrate CHn=T ...]\n"
        "             [--note TEXT]\n"
        "                         apply, calibrate, read, and write the module's record\n"
        "  profile save|apply|diff FILE [--with-comm] [--verify (apply)]\n"
        "                         the module's sensor type and offsets as a JSON file\n"
        "\n"
        "Exit status: 0 done, 1 differences (profile diff, --verify, a set that did not\n"
        "read back, a failed calibration or commissioning check), 64 usage error\n"
        "(nothing sent), 65 the module refused, 69 port unavailable, 73 an output file\n"
        "(a record, a saved profile, the --csv log) could not be written, 75 no answer."));
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption version = p.addVersionOption();
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("The port: a number as the console names it (3 or COM3, through its port "
                       "map and TK52_PORTS), a device path, or a port on a serial device server: "
                       "tcp://HOST:PORT (raw TCP) or rfc2217://HOST:PORT. Default: the console's "
                       "saved port, else COM1."),
        QStringLiteral("COMn|PATH|URL"));
    const QCommandLineOption baud(
        QStringLiteral("baud"),
        QStringLiteral("The line's rate: %1. Default: the console's saved rate, else 9600.")
            .arg(PortRates().join(QLatin1Char(' '))),
        QStringLiteral("RATE"));
    const QCommandLineOption parity(QStringLiteral("parity"),
                                    QStringLiteral("none, odd or even (default none)."),
                                    QStringLiteral("none|odd|even"));
    const QCommandLineOption stop(QStringLiteral("stop"), QStringLiteral("Stop bits (default 1)."),
                                  QStringLiteral("1|2"));
    const QCommandLineOption station(
        QStringLiteral("station"),
        QStringLiteral("The module's station address, 1 to 247 (default 1). 0 reaches every "
                       "module on the line: writes only, no answer is awaited."),
        QStringLiteral("N"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Wait this long for each answer (default 500 and the "
                                                    "exchange's time on the line twice)."),
                                     QStringLiteral("MS"));
    const QCommandLineOption retries(
        QStringLiteral("retries"),
        QStringLiteral("Send again this often when no answer comes (default 2; scan: 0)."),
        QStringLiteral("N"));
    const QCommandLineOption connectTimeout(
        QStringLiteral("connect-timeout"),
        QStringLiteral("A network port: resolving, connecting and the server's confirmation of "
                       "the line settings within this (default: the console's setting "
                       "Network/ConnectTimeoutMs, else %1).")
            .arg(NetTiming{}.connectTimeoutMs),
        QStringLiteral("MS"));
    const QCommandLineOption replyAllowance(
        QStringLiteral("reply-allowance"),
        QStringLiteral("A network port: added to each answer's default wait, for the round trip "
                       "(default: the console's setting Network/ReplyAllowanceMs, else %1).")
            .arg(NetTiming{}.replyAllowanceMs),
        QStringLiteral("MS"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON object instead of lines."));
    const QCommandLineOption quiet(
        QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("Print nothing but the values asked for: no confirmations or notes. "
                       "Errors still go to standard error."));
    p.addOptions({port, baud, parity, stop, station, timeout, retries, connectTimeout,
                  replyAllowance, json, quiet});
    p.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("What to do (above)."),
                            QStringLiteral("COMMAND ..."));
    // Everything from the command on is the command's own.
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);

    if (!p.parse(GlobalOptionsFirst(arguments))) {
        r.text = p.errorText();
        return r;
    }
    if (p.isSet(help)) {
        r.kind = Parsed::Kind::Help;
        r.text = p.helpText();
        return r;
    }
    if (p.isSet(version)) {
        r.kind = Parsed::Kind::Version;
        r.text = QCoreApplication::applicationName() + QLatin1Char(' ') +
                 QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return r;
    }

    Options& o = r.options;
    LineOptions& l = o.line;
    auto fail = [&r](const QString& text) {
        r.kind = Parsed::Kind::Error;
        r.text = text;
        return r;
    };
    if (p.isSet(port)) {
        l.port = p.value(port).trimmed();
        l.portGiven = true;
        if (l.port.isEmpty()) return fail(QStringLiteral("--port: give a port number (COM3) or a device path"));
        if (IsNetworkEntry(l.port.toStdString())) {
            std::string why;
            if (!ParseNetAddress(l.port.toStdString(), &why))
                return fail(QStringLiteral("--port %1: %2 (tcp://HOST:PORT or rfc2217://HOST:PORT)")
                                .arg(l.port, QString::fromStdString(why)));
        }
        // A device is named by its path; anything else must be a port number.
        else if (!PortNumberOf(l.port) && !l.port.contains(QLatin1Char('/')))
            return fail(QStringLiteral("--port %1: give a port number (3 or COM3) or a device "
                                       "path (/dev/ttyUSB0)")
                            .arg(l.port));
    } else {
        l.port = QStringLiteral("COM1");
    }
    if (p.isSet(baud)) {
        if (!PortRates().contains(p.value(baud)))
            return fail(QStringLiteral("--baud %1: the rates are %2")
                            .arg(p.value(baud), PortRates().join(QLatin1Char(' '))));
        l.baud = p.value(baud).toInt();
        l.baudGiven = true;
    }
    if (p.isSet(parity)) {
        const auto v = ParityOfName(p.value(parity));
        if (!v) return fail(QStringLiteral("--parity %1: none, odd or even").arg(p.value(parity)));
        l.parity = *v;
    }
    if (p.isSet(stop)) {
        const QString v = p.value(stop);
        if (v == QLatin1String("1") || v == QLatin1String("1.0")) {
            l.stopBits = 1;
        } else if (v == QLatin1String("2") || v == QLatin1String("2.0")) {
            l.stopBits = 2;
        } else {
            return fail(QStringLiteral("--stop %1: 1 or 2 (the console's port cannot run 1.5)")
                            .arg(v));
        }
    }
    if (p.isSet(station)) {
        const auto v = WholeNumber(p.value(station), kAnyStation, kLastStation);
        if (!v) return fail(QStringLiteral("--station %1: %2 to %3, or %4 for every module")
                                .arg(p.value(station))
                                .arg(kFirstStation)
                                .arg(kLastStation)
                                .arg(kAnyStation));
        l.station = *v;
    }
    if (p.isSet(timeout)) {
        const auto v = WholeNumber(p.value(timeout), 10, 600000);
        if (!v) return fail(QStringLiteral("--timeout %1: milliseconds, 10 to 600000")
                                .arg(p.value(timeout)));
        l.timeoutMs = *v;
        l.timeoutGiven = true;
    }
    if (p.isSet(retries)) {
        const auto v = WholeNumber(p.value(retries), 0, 100);
        if (!v) return fail(QStringLiteral("--retries %1: 0 to 100").arg(p.value(retries)));
        l.retries = *v;
        l.retriesGiven = true;
    }
    for (const auto& [option, ms, given] :
         {std::tuple{&connectTimeout, &l.connectTimeoutMs, &l.connectTimeoutGiven},
          std::tuple{&replyAllowance, &l.replyAllowanceMs, &l.replyAllowanceGiven}}) {
        if (!p.isSet(*option)) continue;
        const auto v = WholeNumber(p.value(*option), 1, ConsoleSerialLibrary::kTopTimeoutMs);
        if (!v)
            return fail(QStringLiteral("--%1 %2: milliseconds, 1 to %3")
                            .arg(option->names().front(), p.value(*option))
                            .arg(ConsoleSerialLibrary::kTopTimeoutMs));
        *ms = *v;
        *given = true;
    }
    o.json = p.isSet(json);
    o.quiet = p.isSet(quiet);
    const QStringList rest = p.positionalArguments();
    if (rest.isEmpty()) return fail(QStringLiteral("no command given (read, set, restart, reset, "
                                                   "search, scan, watch, profile, calibrate, "
                                                   "commission; see --help)"));
    o.command = rest.front();
    o.args = rest.mid(1);
    r.kind = Parsed::Kind::Run;
    return r;
}

}  // namespace tk52::ctl
