// The window as the program runs it (Qt serial library, Qt event loop)
// against tk52-sim on a pseudo-terminal mapped as COM1: open the port from
// the panel, read all temperatures, set an offset and read it back.
// Real time: every wait has a generous margin.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/TrafficMonitor.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

// The Qt serial library with a reply allowance of seconds: on a machine busy
// with other tests the simulated module may be held up past the console's own
// time-out, which these tests are not about.
class PatientLibrary : public QtSerialLibrary {
  public:
    int ReplyAllowanceMs(std::int32_t /*port*/) const override { return 3000; }
};

class WindowOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(settings.Valid());
        ASSERT_EQ(sim.Start({"--no-drift", "--log", "--temps", "25.3,-5.1,0,100.5"}), "");
        link = sim.Link();

        const std::string map = "1=" + link;
        ::setenv("TK52_PORTS", map.c_str(), 1);
        lib = std::make_unique<PatientLibrary>();
        win = std::make_unique<frmMain>(loop, *lib);
        win->Show();
    }

    void TearDown() override {
        win.reset();
        lib.reset();
        ::unsetenv("TK52_PORTS");
        sim.Stop(SIGTERM);
    }

    template <typename T>
    T* find(const char* name) const {
        return win->findChild<T*>(QString::fromUtf8(name));
    }
    std::string Text(const char* name) const { return find<QLineEdit>(name)->text().toStdString(); }
    bool Filled(const char* name) const {
        const std::string t = Text(name);
        return !t.empty() && t != " ";
    }

    test::SettingsSandbox settings;
    std::string link;
    sim::SimProgram sim{TK52_SIM_PROGRAM};
    QtCoreEventLoop loop;
    std::unique_ptr<QtSerialLibrary> lib;
    std::unique_ptr<frmMain> win;
};

TEST_F(WindowOnPty, OpenReadAllSetAndReadBackAnOffset) {
    auto* comboPort = find<QComboBox>("ComboPort");
    ASSERT_EQ(comboPort->count(), 1);
    EXPECT_EQ(comboPort->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(comboPort->itemData(0, Qt::ToolTipRole).toString().toStdString(), link);

    find<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    find<QComboBox>("Combt")->setCurrentIndex(5);  // 9600
    find<QPushButton>("cmdOpenPort")->click();
    ASSERT_TRUE(find<QPushButton>("cmdClosePort")->isEnabled()) << "the port did not open";

    auto* monitor = find<TrafficMonitor>("txtMonitor");
    find<QPushButton>("Command12")->click();
    ASSERT_TRUE(test::RunUntil([&] { return Filled("CH1") && Filled("CH4"); }, 10000))
        << monitor->Text() << "\nsimulator:\n" << sim.Log();
    EXPECT_EQ(Text("CH1"), "25.3");
    EXPECT_EQ(Text("CH2"), "-5.1");
    EXPECT_EQ(Text("CH3"), "0");
    EXPECT_EQ(Text("CH4"), "100.5");

    find<QLineEdit>("just2")->setText(QStringLiteral("-1.2"));
    find<QPushButton>("Command13")->click();
    const std::string setEcho = "接收: \r\n01 06 02 F9";  // the module's echo of the write
    ASSERT_TRUE(
        test::RunUntil([&] { return monitor->Text().find(setEcho) != std::string::npos; }, 10000))
        << monitor->Text();

    find<QLineEdit>("just2")->setText(QStringLiteral("0"));
    find<QPushButton>("Command14")->click();
    ASSERT_TRUE(test::RunUntil([&] { return Text("just2") == "-1.2"; }, 10000)) << Text("just2");
    // The offset shows in the channel's reading too.
    find<QPushButton>("Command9")->click();
    ASSERT_TRUE(test::RunUntil([&] { return Text("CH2") == "-6.3"; }, 10000)) << Text("CH2");

    find<QPushButton>("cmdClosePort")->click();
    EXPECT_TRUE(find<QPushButton>("cmdOpenPort")->isEnabled());
}

// What goes wrong is said: an offset the module refuses, and a station no
// module has. A double click on a read gets both answers.
TEST_F(WindowOnPty, RefusalNoAnswerAndADoubleClickAreAllShown) {
    find<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    find<QComboBox>("Combt")->setCurrentIndex(5);  // 9600
    find<QPushButton>("cmdOpenPort")->click();
    ASSERT_TRUE(find<QPushButton>("cmdClosePort")->isEnabled()) << "the port did not open";
    auto* monitor = find<TrafficMonitor>("txtMonitor");
    const auto count = [&](const std::string& what) {
        const std::string t = monitor->Text();
        std::size_t n = 0;
        for (auto at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
        return n;
    };

    find<QLineEdit>("just1")->setText(QStringLiteral("12.8"));
    find<QPushButton>("Command3")->click();
    ASSERT_TRUE(test::RunUntil([&] { return count("模块返回异常 03: 数据值非法") == 1; }, 10000))
        << monitor->Text();
    // The refused offset is read back: the field shows what the module holds.
    ASSERT_TRUE(test::RunUntil([&] { return Text("just1") == "0"; }, 10000)) << monitor->Text();

    find<QPushButton>("Command8")->click();
    find<QPushButton>("Command8")->click();
    ASSERT_TRUE(test::RunUntil([&] { return count("接收: \r\n01 03 02 00 FD 79 C5") == 2; }, 10000))
        << monitor->Text();

    find<QLineEdit>("Slaveaddr")->setText(QStringLiteral("9"));
    find<QPushButton>("Command8")->click();
    ASSERT_TRUE(test::RunUntil([&] { return count("无应答 (超时)") == 1; }, 10000))
        << monitor->Text();
    EXPECT_EQ(Text("CH1"), " ");
    EXPECT_EQ(count("校验错误"), 0u);
    EXPECT_EQ(count("应答与请求不符"), 0u);
}

}  // namespace
}  // namespace tk52
