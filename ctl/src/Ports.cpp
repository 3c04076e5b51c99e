#include "tk52/ctl/Ports.h"

#include <QRegularExpression>

#include "English.h"
#include "HeadlessHost.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/serial/cComm.h"

namespace tk52::ctl {

std::optional<int> PortNumberOf(const QString& port) {
    static const QRegularExpression re(QStringLiteral("^(?:[Cc][Oo][Mm])?([1-9][0-9]{0,8})$"));
    const auto m = re.match(port);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

QString ResolvePort(LineOptions& line) {
    const auto n = PortNumberOf(line.port);
    if (!n) {
        line.device = line.port;
        return {};
    }
    QtSettingsStore settings;
    QtSerialLibrary lib(QtSerialLibrary::ConsolePorts(settings));
    line.device = QString::fromStdString(lib.DevicePath(*n));
    if (line.device.isEmpty()) {
        QStringList known;
        for (const auto& [number, path] : lib.Ports())
            known << QStringLiteral("COM%1=%2").arg(number).arg(QString::fromStdString(path));
        return QStringLiteral("--port %1: no device is COM%2 (the port map: %3; set TK52_PORTS, "
                              "e.g. TK52_PORTS=%2=/dev/ttyUSB0, or give a device path)")
            .arg(line.port)
            .arg(*n)
            .arg(known.isEmpty() ? QStringLiteral("empty") : known.join(QStringLiteral(", ")));
    }
    return {};
}

void ApplySavedSettings(LineOptions& line) {
    QtSettingsStore settings;
    HeadlessHost host;
    // The rate: a position in the port panel's rate list.
    if (const auto saved = settings.Value(ConsoleCore::kKeyBaudrate); saved && !line.baudGiven) {
        const auto index = ParseStoredIndex(*saved);
        const auto rate = RateOf(host.PanelText(PanelList::Combt, index.value_or(-1)));
        if (rate && *rate != 43000) line.baud = *rate;
    }
    // The port: a position in the list of the ports that open, as the console
    // core's load fills it. Without a saved port COM1 stays.
    if (line.portGiven || !settings.Value(ConsoleCore::kKeyComPort)) return;
    QtSerialLibrary lib(QtSerialLibrary::ConsolePorts(settings));
    QuietLoop loop;
    ConsoleCore core(loop, lib, settings, host);
    core.Load();
    const std::string port =
        host.PanelText(PanelList::ComboPort, host.PanelIndex(PanelList::ComboPort));
    if (!port.empty()) line.port = QString::fromStdString(port);
}

QString ConsoleOpenFailure(const LineOptions& line) {
    // The port object knows ports by number: the device is port 1 here.
    QuietLoop loop;
    QtSerialLibrary lib({{1, line.device.toStdString()}});
    cComm port(loop, lib);
    const int stop = line.stopBits == 2 ? 1 : 0;
    if (port.OpenComm(1, line.baud, stop, static_cast<int>(line.parity)) == 0) {
        port.CloseComm();
        return {};
    }
    const auto& reason = port.OpenFailureReason();
    return reason ? English(*reason) : QString();
}

}  // namespace tk52::ctl
