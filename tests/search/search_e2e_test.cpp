// End to end: tk52-sim serves a module on a pseudo-terminal that TK52_PORTS
// maps as COM3, or as COM2 behind a silent COM1; the real main window, on the
// Qt event loop and the Qt serial library, searches and selects the module's
// port and rate. Real time, so the waits have generous limits.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tk52/test/QtApp.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

struct Outcome {
    bool ended = false;
    QString monitor;
    QString port;    // ComboPort's selection after the search
    QString rate;    // Combt's
    int timer1 = 0;  // Timer1's interval
};

// A pseudo-terminal that nobody answers on: a port that opens and stays silent.
class SilentPty {
  public:
    SilentPty() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) path_ = name;
    }
    ~SilentPty() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    SilentPty(const SilentPty&) = delete;
    SilentPty& operator=(const SilentPty&) = delete;
    const std::string& Path() const { return path_; }

  private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

// Serves a module at `baud` on COM`modulePort` and runs the window's search
// once. With `silentCom1`, COM1 is a port that opens and never answers.
Outcome SearchWithModuleAt(const std::string& baud, int modulePort = 3, bool silentCom1 = false) {
    Outcome o;
    test::EnsureApp();
    const test::SettingsSandbox sandbox;
    if (!sandbox.Valid()) return o;
    sim::SimProgram sim(TK52_SIM_PROGRAM);
    const std::string error = sim.Start({"--baud", baud});
    EXPECT_EQ(error, "");
    if (!error.empty()) return o;
    SilentPty com1;
    std::string map = std::to_string(modulePort) + "=" + sim.Link();
    if (silentCom1) {
        EXPECT_FALSE(com1.Path().empty());
        map = "1=" + com1.Path() + "," + map;
    }
    ::setenv("TK52_PORTS", map.c_str(), 1);
    QtCoreEventLoop loop;
    QtSerialLibrary lib;
    ::unsetenv("TK52_PORTS");

    auto win = std::make_unique<frmMain>(loop, lib);
    win->Show();
    auto* comboPort = win->findChild<QComboBox*>(QStringLiteral("ComboPort"));
    auto* combt = win->findChild<QComboBox*>(QStringLiteral("Combt"));
    auto* command1 = win->findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* monitor = win->findChild<QPlainTextEdit*>(QStringLiteral("txtMonitor"));
    if (!comboPort || !combt || !command1 || !monitor) return o;
    EXPECT_EQ(comboPort->count(), silentCom1 ? 2 : 1);  // TK52_PORTS is the whole map
    combt->setCurrentIndex(5);                          // 9600: the search has to change it

    // The buttons that send to the module wait while the search runs; the
    // others stay usable.
    const auto commandsUsable = [&](bool searching) {
        for (const CommandRow& row : CommandTable()) {
            const auto* b = win->findChild<QPushButton*>(
                QString::fromUtf8(row.button.data(), static_cast<qsizetype>(row.button.size())));
            if (!b || b->isEnabled() != (!searching || !row.Sends())) return false;
        }
        return true;
    };
    EXPECT_TRUE(commandsUsable(false));

    command1->click();
    EXPECT_FALSE(command1->isEnabled());
    bool heldDisabled = true;
    QElapsedTimer t;
    t.start();
    while (!command1->isEnabled() && t.elapsed() < 120'000) {
        if (!commandsUsable(true)) heldDisabled = false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    o.ended = command1->isEnabled();
    EXPECT_TRUE(heldDisabled);
    EXPECT_TRUE(commandsUsable(false));
    o.monitor = monitor->toPlainText();
    o.port = comboPort->currentText();
    o.rate = combt->currentText();
    o.timer1 = win->Core().Timer1().interval();
    win->close();
    return o;
}

// The attempt whose end line says "通讯正常", as "port,rate"; empty when none.
QString AnsweredAttempt(const QString& monitor) {
    static const QString head = QStringLiteral("完成检测: COM-");
    static const QString tail = QStringLiteral(", 通讯正常");
    for (const QString& line : monitor.split(QLatin1Char('\n'))) {
        if (!line.startsWith(head) || !line.endsWith(tail)) continue;
        QString mid = line.mid(head.size(), line.size() - head.size() - tail.size());
        return mid.replace(QStringLiteral(", 波特率 = "), QStringLiteral(","));
    }
    return {};
}

// At 300 bit/s the answer is in 770 ms after the write and ends the attempt
// there, 430 ms inside its 1200 ms wait.
TEST(SearchEndToEnd, FindsTheModuleOnCom3At300) {
    const Outcome o = SearchWithModuleAt("300");
    ASSERT_TRUE(o.ended) << o.monitor.toStdString();
    EXPECT_TRUE(o.monitor.contains(QStringLiteral("检测完成!")));
    EXPECT_EQ(AnsweredAttempt(o.monitor), QStringLiteral("3,300")) << o.monitor.toStdString();
    EXPECT_EQ(o.port, QStringLiteral("COM3"));
    EXPECT_EQ(o.rate, QStringLiteral("300"));
    EXPECT_EQ(o.timer1, 300);
}

// At 600 bit/s the probe takes 133 ms on the line and the module answers it
// 3 ms after its last character; the 15 characters of the answer take 250 ms,
// so the last one is in about 387 ms after the write, and the attempt ends
// there, 213 ms before the 600 ms wait expires.
TEST(SearchEndToEnd, FindsTheModuleOnCom3At600) {
    const Outcome o = SearchWithModuleAt("600");
    ASSERT_TRUE(o.ended) << o.monitor.toStdString();
    EXPECT_TRUE(o.monitor.contains(QStringLiteral("检测完成!")));
    EXPECT_EQ(AnsweredAttempt(o.monitor), QStringLiteral("3,600")) << o.monitor.toStdString();
    EXPECT_EQ(o.port, QStringLiteral("COM3"));
    EXPECT_EQ(o.rate, QStringLiteral("600"));
    EXPECT_EQ(o.timer1, 300);
}

// At 9600 and 115200 the answer is whole within a few milliseconds, well
// inside the 100 ms reply wait: it is credited to the module's own rate,
// after COM1's eleven silent attempts.
TEST(SearchEndToEnd, FindsTheModuleOnCom2BehindASilentCom1) {
    for (const char* baud : {"9600", "115200"}) {
        SCOPED_TRACE(baud);
        const Outcome o = SearchWithModuleAt(baud, 2, true);
        ASSERT_TRUE(o.ended) << o.monitor.toStdString();
        EXPECT_TRUE(
            o.monitor.contains(QStringLiteral("完成检测: COM-1, 波特率 = 115200, 通讯超时")))
            << o.monitor.toStdString();
        EXPECT_EQ(AnsweredAttempt(o.monitor), QStringLiteral("2,") + QString::fromUtf8(baud))
            << o.monitor.toStdString();
        EXPECT_EQ(o.port, QStringLiteral("COM2"));
        EXPECT_EQ(o.rate, QString::fromUtf8(baud));
        EXPECT_EQ(o.timer1, 300);
    }
}

}  // namespace
}  // namespace tk52
