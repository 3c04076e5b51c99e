// Every device command button of the window, worked against a module
// simulated in-process on COM1, in virtual time: the fields that the reply
// fills, the monitor lines, the refusals, the closed port and the search.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "tk52/test/QtApp.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/test/BoxRecorder.h"
#include "tk52/protocol/Codec.h"
#include "tk52/sim/SimLine.h"
#include "tk52/ui/TrafficMonitor.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

sim::ModuleConfig ExactModule() {
    sim::ModuleConfig c;
    c.drift = false;  // every reading is its set value plus offset
    c.channelTenths = {253, -51, 250, 0};
    c.moduleTempTenths = 315;
    c.hardwareId = 0x3A7C;
    c.sensorCode = 0x12;  // PT100+R, list position 4
    return c;
}

class CommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(sandbox.Valid());
        module = &line.Attach(1, ExactModule());
        win = std::make_unique<frmMain>(loop, line);
        win->Show();
        text("Slaveaddr")->setText(QStringLiteral("1"));
    }

    void OpenAt9600() {
        list("Combt")->setCurrentIndex(5);
        button("cmdOpenPort")->click();
        ASSERT_TRUE(line.IsOpen(1));
    }

    template <typename T = QWidget>
    T* find(const char* name) const {
        return win->findChild<T*>(QString::fromUtf8(name));
    }
    QLineEdit* text(const char* name) const { return find<QLineEdit>(name); }
    QComboBox* list(const char* name) const { return find<QComboBox>(name); }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    std::string Shown(const char* name) const {
        if (auto* e = text(name)) return e->text().toStdString();
        return list(name)->currentText().toStdString();
    }
    std::string Monitor() const { return find<TrafficMonitor>("txtMonitor")->Text(); }

    // Clicks the button and lets the reply come in and be decoded.
    void Click(const char* name) {
        button(name)->click();
        loop.Advance(2000);
    }

    test::SettingsSandbox sandbox;
    VirtualEventLoop loop;
    test::BoxRecorder shown;
    sim::SimLine line{loop};
    sim::Module* module = nullptr;
    std::unique_ptr<frmMain> win;
};

TEST_F(CommandsTest, ReadChannelOneLogsBothFrames) {
    OpenAt9600();
    Click("Command8");
    EXPECT_EQ(Shown("CH1"), "25.3");
    // The four lines of the exchange follow the initial text directly.
    EXPECT_NE(Monitor().find("正负温测量，温度精确到一位小数点\r\n"
                             "发送: \r\n01 03 00 28 00 01 04 02\r\n"
                             "接收: \r\n01 03 02 00 FD 79 C5\r\n"),
              std::string::npos)
        << Monitor();
    EXPECT_TRUE(shown.boxes.empty());
}

// One button at a time: the fields its reply fills.
TEST_F(CommandsTest, EveryReadShowsTheModulesValues) {
    struct Case {
        const char* button;
        std::vector<std::pair<const char*, std::string>> shown;
    };
    const std::vector<Case> cases = {
        {"Command8", {{"CH1", "25.3"}}},
        {"Command9", {{"CH2", "-5.1"}}},
        {"Command10", {{"CH3", "25"}}},
        {"Command11", {{"CH4", "0"}}},
        {"Command12", {{"CH1", "25.3"}, {"CH2", "-5.1"}, {"CH3", "25"}, {"CH4", "0"}}},
        {"Command25", {{"NtcTemp", "31.5"}}},
        {"Command36", {{"random_ID", "14972"}}},
        {"Command20", {{"fhGPRSaddr", "1"}}},
        {"Command7", {{"bt", "9600"}}},
        {"Command65", {{"usart_stop", "1.0"}}},
        {"Command28", {{"usart_PS", "NONE"}}},
        {"Command27", {{"Array_type_CH1", "PT100+R"}}},
        {"Command2", {{"just1", "0"}}},
        {"Command22", {{"just1", "0"}, {"just2", "0"}, {"just3", "0"}, {"just4", "0"}}},
    };
    OpenAt9600();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Show something else first, so that the reply must write the field.
        for (const auto& [field, value] : c.shown)
            if (auto* e = text(field)) e->setText(QStringLiteral("x"));
        Click(c.button);
        for (const auto& [field, value] : c.shown) EXPECT_EQ(Shown(field), value) << field;
    }
    EXPECT_TRUE(shown.boxes.empty());
}

