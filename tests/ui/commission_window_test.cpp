// The window's commissioning dialogs against a module simulated in-process
// on COM1, in virtual time: a channel calibrated against a reference and the
// module's record saved, both through the console's own commands.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

class CommissionWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(sandbox.Valid());
        sim::ModuleConfig c;
        c.drift = false;
        c.channelTenths = {253, 257, 261, 239};  // CH2 reads 0.7 above a reference of 25.0
        c.hardwareId = 4660;
        module = &line.Attach(1, c);
        win = std::make_unique<frmMain>(loop, line);
        win->Show();
        win->findChild<QLineEdit*>("Slaveaddr")->setText("1");
        win->findChild<QComboBox*>("Combt")->setCurrentIndex(5);
    }
    void Open() {
        button(win.get(), "cmdOpenPort")->click();
        ASSERT_TRUE(line.IsOpen(1));
    }
    static QPushButton* button(QWidget* in, const char* name) {
        return in->findChild<QPushButton*>(name);
    }
    QDialog* dialog(const char* button, const char* name) {
        this->button(win.get(), button)->click();
        auto* d = win->findChild<QDialog*>(name);
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d && d->isVisible());
        return d;
    }

    test::SettingsSandbox sandbox;
    VirtualEventLoop loop;
    sim::SimLine line{loop};
    sim::Module* module = nullptr;
    std::unique_ptr<frmMain> win;
};

