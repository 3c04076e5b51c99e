// The traffic monitor pane, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <string>

#include "tk52/ui/SongFont.h"
#include "tk52/ui/TrafficMonitor.h"

namespace tk52 {
namespace {

// Each line has its own CR LF, so the document holds a fifth, empty line, and the first append
// lands there.
const std::string kInitial =
    "本软件不支持43000波特率\r\n"
    "自动查找功能只能接一个设备\r\n"
    "8种热电偶类型可选择\xEF\xBC\x8C\r\n"  // ends with U+FF0C, the full-width comma
    "正负温测量，温度精确到一位小数点\r\n";

// A message is two display lines, the label and the bytes. It has no line end after the bytes;
// AddMonitorLine adds that one.
const std::string kSent = "发送: \r\n01 03 00 28 00 01 04 02";
const std::string kReceived = "接收: \r\n01 03 02 00 FD 79 C5";

class MonitorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // QApplication keeps references to argc and argv, so they must live as long as the
        // application and cannot be plain locals.
        static int argc = 1;
        static char name[] = "tk52_monitor_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }
    static inline QApplication* app_ = nullptr;

    // A block is one line of the document, counted from 0, so block 4 is the line after the four
    // initial ones.
    std::string BlockText(int n) const {
        return monitor.document()->findBlockByNumber(n).text().toStdString();
    }

    // Built anew for each test, after SetUpTestSuite has run, since a widget cannot be created
    // without a QApplication.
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
    // The space does not end its line, so the first line after a Clear shares block 0 with it.
    EXPECT_EQ(BlockText(0), " 发送: ");
}

TEST_F(MonitorTest, TextIsKeptExactlyAsAppended) {
    struct Row {
        const char* name;
        std::string line;
    };
    // The document breaks lines at CR and LF alike, so the text read back must not turn one kind
    // into another. In the row "CR before CR LF" the result is x, CR, CR, LF: the message's own CR
    // must not merge with the line end that is added.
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
    // The scroll range depends on the size of the pane, so it is shown first; the 400 lines below
    // are far more than 107 pixels can hold.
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
    // Without this the next check would prove nothing, because a bar that has no range stands at 0
    // and at its maximum at once.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(MonitorTest, TypedTextStaysAndTheNextLineFollowsIt) {
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    monitor.setFocus();
    // Keys go in at the caret, which is put behind the initial text so that the typed note becomes
    // its end.
    monitor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&monitor, "note");
    EXPECT_EQ(monitor.Text(), kInitial + "note");
    monitor.AddMonitorLine(kSent);
    EXPECT_EQ(monitor.Text(), kInitial + "note" + kSent + "\r\n");

    // No move of the caret is needed here, as the append has left it at the end. The Return key
    // reads back as CR LF, like the line ends of the appended text.
    QTest::keyClicks(&monitor, "ok");
    QTest::keyClick(&monitor, Qt::Key_Return);
    monitor.AddMonitorLine("x");
    EXPECT_EQ(monitor.Text(), kInitial + "note" + kSent + "\r\nok\r\nx\r\n");
}

TEST_F(MonitorTest, AppendsAreNotKeptInTheUndoHistory) {
    for (int i = 0; i < 100; ++i) monitor.AddMonitorLine(kSent);
    EXPECT_FALSE(monitor.document()->isUndoAvailable());
    EXPECT_TRUE(monitor.document()->isUndoRedoEnabled());  // typing can still be undone
    // Undoing must change nothing: the 4 initial lines, two for each of the 100 messages and the
    // empty last one are all still there.
    monitor.undo();
    EXPECT_EQ(monitor.document()->blockCount(), 4 + 2 * 100 + 1);
}

// Lines "<prefix>1" to "<prefix>n", each ended by CR LF.
std::string Numbered(const std::string& prefix, int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += prefix + std::to_string(i) + "\r\n";
    return text;
}