// Replies the module would not give, put on the line in its place.
TEST_F(CommandsTest, ValuesOutsideTheListsAndTheErrorWord) {
    OpenAt9600();
    const auto answer = [&](const char* frame) { module->faults.replaceWith = *BuildFrame(frame); };
    // A sensor code the list does not hold: no selection, a blank box.
    list("Array_type_CH1")->setCurrentIndex(2);
    answer("01 03 02 00 77");
    Click("Command27");
    EXPECT_EQ(list("Array_type_CH1")->currentIndex(), -1);
    EXPECT_EQ(Shown("Array_type_CH1"), " ");
    // The module's error value among temperatures, and a baud code of 8.
    answer("01 03 02 F8 00");
    Click("Command8");
    EXPECT_EQ(Shown("CH1"), "错误");
    answer("01 03 02 00 08");
    Click("Command7");
    EXPECT_EQ(Shown("bt"), "9600");
    // A bad CRC is logged and dropped: the field stays blank.
    module->faults.replaceWith.reset();
    module->faults.corruptCrc = true;
    Click("Command9");
    EXPECT_EQ(Shown("CH2"), " ");
    const std::string monitor = Monitor();
    const auto last = monitor.rfind("接收: \r\n");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(monitor.find("校验错误, 已丢弃", last), std::string::npos) << monitor.substr(last);
}

TEST_F(CommandsTest, WritesReachTheModuleAndReadBack) {
    OpenAt9600();
    // Offsets, one by one and all together.
    text("just1")->setText(QStringLiteral("1.5"));
    Click("Command3");
    EXPECT_EQ(module->Offset(0), 15);
    text("just2")->setText(QStringLiteral("-2"));
    text("just3")->setText(QStringLiteral("0.1"));
    text("just4")->setText(QStringLiteral("12.7"));
    Click("Command19");
    EXPECT_EQ(module->Offset(1), -20);
    EXPECT_EQ(module->Offset(3), 127);
    for (const char* f : {"just1", "just2", "just3", "just4"}) text(f)->setText(QString());
    Click("Command22");
    EXPECT_EQ(Shown("just1"), "1.5");
    EXPECT_EQ(Shown("just2"), "-2");
    EXPECT_EQ(Shown("just3"), "0.1");
    EXPECT_EQ(Shown("just4"), "12.7");
    // The offset shows in the reading.
    Click("Command8");
    EXPECT_EQ(Shown("CH1"), "26.8");

    // Sensor type.
    list("Array_type_CH1")->setCurrentIndex(3);  // PT100+J
    Click("Command26");
    EXPECT_EQ(module->SensorCode(), 0x11);

    // Stop bits and parity of the module (they apply after a restart).
    list("usart_stop")->setCurrentIndex(2);
    Click("Command64");
    EXPECT_EQ(module->StopIndex(), 2);
    list("usart_PS")->setCurrentIndex(1);
    Click("Command60");
    EXPECT_EQ(module->ParityIndex(), 1);

    // Station address last: the module answers at the new one from then on.
    text("fhGPRSaddr")->setText(QStringLiteral("7"));
    Click("Command21");
    EXPECT_EQ(module->Address(), 7);
    text("Slaveaddr")->setText(QStringLiteral("7"));
    Click("Command20");
    EXPECT_EQ(Shown("fhGPRSaddr"), "7");
    EXPECT_TRUE(shown.boxes.empty());
}

// (The list never keeps 43000: the field contract table.)
TEST_F(CommandsTest, BaudRateWrite) {
    OpenAt9600();
    list("bt")->setCurrentIndex(11);
    Click("Command6");
    EXPECT_EQ(module->BaudIndex(), 11);
    EXPECT_NE(Monitor().find("01 06 00 1F 00 0B"), std::string::npos);
}

TEST_F(CommandsTest, ResetButtonsChangeFieldsLocally) {
    OpenAt9600();
    const char* const offsets[] = {"just1", "just2", "just3", "just4"};
    for (const char* f : offsets) text(f)->setText(QStringLiteral("3"));
    const ByteArray before = line.Written(1);
    Click("Command24");
    for (const char* f : offsets) EXPECT_EQ(Shown(f), "0") << f;
    // From a chosen entry, and from text typed over the list.
    list("Array_type_CH1")->setCurrentIndex(5);
    Click("Command56");
    EXPECT_EQ(list("Array_type_CH1")->currentIndex(), 0);
    EXPECT_EQ(Shown("Array_type_CH1"), "PT100(三线)");
    list("Array_type_CH1")->setCurrentIndex(-1);
    list("Array_type_CH1")->setEditText(QStringLiteral("PT100+K"));
    Click("Command56");
    EXPECT_EQ(list("Array_type_CH1")->currentIndex(), 0);
    EXPECT_EQ(Shown("Array_type_CH1"), "PT100(三线)");
    EXPECT_EQ(line.Written(1), before);  // nothing sent
    EXPECT_TRUE(shown.boxes.empty());
}

