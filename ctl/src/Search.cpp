#include "tk52/ctl/Search.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <cstdlib>

#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/protocol/Registers.h"
#include "tk52/search/SearchController.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/serial/cComm.h"

namespace tk52::ctl {
namespace {

// The window's side of the search, as plain state: its port list holds
// COM1 to COM16 so that any port the search finds has its entry.
class Host : public SearchHost {
  public:
    void AddMonitorLine(const std::string&) override {}
    void SetPendingCmd(std::int32_t) override {}
    void SetCommand1Enabled(bool on) override {
        if (on) done = true;  // the search is over
    }
    void SetText(Field, const std::string&) override {}
    void SetListIndex(Field, int) override {}
    int ComboPortCount() const override { return cAutoComm::kLastPort; }
    std::string ComboPortText(int i) const override { return "COM" + std::to_string(i + 1); }
    void SetComboPortIndex(int i) override { port = i + 1; }
    int CombtCount() const override { return static_cast<int>(kDeviceBaudList.size()); }
    std::string CombtText(int i) const override {
        return std::string(kDeviceBaudList[static_cast<std::size_t>(i)]);
    }
    void SetCombtIndex(int i) override { rate = CombtText(i); }

    bool done = false;
    int port = 0;
    std::string rate;
};

}  // namespace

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

    // The search goes through ports 1 to 16: those outside the range get no
    // device in this process's copy of the console's port map.
    std::map<std::int32_t, std::string> ports;
    {
        QtSerialLibrary all;
        for (const auto& [n, path] : all.Ports())
            if (n >= range.first && n <= range.second) ports[n] = path;
    }
    std::string map;
    for (const auto& [n, path] : ports) map += (map.empty() ? "" : ",") + std::to_string(n) + "=" + path;
    setenv("TK52_PORTS", map.c_str(), 1);

    QtCoreEventLoop loop;
    QtSerialLibrary lib;
    auto comm = std::make_shared<cComm>(loop, lib);
    std::shared_ptr<Timer> poll = loop.CreateTimer();
    std::shared_ptr<Timer> timer1 = loop.CreateTimer();
    timer1->setInterval(300);
    comm->InitObject(*poll);
    Host host;
    {
        SearchController search(host, comm, timer1, &loop);
        search.Command1_Click();
        QEventLoop wait;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &wait, [&] {
            if (host.done) wait.quit();
        });
        check.start(20);
        wait.exec();
    }
    comm->CloseComm();

    const bool found = host.port > 0 && !host.rate.empty();
    const QString device = found ? QString::fromStdString(lib.DevicePath(host.port)) : QString();
    if (options.json) {
        QJsonObject o;
        o[QStringLiteral("port")] = found ? QJsonValue(QStringLiteral("COM%1").arg(host.port)) : QJsonValue();
        o[QStringLiteral("device")] = found ? QJsonValue(device) : QJsonValue();
        o[QStringLiteral("baud")] = found ? QJsonValue(std::stoi(host.rate)) : QJsonValue();
        out << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
    } else if (found) {
        out << "COM" << host.port << ' ' << device << ' ' << QString::fromStdString(host.rate)
            << "\n";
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
