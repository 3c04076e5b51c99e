#include "tk52/ctl/Search.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <memory>
#include <string>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/protocol/ListTexts.h"
#include "tk52/search/SearchController.h"
#include "tk52/serial/ConsoleSerialLibrary.h"
#include "tk52/serial/cComm.h"

namespace tk52::ctl {
namespace {

// The port and rate lists the search selects in, as the console fills them:
// the ports that its port object lists, the module's rates. The search's end
// quits `done`.
class LineLists final : public SearchHost {
  public:
    LineLists(const ConsoleSerialLibrary& lib, cComm& comm, QEventLoop& done) : lib_(lib), done_(done) {
        std::vector<std::int32_t> numbers;
        const std::int32_t count = comm.GetComPortList(numbers);
        for (std::int32_t i = 0; i < count; ++i) ports_.push_back(numbers[static_cast<std::size_t>(i)]);
    }

    void AddMonitorLine(const Message&) override {}
    void SetPendingCmd(std::int32_t) override {}
    void SetCommand1Enabled(bool) override {}
    void SetText(Field, const std::string&) override {}
    void SetListIndex(Field, int) override {}
    int ComboPortCount() const override { return static_cast<int>(ports_.size()); }
    std::string ComboPortText(int i) const override {
        return i >= 0 && i < ComboPortCount() ? "COM" + std::to_string(ports_[static_cast<std::size_t>(i)])
                                              : std::string();
    }
    void SetComboPortIndex(int i) override { port_ = i; }
    int CombtCount() const override { return static_cast<int>(kDeviceBaudList.size()); }
    std::string CombtText(int i) const override {
        return i >= 0 && i < CombtCount() ? std::string(kDeviceBaudList[static_cast<std::size_t>(i)])
                                          : std::string();
    }
    void SetCombtIndex(int i) override { rate_ = i; }
    void SearchEnded(bool) override {
        ended = true;
        done_.quit();
    }

    // What the search selected: "" and nothing when it found no module.
    std::string Port() const { return ComboPortText(port_); }
    std::string Device() const {
        return port_ >= 0 ? lib_.DevicePath(ports_[static_cast<std::size_t>(port_)]) : std::string();
    }
    std::optional<int> Rate() const { return rate_ >= 0 ? RateOf(CombtText(rate_)) : std::nullopt; }

    bool ended = false;

  private:
    const ConsoleSerialLibrary& lib_;
    QEventLoop& done_;
    std::vector<std::int32_t> ports_;
    int port_ = -1;
    int rate_ = -1;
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

    // The console's search over the console's port map, the ports outside
    // the range left out of it, on a port object of its own; its end comes
    // as its own event. Nothing is saved.
    QtSettingsStore saved;
    ConsoleSerialLibrary::PortMap ports;
    for (const auto& [n, path] : ConsoleSerialLibrary::ConsolePorts(saved, nullptr))
        if (n >= range.first && n <= range.second) ports[n] = path;
    NetTiming timing = ConsoleSerialLibrary::TimingOf(saved);
    if (options.line.connectTimeoutGiven) timing.connectTimeoutMs = options.line.connectTimeoutMs;
    if (options.line.replyAllowanceGiven) timing.replyAllowanceMs = options.line.replyAllowanceMs;
    ConsoleSerialLibrary lib(ports, timing);
    QtCoreEventLoop loop;
    auto comm = std::make_shared<cComm>(loop, lib);
    std::shared_ptr<Timer> timer1 = loop.CreateTimer();
    const std::unique_ptr<Timer> silence = loop.CreateTimer();
    comm->InitObject(*silence);
    QEventLoop wait;
    LineLists lists(lib, *comm, wait);
    SearchController search(lists, comm, timer1, &loop);
    search.Command1_Click();
    if (!lists.ended) wait.exec();
    comm->CloseComm();

    const std::string port = lists.Port();
    const auto rate = lists.Rate();
    const bool found = !port.empty() && rate;
    const QString device = QString::fromStdString(lists.Device());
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
