// What a screen reader finds on the main window, read through Qt's
// accessibility interface: every control has a name of its own that says what
// it is, and its tooltip as its description.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <map>
#include <memory>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/test/FakeSerialLibrary.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

class AccessibilityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(sandbox.Valid());
        win = std::make_unique<frmMain>(loop, lib);
    }

    static QString Said(QWidget* w, QAccessible::Text what) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a ? a->text(what) : QStringLiteral("<no interface>");
    }
    QWidget* find(const char* name) const {
        return win->findChild<QWidget*>(QString::fromUtf8(name));
    }

    std::vector<QWidget*> Controls() const { return test::NamedControls(win.get()); }

    test::SettingsSandbox sandbox;
    VirtualEventLoop loop;
    FakeSerialLibrary lib;  // no ports
    std::unique_ptr<frmMain> win;
};

TEST_F(AccessibilityTest, ControlsAreNamedByWhatTheyAre) {
    const std::map<const char*, const char*> names = {
        {"CH1", "CH1 温度"},
        {"CH4", "CH4 温度"},
        {"Command8", "读取 CH1 温度"},
        {"Command12", "读取 所有温度"},
        {"just1", "CH1 偏移"},
        {"just3", "CH3 偏移"},
        {"Command2", "读取 CH1 偏移"},
        {"Command3", "设置 CH1 偏移"},
        {"Command17", "设置 CH4 偏移"},
        {"Command22", "读取 所有偏移"},
        {"Command21", "设置 站地址"},
        {"fhGPRSaddr", "站地址"},
        {"ComboPort", "端口"},
        {"Combt", "波特率"},
        {"bt", "模块波特率"},
        {"Command6", "设置 模块波特率"},
        {"usart_stop", "模块停止位"},
        {"Command28", "读取 模块校验"},
        {"txtMonitor", "通信监视"},
        {"Command23", "清除通信监视"},
        {"Command24", "重置 偏移值"},
        {"Command56", "重置 传感器类型"},
        {"Array_type_CH1", "传感器类型"},
        {"Slaveaddr", "通信站地址"},
        {"Frame3", "实时温度(℃)"},
        {"Frame7", "模块波特率设置"},
    };
    // A list is named by what it holds, not by the entry it shows.
    qobject_cast<QComboBox*>(find("Combt"))->setCurrentIndex(5);
    qobject_cast<QComboBox*>(find("bt"))->setCurrentIndex(3);
    qobject_cast<QComboBox*>(find("usart_stop"))->setCurrentIndex(2);
    qobject_cast<QComboBox*>(find("Array_type_CH1"))->setCurrentIndex(2);
    EXPECT_EQ(Said(find("Combt"), QAccessible::Value), QStringLiteral("9600"));
    EXPECT_EQ(Said(find("Array_type_CH1"), QAccessible::Value), QStringLiteral("PT100+K"));
    qobject_cast<QLineEdit*>(find("CH1"))->setText(QStringLiteral("25.3"));
    for (const auto& [control, name] : names) {
        QWidget* w = find(control);
        ASSERT_NE(w, nullptr) << control;
        EXPECT_EQ(Said(w, QAccessible::Name), QString::fromUtf8(name)) << control;
    }
}

TEST_F(AccessibilityTest, EveryControlHasANameOfItsOwn) {
    std::map<QString, QString> byName;  // name -> control
    const auto controls = Controls();
    ASSERT_GT(controls.size(), 60u);
    for (QWidget* w : controls) {
        const QString name = Said(w, QAccessible::Name);
        EXPECT_FALSE(name.trimmed().isEmpty()) << w->objectName().toStdString() << " has no name";
        const auto [it, fresh] = byName.emplace(name, w->objectName());
        EXPECT_TRUE(fresh) << w->objectName().toStdString() << " and " << it->second.toStdString()
                           << " are both called " << name.toStdString();
    }
}

TEST_F(AccessibilityTest, TooltipsAreTheDescriptions) {
    int described = 0;
    for (QWidget* w : Controls()) {
        EXPECT_EQ(Said(w, QAccessible::Description), w->toolTip()) << w->objectName().toStdString();
        described += w->toolTip().isEmpty() ? 0 : 1;
    }
    EXPECT_GE(described, 15);  // every tooltip of the layout
    EXPECT_EQ(Said(find("just2"), QAccessible::Description),
              QStringLiteral("设置范围为(-12.8~12.7)"));
}

}  // namespace
}  // namespace tk52
