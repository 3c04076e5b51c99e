// The port panel: the load (port list, saved port and rate), the open and
// close clicks, the three states of the panel, the saved settings and the
// unload, against a scripted serial library in virtual time.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <cstdlib>
#include <optional>

#include "tk52/test/QtApp.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/test/BoxRecorder.h"
#include "tk52/test/FakeSerialLibrary.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

using Op = FakeSerialLibrary::Op;

const QString kApp = QStringLiteral("TK52 调试软件");

class PortPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(sandbox.Valid());
    }

    // The settings store the console uses, seen from outside.
    QSettings store() const {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, kApp, kApp);
    }
    void Store(const char* key, const QVariant& v) {
        QSettings s = store();
        s.setValue(QString::fromUtf8(key), v);
        s.sync();
    }
    std::optional<QString> Stored(const char* key) const {
        QSettings s = store();
        if (!s.contains(QString::fromUtf8(key))) return std::nullopt;
        return s.value(QString::fromUtf8(key)).toString();
    }

    frmMain& Load() {
        win = std::make_unique<frmMain>(loop, fake);
        win->Show();
        return *win;
    }

    QComboBox* list(const char* name) const {
        return win->findChild<QComboBox*>(QString::fromUtf8(name));
    }
    QPushButton* button(const char* name) const {
        return win->findChild<QPushButton*>(QString::fromUtf8(name));
    }
    QStringList Items(const char* name) const {
        QStringList items;
        for (int i = 0; i < list(name)->count(); ++i) items << list(name)->itemText(i);
        return items;
    }

    enum class Panel { Closed, Open, OpenFailed };
    // The enabled flags of the panel's controls, as the three states give them.
    void ExpectPanel(Panel state) const {
        const bool portFree = state != Panel::Open;
        const bool lineFree = state != Panel::Open;  // open failed leaves them free
        EXPECT_EQ(list("ComboPort")->isEnabled(), portFree);
        EXPECT_EQ(button("cmdOpenPort")->isEnabled(), portFree);
        EXPECT_EQ(button("cmdClosePort")->isEnabled(), state == Panel::Open);
        for (const char* name : {"Combt", "StopBit", "Parity"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(list(name)->isEnabled(), lineFree);
        }
        EXPECT_EQ(button("Command1")->isEnabled(), lineFree);
    }

    test::SettingsSandbox sandbox;
    VirtualEventLoop loop;
    test::BoxRecorder shown;
    FakeSerialLibrary fake;
    std::unique_ptr<frmMain> win;
};

