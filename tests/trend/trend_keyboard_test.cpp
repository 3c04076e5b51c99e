// The trend window for the keyboard and a screen reader: the span list is
// named by its label and its entry can be read; Tab reaches the table.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QTableWidget>
#include <QTest>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/TrendWindow.h"

namespace tk52 {
namespace {

TEST(TrendKeyboard, SpanListReadsItsEntryAndTabReachesTheTable) {
    test::EnsureApp();
    VirtualEventLoop loop;
    LiveReadings live;
    TrendWindow window{live, loop};
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    auto* spans = window.findChild<QComboBox*>(QStringLiteral("spanList"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(spans);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("显示范围:"));
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("10 分钟"));
    ASSERT_NE(a->textInterface(), nullptr);
    window.SetSpan(TrendWindow::Span::Hour);
    EXPECT_EQ(a->textInterface()->text(0, -1), QStringLiteral("1 小时"));

    // From the span list, Tab goes through the buttons and the chart to the
    // table, which takes the focus.
    auto* table = window.findChild<QTableWidget*>(QStringLiteral("statsTable"));
    spans->setFocus();
    bool reached = false;
    for (int i = 0; i < 8 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == table;
    }
    EXPECT_TRUE(reached);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(table)->text(QAccessible::Name).isEmpty());
}

}  // namespace
}  // namespace tk52
