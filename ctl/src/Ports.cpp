#include "tk52/ctl/Ports.h"

#include <QRegularExpression>

#include <cstdlib>

#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/protocol/Registers.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/serial/cComm.h"

namespace tk52::ctl {
namespace {

// A saved list position: a decimal number, nothing else.
std::optional<int> StoredIndex(const QString& key) {
    const auto settings = OpenSettings();
    if (!settings->contains(key)) return std::nullopt;
    bool ok = false;
    const int v = settings->value(key).toString().trimmed().toInt(&ok);
    if (!ok || v < 0) return std::nullopt;
    return v;
}

}  // namespace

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
    QtSerialLibrary lib;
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
    const auto rate = line.baudGiven ? std::nullopt : StoredIndex(QStringLiteral("Config/Baudrate"));
    if (rate) {
        if (*rate < static_cast<int>(kDeviceBaudList.size()) && *rate != kBaudIndexUnsupported)
            line.baud = QString::fromUtf8(kDeviceBaudList[static_cast<std::size_t>(*rate)].data())
                            .toInt();
    }
    const auto index = line.portGiven ? std::nullopt : StoredIndex(QStringLiteral("Config/ComPort"));
    if (!index) return;
    // The console's port list: the numbers 1 to 100 that open, in order.
    QtSerialLibrary lib;
    int position = 0;
    for (std::int32_t n = 1; n <= 100; ++n) {
        if (lib.DevicePath(n).empty() || lib.sio_open(n) != 0) continue;
        lib.sio_close(n);
        if (position++ == *index) {
            line.port = QStringLiteral("COM%1").arg(n);
            return;
        }
    }
}

QString ConsoleOpenFailure(const LineOptions& line) {
    // The port object knows ports by number: the device becomes port 1 of a
    // map of its own, for this process only.
    const char* kMap = "TK52_PORTS";
    const char* before = std::getenv(kMap);
    const std::string saved = before ? before : "";
    setenv(kMap, ("1=" + line.device.toStdString()).c_str(), 1);
    QString reason;
    {
        QtCoreEventLoop loop;
        QtSerialLibrary lib;
        cComm port(loop, lib);
        const int stop = line.stopBits == 2 ? 1 : 0;
        if (port.OpenComm(1, line.baud, stop, static_cast<int>(line.parity)) == 0)
            port.CloseComm();
        else
            reason = QString::fromStdString(port.OpenFailureReason());
    }
    if (before)
        setenv(kMap, saved.c_str(), 1);
    else
        unsetenv(kMap);
    return reason;
}

}  // namespace tk52::ctl