TEST_F(CommandsTest, RestartAndResetAreSentAndLogged) {
    OpenAt9600();
    Click("Command59");
    EXPECT_NE(Monitor().find("发送: \r\n01 06 00 25 55 AA"), std::string::npos) << Monitor();
    // The reset works only in the module's first seconds after power-up; it
    // is sent and logged either way.
    loop.Advance(2000);
    Click("Command61");
    EXPECT_NE(Monitor().find("01 06 01 09 A5 5A"), std::string::npos) << Monitor();
}

TEST_F(CommandsTest, RefusalsShowTheirMessageAndSendNothing) {
    OpenAt9600();
    const ByteArray before = line.Written(1);
    struct Case {
        const char* button;
        std::function<void()> setup;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"Command6", [] {}, "请先选择\r\n"},   // bt has no selection
        {"Command64", [] {}, "请先选择\r\n"},  // usart_stop
        {"Command26", [] {}, "请先选择\r\n"},  // Array_type_CH1
        {"Command3", [&] { text("just1")->setText(QStringLiteral("abc")); },
         "请先输入正确的数据值\r\nCH1 偏移: -12.8 到 12.7\r\n"},
        {"Command8", [&] { text("Slaveaddr")->setText(QStringLiteral("300")); },
         "地址须为 0 到 247 的整数\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        shown.boxes.clear();
        c.setup();
        Click(c.button);
        ASSERT_EQ(shown.boxes.size(), 1u);
        EXPECT_EQ(shown.boxes[0].text, c.message);
        EXPECT_FALSE(shown.boxes[0].information);
    }
    EXPECT_EQ(line.Written(1), before);
}

TEST_F(CommandsTest, ClosedPortBlanksTheFieldAndSaysSo) {
    text("CH1")->setText(QStringLiteral("x"));
    Click("Command8");
    ASSERT_EQ(shown.boxes.size(), 1u);
    EXPECT_EQ(shown.boxes[0].text, "串口未打开!");
    EXPECT_TRUE(shown.boxes[0].information);
    EXPECT_EQ(Shown("CH1"), " ");
    EXPECT_EQ(Monitor().find("发送"), std::string::npos);
}

TEST_F(CommandsTest, ClrLeavesOneSpaceAndTheNextLineFollowsIt) {
    OpenAt9600();
    Click("Command23");
    EXPECT_EQ(Monitor(), " ");
    Click("Command8");
    EXPECT_EQ(Monitor().rfind(" 发送: \r\n01 03 00 28 00 01 04 02\r\n", 0), 0u) << Monitor();
}

TEST_F(CommandsTest, SearchFindsTheModuleAndSelectsItsPortAndRate) {
    // A module at 600 bit/s: its answer completes within that rate's wait.
    sim::ModuleConfig slow = ExactModule();
    slow.baudIndex = 1;
    module = &line.Attach(1, slow);
    list("Combt")->setCurrentIndex(11);
    button("Command1")->click();
    loop.Advance(120'000);
    EXPECT_NE(Monitor().find("检测完成!"), std::string::npos) << Monitor();
    EXPECT_EQ(Shown("ComboPort"), "COM1");
    EXPECT_EQ(Shown("Combt"), "600") << Monitor();
    EXPECT_TRUE(button("Command1")->isEnabled());
    EXPECT_EQ(win->Core().Timer1().interval(), 300);
    // The found port and rate open from the panel and answer.
    button("cmdOpenPort")->click();
    ASSERT_TRUE(line.IsOpen(1));
    Click("Command8");
    EXPECT_EQ(Shown("CH1"), "25.3");
}

// The search one can see: its button starts it, a progress bar names the
// attempt under way, and the module found at station 7 and 600 bit/s is
// selected whole: port, rate and station, with the focus on the port list.
TEST_F(CommandsTest, VisibleSearchButtonShowsItsProgressAndTheFoundStation) {
    sim::ModuleConfig found = ExactModule();
    found.baudIndex = 1;  // 600 bit/s
    found.address = 7;
    module = &line.Attach(1, found);
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    auto* bar = find<QProgressBar>("searchProgress");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());

    button("cmdSearch")->click();
    EXPECT_FALSE(button("cmdSearch")->isEnabled());
    EXPECT_FALSE(button("Command1")->isEnabled());
    loop.Advance(400);  // inside the first attempt, COM1 at 300
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->text().toStdString().rfind("正在查找 COM1, 300 bit/s", 0), 0u)
        << bar->text().toStdString();
    EXPECT_EQ(bar->value(), 0);
    loop.Advance(1300);  // the second attempt: 600 on the same port
    EXPECT_EQ(bar->format(), QStringLiteral("正在查找 COM1, 600 bit/s"));
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), bar->maximum() / 16);  // still on the first of 16 ports

    loop.Advance(120'000);
    ASSERT_NE(Monitor().find("检测完成!"), std::string::npos) << Monitor();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(Shown("ComboPort"), "COM1");
    EXPECT_EQ(Shown("Combt"), "600");
    EXPECT_EQ(Shown("Slaveaddr"), "7");
    EXPECT_TRUE(button("cmdSearch")->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), list("ComboPort"));
    // The found station answers at the found port and rate.
    button("cmdOpenPort")->click();
    ASSERT_TRUE(line.IsOpen(1));
    Click("Command8");
    EXPECT_EQ(Shown("CH1"), "25.3");
}