// A new module talks at 9600 bit/s: a console with nothing saved starts there.
TEST_F(PortPanelTest, FirstStartSelectsTheFirstPortAnd9600) {
    fake.AddPort(3);
    fake.AddPort(12);
    Load();
    EXPECT_EQ(Items("ComboPort"), (QStringList{"COM3", "COM12"}));
    EXPECT_EQ(list("ComboPort")->currentIndex(), 0);
    EXPECT_EQ(list("Combt")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(list("StopBit")->currentIndex(), 0);
    EXPECT_EQ(list("Parity")->currentIndex(), 0);
    EXPECT_TRUE(shown.boxes.empty());
    EXPECT_TRUE(win->Core().AllowMonitor());
    ExpectPanel(Panel::Closed);
    // The silence timer was lent to the port object: stopped until bytes arrive.
    EXPECT_FALSE(win->Core().timerPCComm().enabled());
    // Every number was tried and nothing is left open.
    EXPECT_EQ(fake.Count(Op::Open), 100u);
    EXPECT_FALSE(fake.IsOpen(3));
    EXPECT_FALSE(fake.IsOpen(12));
    // Nothing is saved by the load.
    EXPECT_FALSE(Stored("Config/ComPort"));
}

// The demonstration's settings after a run that saved COM2 and 19200: the
// script that starts it puts back COM1 and 9600, the simulated module's, and
// keeps the rest of the file.
TEST_F(PortPanelTest, DemoStartsAtItsModulesRateWhateverTheLastRunSaved) {
    fake.AddPort(1);
    fake.AddPort(2);
    Store("Config/ComPort", 1);
    Store("Config/Baudrate", 6);
    Store("Config/Language", "zh");
    Store("Ports/COM1", "/tmp/tk52-sim");
    const QString ini = store().fileName();
    const QByteArray command = "bash '" TK52_SOURCE_DIR "/scripts/demo-settings.sh' '" +
                               ini.toUtf8() + "'";
    ASSERT_EQ(std::system(command.constData()), 0) << command.constData();
    Load();
    EXPECT_EQ(list("ComboPort")->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(list("Combt")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(Stored("Config/Language"), QStringLiteral("zh"));
    EXPECT_EQ(Stored("Ports/COM1"), QStringLiteral("/tmp/tk52-sim"));
}

TEST_F(PortPanelTest, WithoutPortsWarnsAndOpenDoesNothing) {
    Load();
    ASSERT_EQ(shown.boxes.size(), 1u);
    EXPECT_EQ(shown.boxes[0].text, "未发现串口!");
    EXPECT_EQ(shown.boxes[0].title, "警告");
    EXPECT_TRUE(shown.boxes[0].information);
    EXPECT_EQ(list("ComboPort")->count(), 0);
    fake.ClearCalls();
    button("cmdOpenPort")->click();
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_FALSE(Stored("Config/ComPort"));
    ExpectPanel(Panel::Closed);
}

TEST_F(PortPanelTest, OpenTakesPortRateStopBitsAndParityFromTheLists) {
    fake.AddPort(3);
    fake.AddPort(12);
    Load();
    list("ComboPort")->setCurrentIndex(1);
    list("Combt")->setCurrentIndex(11);  // 115200
    list("StopBit")->setCurrentIndex(1);
    list("Parity")->setCurrentIndex(2);
    button("cmdOpenPort")->click();

    EXPECT_TRUE(fake.IsOpen(12));
    EXPECT_EQ(fake.BaudCode(12), 16);
    EXPECT_EQ(fake.Mode(12), 31);  // even parity, 8 data bits, two stop bits
    // Nothing polls: the client takes what comes in on the ready-read.
    EXPECT_FALSE(win->Core().timerPCComm().enabled());
    ExpectPanel(Panel::Open);
    EXPECT_EQ(Stored("Config/ComPort"), QStringLiteral("1"));
    EXPECT_EQ(Stored("Config/Baudrate"), QStringLiteral("11"));
    EXPECT_TRUE(shown.boxes.empty());

    button("cmdClosePort")->click();
    EXPECT_FALSE(fake.IsOpen(12));
    ExpectPanel(Panel::Closed);
}

// A rate the port object does not know (43000, 56000) or a port that does not
// open: no message, the keys are saved, and the rate list stays free so that
// another rate can be picked at once.
TEST_F(PortPanelTest, FailedOpenLeavesTheLineSettingsFree) {
    struct Case {
        const char* what;
        int rateIndex;
        bool portRefuses;
        const char* reason;
    };
    for (const Case c : {Case{"43000", 8, false, "本软件不支持43000波特率"},
                         Case{"56000", 9, false, "本软件不支持56000波特率"},
                         Case{"port refuses", 5, true, "设备不存在"}}) {
        SCOPED_TRACE(c.what);
        fake.ClearResults();
        win.reset();
        shown.boxes.clear();
        fake.AddPort(4);
        Load();
        if (c.portRefuses) fake.SetResult(Op::Open, -1, 4);
        list("Combt")->setCurrentIndex(c.rateIndex);
        button("cmdOpenPort")->click();

        EXPECT_FALSE(fake.IsOpen(4));
        ASSERT_EQ(shown.boxes.size(), 1u);
        EXPECT_EQ(shown.boxes[0].text, std::string("打开串口 COM4 失败\r\n") + c.reason);
        EXPECT_EQ(shown.boxes[0].title, "警告");
        ExpectPanel(Panel::OpenFailed);
        EXPECT_EQ(Stored("Config/Baudrate"), QString::number(c.rateIndex));
        EXPECT_EQ(Stored("Config/ComPort"), QStringLiteral("0"));

        // The operator picks 9600 and opens again, without a restart.
        fake.ClearResults();
        list("Combt")->setCurrentIndex(5);
        button("cmdOpenPort")->click();
        EXPECT_TRUE(fake.IsOpen(4));
        EXPECT_EQ(fake.BaudCode(4), 12);
        ExpectPanel(Panel::Open);
        button("cmdClosePort")->click();
    }
}

TEST_F(PortPanelTest, NextStartRestoresAnUnopenableRateInAFreeList) {
    fake.AddPort(1);
    Load();
    list("Combt")->setCurrentIndex(8);  // 43000
    button("cmdOpenPort")->click();
    win->close();
    win.reset();

    Load();
    EXPECT_EQ(list("Combt")->currentText(), QStringLiteral("43000"));
    ExpectPanel(Panel::Closed);
}

TEST_F(PortPanelTest, RestoreIsByPosition) {
    struct Case {
        std::vector<int> ports;
        const char* comPort;
        const char* baudrate;
        int wantPort;  // selected index
        int wantRate;
    };
    const std::vector<Case> cases = {
        {{3, 12}, "1", "11", 1, 11},
        {{3, 7, 12}, "1", "5", 1, 5},  // another port now at that position: COM7
        {{3}, "1", "0", -1, 0},        // no port at that position any more
        {{3, 12}, "0", "8", 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.comPort) + "/" + c.baudrate);
        win.reset();
        for (int p = 1; p <= 100; ++p) fake.RemovePort(p);
        for (int p : c.ports) fake.AddPort(p);
        Store("Config/ComPort", QString::fromUtf8(c.comPort));
        Store("Config/Baudrate", QString::fromUtf8(c.baudrate));
        Load();
        EXPECT_EQ(list("ComboPort")->currentIndex(), c.wantPort);
        EXPECT_EQ(list("Combt")->currentIndex(), c.wantRate);
    }
}

TEST_F(PortPanelTest, BadStoredValuesSelectNothingAndBreakNothing) {
    fake.AddPort(2);
    for (const char* bad : {"abc", "1.5", "", "-1", "99", "2147483648", "0x1", "1 2"}) {
        SCOPED_TRACE(bad);
        win.reset();
        Store("Config/ComPort", QString::fromUtf8(bad));
        Store("Config/Baudrate", QString::fromUtf8(bad));
        Load();
        EXPECT_EQ(list("ComboPort")->currentIndex(), -1);
        EXPECT_EQ(list("Combt")->currentIndex(), -1);
        ExpectPanel(Panel::Closed);
        // With nothing chosen the open click does nothing and saves nothing.
        fake.ClearCalls();
        button("cmdOpenPort")->click();
        EXPECT_EQ(fake.Count(Op::Open), 0u);
        EXPECT_EQ(Stored("Config/ComPort"), QString::fromUtf8(bad));
        ExpectPanel(Panel::Closed);
    }
}

TEST_F(PortPanelTest, OpenWithoutARateDoesNothing) {
    fake.AddPort(2);
    Store("Config/Baudrate", QStringLiteral("12"));  // one past the list
    Load();
    ASSERT_EQ(list("ComboPort")->currentIndex(), 0);
    ASSERT_EQ(list("Combt")->currentIndex(), -1);
    fake.ClearCalls();
    button("cmdOpenPort")->click();
    EXPECT_EQ(fake.Count(Op::Open), 0u);
    EXPECT_EQ(Stored("Config/Baudrate"), QStringLiteral("12"));
    ExpectPanel(Panel::Closed);
}

TEST_F(PortPanelTest, ClosingTheWindowClosesThePort) {
    fake.AddPort(5);
    Load();
    button("cmdOpenPort")->click();
    ASSERT_TRUE(fake.IsOpen(5));
    EXPECT_TRUE(win->close());
    EXPECT_FALSE(fake.IsOpen(5));
    EXPECT_FALSE(win->Core().Loaded());
    // The port object is gone: its silence timer no longer runs.
    EXPECT_FALSE(win->Core().timerPCComm().enabled());
    fake.ClearCalls();
    loop.Advance(1000);
    EXPECT_EQ(fake.Count(Op::Read), 0u);
}

// With the real serial library, each port entry shows its device.
TEST_F(PortPanelTest, PortEntriesShowTheirDeviceAsToolTip) {
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string map = std::string("2=") + name;
    ::setenv("TK52_PORTS", map.c_str(), 1);
    {
        QtSerialLibrary real;
        frmMain w(loop, real);
        w.Show();
        auto* comboPort = w.findChild<QComboBox*>(QStringLiteral("ComboPort"));
        ASSERT_EQ(comboPort->count(), 1);
        EXPECT_EQ(comboPort->itemText(0), QStringLiteral("COM2"));
        EXPECT_EQ(comboPort->itemData(0, Qt::ToolTipRole).toString(), QString::fromUtf8(name));
        w.close();
    }
    ::unsetenv("TK52_PORTS");
    ::close(slave);
    ::close(master);
}

}  // namespace
}  // namespace tk52
