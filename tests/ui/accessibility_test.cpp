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

// A list is named by a label and shows its entry as its value and as a
// read-only text: over the accessibility bus a list with only a name shows
// nothing of the entry chosen in it.
TEST_F(AccessibilityTest, ListsAreLabelledAndTheirEntryCanBeRead) {
    struct Case {
        const char* list;
        int index;  // -1: typed text instead
        const char* entry;
    };
    const Case cases[] = {
        {"Combt", 1, "600"},        {"bt", 10, "57600"},         {"StopBit", 1, "2"},
        {"Parity", 2, "Even"},      {"usart_stop", 2, "2.0"},   {"ComboInterval", 2, "5 s"},
        {"Array_type_CH1", 2, "PT100+K"}, {"Array_type_CH1", -1, "PT100+J"}, {"Combt", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.entry);
        auto* list = qobject_cast<QComboBox*>(find(c.list));
        ASSERT_NE(list, nullptr);
        const QString name = Said(list, QAccessible::Name);
        if (c.index >= 0) {
            list->setCurrentIndex(c.index);
        } else if (list->isEditable()) {
            list->setCurrentIndex(-1);
            list->setEditText(QString::fromUtf8(c.entry));
        } else {
            list->setCurrentIndex(-1);
        }
        const QString entry = QString::fromUtf8(c.entry);
        EXPECT_EQ(Said(list, QAccessible::Name), name);  // the entry never replaces the name
        EXPECT_EQ(Said(list, QAccessible::Value), entry);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(a->textInterface(), nullptr);
        EXPECT_EQ(a->textInterface()->text(0, -1), entry);
        EXPECT_EQ(a->textInterface()->characterCount(), entry.size());
        EXPECT_EQ(a->role(), QAccessible::ComboBox);
        QStringList labels;
        for (const auto& [label, relation] : a->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        EXPECT_TRUE(labels.contains(name)) << labels.join(", ").toStdString();
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::showMenuAction()));
    }
    // The sensor list's edit field has a name of its own.
    auto* sensor = qobject_cast<QComboBox*>(find("Array_type_CH1"));
    EXPECT_EQ(Said(sensor->lineEdit(), QAccessible::Name), QStringLiteral("传感器类型"));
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
