#include "tk52/ctl/Ports.h"

#include <QRegularExpression>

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
    if (line.portGiven && line.baudGiven) return;
    // The console core's load fills the port panel as the window shows it:
    // the ports that open, the saved port and the saved rate selected.
    QtSettingsStore settings;
    QtSerialLibrary lib(QtSerialLibrary::ConsolePorts(settings));
    QuietLoop loop;
    HeadlessHost host;
    ConsoleCore core(loop, lib, settings, host);
    core.Load();
    const std::string port = host.PanelText(PanelList::ComboPort, host.PanelIndex(PanelList::ComboPort));
    const auto rate = RateOf(host.PanelText(PanelList::Combt, host.PanelIndex(PanelList::Combt)));
    // Without saved values the core picks the lists' first entries; the
    // tool keeps COM1 at 9600 then.
    if (!line.portGiven && settings.Value(ConsoleCore::kKeyComPort) && !port.empty())
        line.port = QString::fromStdString(port);
    if (!line.baudGiven && settings.Value(ConsoleCore::kKeyBaudrate) && rate && *rate != 43000)
        line.baud = *rate;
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
    return QString::fromStdString(port.OpenFailureReason());
}

}  // namespace tk52::ctl
