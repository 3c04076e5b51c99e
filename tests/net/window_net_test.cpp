// The window as the program runs it (the console's serial library, the Qt
// event loop) on the module behind ser2net (the net_servers fixture, the
// module at 19200 bit/s behind RFC 2217 and one at 9600 behind raw TCP):
// the port list shows the URLs, the port opens from the panel, all
// temperatures are read, an offset is written and read back. Real time:
// generous margins.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/serial/ConsoleSerialLibrary.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

std::string FixturePort(const std::string& name) {
    std::ifstream in(std::string(TK52_NET_SERVERS) + "/ports");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return {};
}

TEST(WindowOnNetwork, OpenReadAllSetAndReadBackThroughSer2net) {
    test::EnsureApp();
    test::SettingsSandbox settings;
    ASSERT_TRUE(settings.Valid());
    ASSERT_NE(FixturePort("RFC_PORT"), "") << "the net_servers fixture did not start";
    const std::string rfc = "rfc2217://127.0.0.1:" + FixturePort("RFC_PORT");
    const std::string raw = "tcp://127.0.0.1:" + FixturePort("RAW_PORT");
    ::setenv("TK52_PORTS", ("1=" + rfc + ",2=" + raw).c_str(), 1);
    QtCoreEventLoop loop;
    MemorySettingsStore none;
    auto lib = std::make_unique<ConsoleSerialLibrary>(none);
    ::unsetenv("TK52_PORTS");
    auto win = std::make_unique<frmMain>(loop, *lib);
    win->Show();
    auto find = [&](const char* name) { return win->findChild<QWidget*>(QString::fromUtf8(name)); };
    auto text = [&](const char* name) {
        return static_cast<QLineEdit*>(find(name))->text().toStdString();
    };
    auto click = [&](const char* name) { static_cast<QPushButton*>(find(name))->click(); };

    auto* ports = static_cast<QComboBox*>(find("ComboPort"));
    ASSERT_EQ(ports->count(), 2);
    EXPECT_EQ(ports->itemData(0, Qt::ToolTipRole).toString().toStdString(), rfc);
    EXPECT_EQ(ports->itemData(1, Qt::ToolTipRole).toString().toStdString(), raw);

    struct Line {
        int portIndex;
        int rateIndex;  // in the rate list: 5 is 9600, 6 is 19200
    };
    for (const Line& l : {Line{0, 6}, Line{1, 5}}) {
        SCOPED_TRACE(l.portIndex == 0 ? rfc : raw);
        ports->setCurrentIndex(l.portIndex);
        static_cast<QLineEdit*>(find("Slaveaddr"))->setText(QStringLiteral("1"));
        static_cast<QComboBox*>(find("Combt"))->setCurrentIndex(l.rateIndex);
        click("cmdOpenPort");
        ASSERT_TRUE(find("cmdClosePort")->isEnabled()) << "the port did not open";

        for (const char* ch : {"CH1", "CH4"}) static_cast<QLineEdit*>(find(ch))->clear();
        click("Command12");
        ASSERT_TRUE(test::RunUntil([&] { return text("CH4").size() > 1; }, 10000));
        EXPECT_EQ(text("CH1"), "25.3");
        EXPECT_EQ(text("CH4"), "23.9");

        static_cast<QLineEdit*>(find("just2"))->setText(QStringLiteral("-1.2"));
        click("Command13");
        test::RunFor(1500);
        static_cast<QLineEdit*>(find("just2"))->setText(QStringLiteral("0"));
        click("Command14");
        ASSERT_TRUE(test::RunUntil([&] { return text("just2") == "-1.2"; }, 10000))
            << text("just2");
        static_cast<QLineEdit*>(find("just2"))->setText(QStringLiteral("0"));
        click("Command13");
        test::RunFor(1500);
        click("cmdClosePort");
        EXPECT_TRUE(find("cmdOpenPort")->isEnabled());
        test::RunFor(300);
    }
    win.reset();
    lib.reset();
}

}  // namespace
}  // namespace tk52
