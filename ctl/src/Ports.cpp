/*
 * Turns the command line and the console's saved settings into one set of line options, and puts
 * into words why a port cannot be used. ApplySavedSettings fills in what was not given and may put
 * a saved COM number in line.port; ResolvePort then looks up the device for that port, so a saved
 * port counts only when they run in this order. The functions that return a text use an empty one
 * for "nothing to report".
 */
#include "tk52/ctl/Ports.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include <QRegularExpression>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/ctl/ClientBus.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/protocol/ListTexts.h"
#include "tk52/serial/ConsoleSerialLibrary.h"
#include "tk52/serial/cComm.h"

namespace tk52::ctl {

// COM7, com7 and a bare 7 all give 7, while COM0 and COM07 fail on the first digit. At most nine
// digits keep the number within an int.
std::optional<int> PortNumberOf(const QString& port) {
    static const QRegularExpression re(QStringLiteral("^(?:[Cc][Oo][Mm])?([1-9][0-9]{0,8})$"));
    const auto m = re.match(port);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

// A port that is no COM number is taken as a device path as it stands, without looking at the port
// map.
QString ResolvePort(LineOptions& line) {
    const auto n = PortNumberOf(line.port);
    if (!n) {
        line.device = line.port;
        return {};
    }
    QtSettingsStore settings;
    ConsoleSerialLibrary lib(settings);
    line.device = QString::fromStdString(lib.DevicePath(*n));
    if (line.device.isEmpty()) {
        QStringList known;
        for (const auto& [number, path] : lib.Ports())
            known << QStringLiteral("COM%1=%2").arg(number).arg(QString::fromStdString(path));
        QString left = QString::fromStdString(lib.PortMapMessage());
        if (!left.isEmpty()) left = QStringLiteral("; ") + left;
        // arg(*n) fills both places marked %2. The last two texts go in with one call, so a
        // percent sign in a mapped path is not taken for a place to fill.
        return QStringLiteral("--port %1: no device is COM%2 (the port map: %3%4; set TK52_PORTS, "
                              "e.g. TK52_PORTS=%2=/dev/ttyUSB0, or give a device path)")
            .arg(line.port)
            .arg(*n)
            .arg(known.isEmpty() ? QStringLiteral("empty") : known.join(QStringLiteral(", ")),
                 left);
    }
    return {};
}

void ApplySavedSettings(LineOptions& line) {
    QtSettingsStore settings;
    const NetTiming timing = ConsoleSerialLibrary::TimingOf(settings);
    if (!line.connectTimeoutGiven) line.connectTimeoutMs = timing.connectTimeoutMs;
    if (!line.replyAllowanceGiven) line.replyAllowanceMs = timing.replyAllowanceMs;
    // The rate: a position in the port panel's rate list, which is the
    // module's (43000 is never kept selected).
    if (const auto saved = settings.Value(ConsoleCore::kKeyBaudrate); saved && !line.baudGiven) {
        const auto index = ParseStoredIndex(*saved);
        if (index && IsModuleRate(*index))
            if (const auto rate = RateOf(kDeviceBaudList[static_cast<std::size_t>(*index)]))
                line.baud = *rate;
    }
    // The port: a position in the console's list of the ports that open, as
    // its port object lists them. Without a saved port COM1 stays.
    if (line.portGiven) return;
    const auto saved = settings.Value(ConsoleCore::kKeyComPort);
    const auto index = saved ? ParseStoredIndex(*saved) : std::nullopt;
    if (!index || *index < 0) return;
    ConsoleSerialLibrary lib(settings);
    QtCoreEventLoop loop;
    cComm port(loop, lib);
    std::vector<std::int32_t> ports;
    const std::int32_t count = port.GetComPortList(ports);
    // With ports 3 and 5 open, a saved position 1 gives COM5; position 2 is past the end and
    // leaves line.port as it was.
    if (*index < count) line.port = QStringLiteral("COM%1").arg(ports[static_cast<std::size_t>(*index)]);
}

// An empty result means that stat failed or found no reason in the device's kind. systemReason is
// compared as text, so it has to be the system's own wording in the same locale.
QString NotASerialPort(const QString& device, const QString& systemReason) {
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0) return {};
    // A character device that refuses a terminal's settings is some other
    // device; asked no further, as opening a real line again could raise
    // its control lines.
    const bool notATerminal = systemReason == QString::fromLocal8Bit(std::strerror(ENOTTY));
    const char* kind = S_ISDIR(st.st_mode)                     ? "a directory"
                       : S_ISREG(st.st_mode)                   ? "a file"
                       : S_ISFIFO(st.st_mode)                  ? "a pipe"
                       : S_ISSOCK(st.st_mode)                  ? "a socket"
                       : S_ISCHR(st.st_mode) && notATerminal ? "a device of another kind"
                                                               : nullptr;
    return kind ? QStringLiteral("%1 is %2, not a serial port").arg(device, QLatin1String(kind))
                : QString();
}

// The bus lives only in this call, so a port that opens is not kept for later use.
QString ConsoleOpenFailure(const LineOptions& line) {
    ClientBus bus(line);
    return bus.Open() ? QString() : bus.Reason();
}

}  // namespace tk52::ctl
