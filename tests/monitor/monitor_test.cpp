// The traffic monitor pane, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <string>

#include "tk52/ui/SongFont.h"
#include "tk52/ui/TrafficMonitor.h"

namespace tk52 {
namespace {

const std::string kInitial =
    "本软件不支持43000波特率\r\n"
    "自动查找功能只能接一个设备\r\n"
    "8种热电偶类型可选择\xEF\xBC\x8C\r\n"  // ends with U+FF0C, the full-width comma
    "正负温测量，温度精确到一位小数点\r\n";

const std::string kSent = "发送: \r\n01 03 00 28 00 01 04 02";
const std::string kReceived = "接收: \r\n01 03 02 00 FD 79 C5";

class MonitorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tk52_monitor_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }
    static inline QApplication* app_ = nullptr;

    std::string BlockText(int n) const {
        return monitor.document()->findBlockByNumber(n).text().toStdString();
    }

    TrafficMonitor monitor;
};

TEST_F(MonitorTest, StartsWithTheFourLinesAsAnEditablePane) {
    EXPECT_EQ(TrafficMonitor::InitialText(), kInitial);
    EXPECT_EQ(monitor.Text(), kInitial);
    EXPECT_EQ(monitor.objectName(), "txtMonitor");
    EXPECT_FALSE(monitor.isReadOnly());
    EXPECT_EQ(monitor.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(monitor.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(monitor.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(monitor.maximumBlockCount(), 0);  // no silent trimming by Qt: the cap is the pane's own
    EXPECT_EQ(monitor.font().pointSizeF(), 9.0);
    EXPECT_EQ(monitor.font().family(), "宋体");
}

TEST_F(MonitorTest, AppendFollowsTheInitialTextOnTheFifthLine) {
    monitor.AddMonitorLine(kSent);
    monitor.AddMonitorLine(kReceived);
    EXPECT_EQ(monitor.Text(), kInitial + kSent + "\r\n" + kReceived + "\r\n");
    EXPECT_EQ(BlockText(4), "发送: ");
    EXPECT_EQ(BlockText(5), "01 03 00 28 00 01 04 02");
    EXPECT_EQ(BlockText(6), "接收: ");
    EXPECT_EQ(BlockText(7), "01 03 02 00 FD 79 C5");
    EXPECT_EQ(BlockText(8), "");
}

TEST_F(MonitorTest, ClearLeavesOneSpaceThatTheNextLineFollows) {
    monitor.AddMonitorLine(kSent);
    monitor.Clear();
    EXPECT_EQ(monitor.Text(), " ");
    monitor.AddMonitorLine(kSent);
    EXPECT_EQ(monitor.Text(), " " + kSent + "\r\n");
    EXPECT_EQ(BlockText(0), " 发送: ");
}

TEST_F(MonitorTest, TextIsKeptExactlyAsAppended) {
    struct Row {
        const char* name;
        std::string line;
    };
    for (const Row& r : {
             Row{"empty line", ""},
             Row{"lone CR and LF", "a\rb\nc"},
             Row{"CR before CR LF", "x\r"},
             Row{"search line", "完成检测: COM-3 9600 通讯正常"},
             Row{"received during search", "收到: \r\n    00 03 0A"},
             Row{"blank ends", "  padded  "},
         }) {
        SCOPED_TRACE(r.name);
        monitor.Clear();
        monitor.AddMonitorLine(r.line);
        EXPECT_EQ(monitor.Text(), " " + r.line + "\r\n");
    }
    monitor.Clear();
    monitor.AddMonitorLine("");
    EXPECT_EQ(monitor.document()->blockCount(), 2);  // the empty line is an empty display line
}

TEST_F(MonitorTest, AppendMovesCaretToEndDropsSelectionAndScrollsDown) {
    monitor.resize(630, 107);
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    for (int i = 0; i < 200; ++i) monitor.AddMonitorLine(kSent);

    // The operator scrolls up and selects part of the text.
    QTextCursor sel(monitor.document());
    sel.setPosition(3);
    sel.setPosition(10, QTextCursor::KeepAnchor);
    monitor.setTextCursor(sel);
    monitor.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(monitor.textCursor().hasSelection());

    monitor.AddMonitorLine(kReceived);
    const QTextCursor c = monitor.textCursor();
    EXPECT_FALSE(c.hasSelection());
    EXPECT_TRUE(c.atEnd());
    QScrollBar* bar = monitor.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(MonitorTest, TypedTextStaysAndTheNextLineFollowsIt) {
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    monitor.setFocus();
    monitor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&monitor, "note");
    EXPECT_EQ(monitor.Text(), kInitial + "note");
    monitor.AddMonitorLine(kSent);
    EXPECT_EQ(monitor.Text(), kInitial + "note" + kSent + "\r\n");

    QTest::keyClicks(&monitor, "ok");
    QTest::keyClick(&monitor, Qt::Key_Return);
    monitor.AddMonitorLine("x");
    EXPECT_EQ(monitor.Text(), kInitial + "note" + kSent + "\r\nok\r\nx\r\n");
}

TEST_F(MonitorTest, AppendsAreNotKeptInTheUndoHistory) {
    for (int i = 0; i < 100; ++i) monitor.AddMonitorLine(kSent);
    EXPECT_FALSE(monitor.document()->isUndoAvailable());
    EXPECT_TRUE(monitor.document()->isUndoRedoEnabled());  // typing can still be undone
    monitor.undo();
    EXPECT_EQ(monitor.document()->blockCount(), 4 + 2 * 100 + 1);
}

TEST_F(MonitorTest, BeyondItsCapThePaneDropsTheOldestLinesInBlocks) {
    monitor.SetLineCap(10, 4);
    std::string expected = kInitial;
    for (int i = 1; i <= 5; ++i) {
        monitor.AddMonitorLine("a" + std::to_string(i));
        expected += "a" + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(monitor.Text(), expected);  // ten lines with the empty last one: all kept

    monitor.AddMonitorLine("a6");  // the initial four, a1 and a2 go
    EXPECT_EQ(monitor.Text(), "[已清除较早的 6 行]\r\na3\r\na4\r\na5\r\na6\r\n");
    for (int i = 7; i <= 11; ++i) monitor.AddMonitorLine("a" + std::to_string(i));
    // The line of the first trim goes with the next; the count runs on.
    EXPECT_EQ(monitor.Text(), "[已清除较早的 11 行]\r\na8\r\na9\r\na10\r\na11\r\n");
    EXPECT_TRUE(monitor.textCursor().atEnd());
    EXPECT_FALSE(monitor.document()->isUndoAvailable());

    monitor.Clear();  // CLR starts the count again
    for (int i = 1; i <= 10; ++i) monitor.AddMonitorLine("b" + std::to_string(i));
    EXPECT_EQ(BlockText(0), "[已清除较早的 6 行]");
}

TEST_F(MonitorTest, HoldsTwoHundredThousandLinesThenDropsTwentyThousand) {
    std::string fill;
    for (int i = 0; i < TrafficMonitor::kMaxLines - 2; ++i) fill += "x\r\n";
    monitor.SetText(fill);
    monitor.AddMonitorLine("y");
    EXPECT_EQ(monitor.document()->blockCount(), 200'000);
    EXPECT_EQ(BlockText(0), "x");  // at the cap nothing changes

    monitor.AddMonitorLine("z");
    EXPECT_EQ(monitor.document()->blockCount(), 180'000);
    EXPECT_EQ(BlockText(0), "[已清除较早的 20002 行]");
    EXPECT_EQ(BlockText(179'997), "y");
    EXPECT_EQ(BlockText(179'998), "z");
}

TEST_F(MonitorTest, SongFontResolvesToAnInstalledSongStyleFace) {
    const QFont f = SongFont(10.5);
    EXPECT_EQ(f.family(), "宋体");
    EXPECT_EQ(f.pointSizeF(), 10.5);
    EXPECT_EQ(f.weight(), QFont::Normal);
    const QString used = QFontInfo(f).family();
    EXPECT_TRUE(SongFamilies().contains(used) || used.startsWith("AR PL UMing"))
        << used.toStdString();
}

}  // namespace
}  // namespace tk52
