#include "tk52/ctl/Search.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include "HeadlessHost.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/serial/QtSerialLibrary.h"

namespace tk52::ctl {

std::optional<std::pair<int, int>> ParsePortRange(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,2})(?:-([0-9]{1,2}))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int a = m.captured(1).toInt();
    const int b = m.captured(2).isEmpty() ? a : m.captured(2).toInt();
    if (a < 1 || a > b || b > cAutoComm::kLastPort) return std::nullopt;
    return std::make_pair(a, b);
}

int RunSearch(const Options& options, QTextStream& out, QTextStream& err) {
    QStringList args = options.args;
    std::pair<int, int> range{1, cAutoComm::kLastPort};
    const int at = args.indexOf(QStringLiteral("--ports"));
    if (at >= 0) {
        const auto r = ParsePortRange(args.value(at + 1));
        if (!r) {
            err << "tk52ctl: search --ports " << args.value(at + 1)
                << ": a port or a range of ports within 1-16, such as 1-4\n";
            return kExitUsage;
        }
        range = *r;
        args.remove(at, 2);
    }
    if (!args.isEmpty()) {
        err << "tk52ctl: search: unexpected \"" << args.join(QLatin1Char(' ')) << "\"\n";
        return kExitUsage;
    }

    // The console core's search over the console's port map, the ports
    // outside the range left out of it. Nothing is saved: the settings the
    // core is given are a copy.
    QtSettingsStore saved;
    QtSerialLibrary::PortMap ports;
    for (const auto& [n, path] : QtSerialLibrary::ConsolePorts(saved))
        if (n >= range.first && n <= range.second) ports[n] = path;
    QtSerialLibrary lib(ports);
    MemorySettingsStore settings;
    QuietLoop loop;
    HeadlessHost host;
    ConsoleCore core(loop, lib, settings, host);
    core.Load();
    host.SetPanelIndex(PanelList::ComboPort, -1);
    host.SetPanelIndex(PanelList::Combt, -1);
    core.SearchClick();
    QEventLoop wait;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &wait, [&] {
        if (host.Enabled("Command1")) wait.quit();  // the search is over
    });
    check.start(20);
    wait.exec();
    core.Unload();

    const std::string port = host.PanelText(PanelList::ComboPort, host.PanelIndex(PanelList::ComboPort));
    const auto rate = RateOf(host.PanelText(PanelList::Combt, host.PanelIndex(PanelList::Combt)));
    const bool found = !port.empty() && rate;
    const QString device = QString::fromStdString(host.SelectedDevice());
    if (options.json) {
        QJsonObject o;
        o[QStringLiteral("port")] = found ? QJsonValue(QString::fromStdString(port)) : QJsonValue();
        o[QStringLiteral("device")] = found ? QJsonValue(device) : QJsonValue();
        o[QStringLiteral("baud")] = found ? QJsonValue(*rate) : QJsonValue();
        out << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
    } else if (found) {
        out << QString::fromStdString(port) << ' ' << device << ' ' << *rate << "\n";
    } else {
        out << "not found\n";
    }
    out.flush();
    if (!found) {
        err << "tk52ctl: search: no module answered on COM" << range.first << " to COM"
            << range.second << " at any rate\n";
        return kExitNoAnswer;
    }
    return kExitOk;
}

}  // namespace tk52::ctl