TEST_F(CommissionWindowTest, ACalibrationInTheDialogAndTheRecordOfTheModule) {
    Open();
    QDialog* d = dialog("cmdCalibrate", "dlgCalibrate");
    ASSERT_NE(d, nullptr);
    d->findChild<QComboBox*>("channel")->setCurrentIndex(1);
    d->findChild<QLineEdit*>("reference")->setText("25.0");
    d->findChild<QSpinBox*>("samples")->setValue(3);
    button(d, "start")->click();
    EXPECT_FALSE(button(d, "start")->isEnabled());  // while it runs
    loop.Advance(20'000);
    auto* result = d->findChild<QLabel*>("result");
    EXPECT_EQ(result->text(), "CH2 合格: 偏移 0.0 → -0.7, 平均值 25.70 → 25.00");
    EXPECT_TRUE(button(d, "start")->isEnabled());
    EXPECT_EQ(module->Offset(1), -7);
    const QStringList steps = d->findChild<QPlainTextEdit*>("steps")->toPlainText().split('\n');
    // the module read as found, then: offset, 3 readings, mean, new offset,
    // written, read back, 3 readings, mean, passed
    ASSERT_EQ(steps.size(), 14);
    EXPECT_EQ(steps[0], "正在读取模块…");
    EXPECT_EQ(steps[1], "当前偏移 0.0");
    EXPECT_EQ(steps.last(), "合格: 平均值 25.00 与参考值 25.0 相差 0.00, 在容差 0.2 以内");
    // The main window shows the offset as the read back left it.
    EXPECT_EQ(win->findChild<QLineEdit*>("just2")->text(), "-0.7");
    d->findChild<QPushButton*>("close")->click();
    EXPECT_FALSE(d->isVisible());

    QTemporaryDir dir;
    QDialog* r = dialog("cmdSaveRecord", "dlgRecord");
    ASSERT_NE(r, nullptr);
    r->findChild<QLineEdit*>("folder")->setText(dir.filePath("records"));
    r->findChild<QLineEdit*>("note")->setText("bench 2");
    button(r, "save")->click();
    loop.Advance(20'000);
    const QString said = r->findChild<QLabel*>("result")->text();
    ASSERT_TRUE(said.startsWith("已保存 (合格): ")) << said.toStdString();
    const QString json = said.section('\n', 0, 0).section(": ", 1);
    QFile f(json);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << json.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_TRUE(o["passed"].toBool());
    EXPECT_EQ(o["note"].toString(), "bench 2");
    EXPECT_EQ(o["module"].toObject()["id"].toInt(), 4660);
    // in the words of tk52ctl's record, whatever the window's language
    EXPECT_EQ(o["module"].toObject()["sensor"].toString(), "PT100 3W");
    EXPECT_EQ(o["module"].toObject()["parity"].toString(), "none");
    EXPECT_EQ(o["module"].toObject()["offsets"].toArray(), (QJsonArray{0, -0.7, 0, 0}));
    EXPECT_EQ(o["module"].toObject()["readings"].toArray()[1].toDouble(), 25.0);
    // as found, before the calibration
    EXPECT_EQ(o["before"].toObject()["id"].toInt(), 4660);
    EXPECT_EQ(o["before"].toObject()["offsets"].toArray(), (QJsonArray{0, 0, 0, 0}));
    EXPECT_EQ(o["before"].toObject()["readings"].toArray()[1].toDouble(), 25.7);
    const QJsonArray cal = o["calibrations"].toArray();
    ASSERT_EQ(cal.size(), 1);
    EXPECT_EQ(cal[0].toObject()["channel"].toInt(), 2);
    EXPECT_EQ(cal[0].toObject()["offsetAfter"].toDouble(), -0.7);
    EXPECT_EQ(QDir(dir.filePath("records")).entryList(QDir::Files).size(), 3);

    // The next module on the bench, in the first one's place: its record
    // holds none of the first one's calibrations, and no state as found.
    sim::ModuleConfig other;
    other.drift = false;
    other.hardwareId = 4661;
    module = &line.Attach(1, other);
    button(r, "save")->click();
    loop.Advance(20'000);
    const QString second = r->findChild<QLabel*>("result")->text();
    ASSERT_TRUE(second.startsWith("已保存 (合格): ")) << second.toStdString();
    QFile g(second.section('\n', 0, 0).section(": ", 1));
    ASSERT_TRUE(g.open(QIODevice::ReadOnly)) << g.fileName().toStdString();
    const QJsonObject o2 = QJsonDocument::fromJson(g.readAll()).object();
    EXPECT_EQ(o2["module"].toObject()["id"].toInt(), 4661);
    EXPECT_TRUE(o2["calibrations"].toArray().isEmpty());
    EXPECT_FALSE(o2.contains("before"));
}

TEST_F(CommissionWindowTest, TheDialogsSayWhatStandsInTheWay) {
    QDialog* d = dialog("cmdCalibrate", "dlgCalibrate");
    ASSERT_NE(d, nullptr);
    auto* result = d->findChild<QLabel*>("result");
    button(d, "start")->click();  // no reference given
    EXPECT_EQ(result->text(), "请输入参考温度 (℃), 容差为 0.1 到 5");
    d->findChild<QLineEdit*>("reference")->setText("25");
    d->findChild<QLineEdit*>("tolerance")->setText("abc");
    button(d, "start")->click();
    EXPECT_EQ(result->text(), "请输入参考温度 (℃), 容差为 0.1 到 5");
    d->findChild<QLineEdit*>("tolerance")->setText("0.2");
    button(d, "start")->click();  // the port is closed
    EXPECT_EQ(result->text(), "串口未打开!");
    EXPECT_TRUE(button(d, "start")->isEnabled());
    d->reject();

    // Continuous reading stops for a calibration; a silent module stops it.
    Open();
    win->findChild<QPushButton*>("cmdStartStop")->click();
    ASSERT_TRUE(win->Core().Continuous().Running());
    module->faults.silent = true;
    d = dialog("cmdCalibrate", "dlgCalibrate");
    button(d, "start")->click();
    EXPECT_FALSE(win->Core().Continuous().Running());
    loop.Advance(20'000);
    EXPECT_EQ(result->text(), "CH1 已停止, 未写入任何值: 读取模块设置: 模块无应答");

    QDialog* r = dialog("cmdSaveRecord", "dlgRecord");
    QTemporaryDir dir;
    r->findChild<QLineEdit*>("folder")->setText(dir.path());
    button(r, "save")->click();
    loop.Advance(20'000);
    EXPECT_EQ(r->findChild<QLabel*>("result")->text(), "读取模块设置: 模块无应答");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace tk52