TEST_F(MonitorTest, AtItsCapEachAppendDropsAsManyOfTheOldestWholeLinesAsItAdds) {
    // The cap counts display lines, including the empty last one and, once lines were cleared, the
    // count line.
    monitor.SetLineCap(10);
    struct Step {
        const char* name;
        std::string line;
        std::string text;  // the whole text after the append
        long long cleared;
    };
    // Each step goes on from the text the step before has left, so their order matters. In "one
    // beyond" the pane would have 11 lines; two go and the count line comes, which makes 10 again.
    // After that the count line is there already, so as many go as come.
    const Step steps[] = {
        // Ten lines with the empty last one: all kept.
        {"up to the cap", "a5", kInitial + Numbered("a", 5), 0},
        // The count line takes the place of two: the initial four's first two go.
        {"one beyond", "a6",
         "[已清除较早的 2 行]\r\n8种热电偶类型可选择\xEF\xBC\x8C\r\n正负温测量，温度精确到一位小数点\r\n" +
             Numbered("a", 6),
         2},
        {"the count line is rewritten, not counted", "a7",
         "[已清除较早的 3 行]\r\n正负温测量，温度精确到一位小数点\r\n" + Numbered("a", 7), 3},
        {"a line of two drops two", "b1\r\nb2",
         "[已清除较早的 5 行]\r\n" + Numbered("a", 7).substr(4) + "b1\r\nb2\r\n", 5},
        {"an empty line is a line", "", "[已清除较早的 6 行]\r\n" + Numbered("a", 7).substr(8) +
                                            "b1\r\nb2\r\n\r\n",
         6},
    };
    // Brings the pane to 4 + 4 + 1 = 9 lines, so that the first step reaches the cap exactly.
    for (int i = 1; i <= 4; ++i) monitor.AddMonitorLine("a" + std::to_string(i));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        monitor.AddMonitorLine(s.line);
        EXPECT_EQ(monitor.Text(), s.text);
        EXPECT_EQ(monitor.Cleared(), s.cleared);
        EXPECT_LE(monitor.document()->blockCount(), 10);
        EXPECT_TRUE(monitor.textCursor().atEnd());
        EXPECT_FALSE(monitor.document()->isUndoAvailable());
    }

    monitor.Clear();  // CLR starts the count again
    // c1 joins the space that Clear leaves, so ten appends make 11 lines with the empty last one.
    // Two go, c1 with its space and c2, and the count line brings the pane back to 10.
    for (int i = 1; i <= 10; ++i) monitor.AddMonitorLine("c" + std::to_string(i));
    EXPECT_EQ(monitor.Text(), "[已清除较早的 2 行]\r\n" + Numbered("c", 10).substr(8));
}

TEST_F(MonitorTest, APaneFarBeyondItsCapComesDownInBoundedSteps) {
    // The second number bounds the extra work of one append: beyond the lines it adds, it clears
    // at most 3 more while the pane is over its cap.
    monitor.SetLineCap(20, 3);
    // The operator pastes a long text at the end.
    QTextCursor end(monitor.document());
    end.movePosition(QTextCursor::End);
    QString pasted;
    for (int i = 1; i <= 40; ++i) pasted += QStringLiteral("p%1\n").arg(i);
    // Inserted through a cursor on the document and not through paste(), which would cut the text
    // back at once, so the pane really stands at 45 lines against a cap of 20.
    end.insertText(pasted);
    const int pastedBlocks = monitor.document()->blockCount();
    ASSERT_EQ(pastedBlocks, 4 + 40 + 1);

    int blocks = pastedBlocks;
    long long cleared = 0;
    int appends = 0;
    while (blocks > 20) {
        monitor.AddMonitorLine("n" + std::to_string(++appends));
        const long long step = monitor.Cleared() - cleared;
        // One line added, so at most 1 + 3 dropped (and the count line once).
        EXPECT_LE(step, 4) << "append " << appends;
        EXPECT_GT(step, 0) << "append " << appends;
        EXPECT_LE(monitor.document()->blockCount(), blocks + 1);
        cleared = monitor.Cleared();
        blocks = monitor.document()->blockCount();
        // Ends the loop if the pane should ever stop shrinking.
        ASSERT_LT(appends, 100);
    }
    EXPECT_EQ(blocks, 20);
    // The newest lines are kept whole and in order, the oldest gone whole.
    const std::string text = monitor.Text();
    EXPECT_EQ(text.rfind("[已清除较早的 " + std::to_string(cleared) + " 行]\r\n", 0), 0u) << text;
    std::string newest;
    for (int i = 1; i <= appends; ++i) newest += "n" + std::to_string(i) + "\r\n";
    EXPECT_TRUE(text.size() > newest.size() && text.ends_with(newest)) << text;
    // Of the 20 lines left, the count line and the empty last one hold no text, so 18 remain.
    // Together with the cleared ones they must equal the 44 lines before the appends plus one for
    // each append.
    EXPECT_EQ(cleared + 20 - 2, pastedBlocks - 1 + appends);  // every line kept or counted

    monitor.AddMonitorLine("next");  // and from then on one for one
    EXPECT_EQ(monitor.Cleared(), cleared + 1);
    EXPECT_EQ(monitor.document()->blockCount(), 20);
}

TEST_F(MonitorTest, ATextBeyondTheCapKeepsItsNewestLines) {
    monitor.SetLineCap(10);
    monitor.SetText(Numbered("s", 12));  // 13 lines with the empty last one
    // Dropping three of the 13 lines would reach 10, but the count line needs a place too, so four
    // go. Each of s1 to s4 takes 4 bytes with its CR LF.
    EXPECT_EQ(monitor.Text(), "[已清除较早的 4 行]\r\n" + Numbered("s", 12).substr(4 * 4));
    EXPECT_EQ(monitor.document()->blockCount(), 10);
    monitor.AddMonitorLine("t");
    EXPECT_EQ(monitor.Cleared(), 5);
    EXPECT_EQ(monitor.document()->blockCount(), 10);

    monitor.SetText(Numbered("u", 9));  // within the cap: as it is, the count starts again
    EXPECT_EQ(monitor.Text(), Numbered("u", 9));
    EXPECT_EQ(monitor.Cleared(), 0);
}