// A search that finds nothing leaves the station and the focus alone.
TEST_F(CommandsTest, SearchWithoutAnswerKeepsTheStation) {
    line.AttachNothing(1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    text("CH2")->setFocus();
    button("cmdSearch")->click();
    loop.Advance(120'000);
    ASSERT_NE(Monitor().find("检测完成!"), std::string::npos) << Monitor();
    EXPECT_EQ(Shown("Slaveaddr"), "1");
    EXPECT_FALSE(find<QProgressBar>("searchProgress")->isVisible());
    EXPECT_NE(QApplication::focusWidget(), list("ComboPort"));
}

// The search opens and closes ports through the window's port object; the
// operator's open and close buttons wait for it, so the panel never shows a
// port open that the search has closed.
TEST_F(CommandsTest, PortButtonsWaitWhileASearchRuns) {
    sim::ModuleConfig slow = ExactModule();
    slow.baudIndex = 1;  // 600 bit/s
    module = &line.Attach(1, slow);
    button("Command1")->click();
    loop.Advance(50);
    EXPECT_FALSE(button("cmdOpenPort")->isEnabled());
    EXPECT_FALSE(button("cmdClosePort")->isEnabled());
    button("cmdOpenPort")->click();  // refused while the search runs
    loop.Advance(120'000);
    ASSERT_NE(Monitor().find("检测完成!"), std::string::npos) << Monitor();

    // Afterwards the panel shows the port as it is: closed.
    ASSERT_FALSE(line.IsOpen(1));
    EXPECT_TRUE(list("ComboPort")->isEnabled());
    EXPECT_TRUE(button("cmdOpenPort")->isEnabled());
    EXPECT_FALSE(button("cmdClosePort")->isEnabled());
    EXPECT_TRUE(list("Combt")->isEnabled());
    EXPECT_TRUE(button("Command1")->isEnabled());
    // And the found port opens from it.
    button("cmdOpenPort")->click();
    EXPECT_TRUE(line.IsOpen(1));
    EXPECT_TRUE(button("cmdClosePort")->isEnabled());
    EXPECT_FALSE(button("cmdOpenPort")->isEnabled());
}

// The window closed while a search runs: between its steps, and between the
// parts of the first attempt's step (due at the same instant as the step,
// armed later). The search stops touching the port.
TEST_F(CommandsTest, ClosingTheWindowStopsARunningSearch) {
    for (const std::uint64_t closeAt : {1000u, 300u}) {
        SCOPED_TRACE(closeAt);
        win = std::make_unique<frmMain>(loop, line);
        win->Show();
        button("Command1")->click();
        std::size_t writtenAtClose = 0;
        loop.Schedule(closeAt, [&] {
            win->close();
            writtenAtClose = line.Written(1).size();
        });
        loop.Advance(60'000);
        EXPECT_FALSE(win->Core().Loaded());
        EXPECT_FALSE(line.IsOpen(1));
        EXPECT_GT(writtenAtClose, 0u);  // the first probe went out before the close
        EXPECT_EQ(line.Written(1).size(), writtenAtClose);
        for (int p = 2; p <= 16; ++p) EXPECT_TRUE(line.Written(p).empty()) << p;
    }
}

}  // namespace
}  // namespace tk52