TEST_F(MonitorTest, APasteBeyondTheCapIsCutBackAtOnce) {
    monitor.SetLineCap(10);
    QApplication::clipboard()->setText(QString::fromStdString(Numbered("p", 20)));
    monitor.moveCursor(QTextCursor::End);
    monitor.paste();
    // 4 initial lines, 20 pasted and the empty last one make 25. The initial four and p1 to p12
    // go, 16 in all, which leaves p13 to p20, the empty line and the count line.
    EXPECT_EQ(monitor.Text(), "[已清除较早的 16 行]\r\n" + Numbered("p", 20).substr(Numbered("p", 12).size()));
    EXPECT_TRUE(monitor.textCursor().atEnd());
    monitor.AddMonitorLine("next");
    EXPECT_EQ(monitor.Cleared(), 17);
    EXPECT_EQ(monitor.document()->blockCount(), 10);

    // Once lines were cleared, the count runs on and its old line is not counted.
    QApplication::clipboard()->setText(QString::fromStdString(Numbered("q", 5)));
    monitor.moveCursor(QTextCursor::End);
    monitor.paste();
    // Five more lines on a full pane push out p14 to p18, and 17 + 5 = 22.
    EXPECT_EQ(monitor.Text(), "[已清除较早的 22 行]\r\np19\r\np20\r\nnext\r\n" + Numbered("q", 5));
    EXPECT_TRUE(monitor.textCursor().atEnd());
    EXPECT_FALSE(monitor.document()->isUndoAvailable());
}

TEST_F(MonitorTest, HoldsTwoHundredThousandLinesThenOneGoesForEachThatComes) {
    std::string fill;
    // Two short of the cap: with the empty last line the pane has 199,999 lines, and the first
    // append fills it exactly.
    for (int i = 0; i < TrafficMonitor::kMaxLines - 2; ++i) fill += "x\r\n";
    monitor.SetText(fill);
    monitor.AddMonitorLine("y");
    EXPECT_EQ(monitor.document()->blockCount(), 200'000);
    EXPECT_EQ(BlockText(0), "x");  // at the cap nothing changes

    monitor.AddMonitorLine("z");
    EXPECT_EQ(monitor.document()->blockCount(), 200'000);
    // The first append beyond the cap clears two lines, one for the new line and one for the count
    // line.
    EXPECT_EQ(BlockText(0), "[已清除较早的 2 行]");
    EXPECT_EQ(BlockText(199'997), "y");
    EXPECT_EQ(BlockText(199'998), "z");
}

// Lines that scroll out of view are put back in new blocks (to let go of
// their layouts); the text stays exactly as it was, whatever it holds.
TEST_F(MonitorTest, LinesThatScrollOutOfViewKeepTheirTextExactly) {
    monitor.resize(630, 107);
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    monitor.setFocus();
    monitor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&monitor, "typed");
    std::string expected = kInitial + "typed";
    const std::string lines[] = {"a\rb\nc", "x\r", "完成检测: COM-3 9600 通讯正常", "  padded  ",
                                 "", kSent, kReceived};
    for (int round = 0; round < 30; ++round) {
        for (const std::string& l : lines) {
            monitor.AddMonitorLine(l);
            expected += l + "\r\n";
            // Lets the pane lay out and paint after each message, so that lines leave the view
            // while the text is still growing.
            QApplication::processEvents();
        }
    }
    // The vertical bar of a QPlainTextEdit counts lines and not pixels, so over 100 lines have
    // gone past the top edge.
    EXPECT_GT(monitor.verticalScrollBar()->value(), 100);  // the top line in view
    EXPECT_EQ(monitor.Text(), expected);
    EXPECT_FALSE(monitor.document()->isUndoAvailable());

    monitor.resize(500, 200);  // a new width lays out every line again
    QApplication::processEvents();
    for (int i = 0; i < 200; ++i) {
        monitor.AddMonitorLine(kSent);
        expected += kSent + "\r\n";
    }
    EXPECT_EQ(monitor.Text(), expected);
}

TEST_F(MonitorTest, SongFontResolvesToAnInstalledSongStyleFace) {
    const QFont f = SongFont(10.5);
    EXPECT_EQ(f.family(), "宋体");
    EXPECT_EQ(f.pointSizeF(), 10.5);
    EXPECT_EQ(f.weight(), QFont::Normal);
    // QFont::family() gives back the name that was asked for, whether it is installed or not;
    // QFontInfo tells which face is really used.
    const QString used = QFontInfo(f).family();
    EXPECT_TRUE(SongFamilies().contains(used) || used.startsWith("AR PL UMing"))
        << used.toStdString();
}

}  // namespace
}  // namespace tk52
