// The caret of a text field blinks while the operator works and stands still
// once nobody has touched the console for a while, so that a console left
// alone is not woken to blink it. The real event loop; generous waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTest>

#include "tk52/test/QtApp.h"
#include "tk52/ui/CaretRest.h"

namespace tk52 {
namespace {

// Counts the paints of one widget.
class Paints : public QObject {
  public:
    explicit Paints(QWidget& w) { w.installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

class CaretRestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        desktop_ = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(400);
        edit.show();
        edit.activateWindow();
        edit.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    }
    void TearDown() override { QApplication::setCursorFlashTime(desktop_); }

    struct AppFirst {
        AppFirst() { test::EnsureApp(); }
    } appFirst;
    QLineEdit edit;
    int desktop_ = 0;
};

TEST_F(CaretRestTest, TheCaretStandsStillWhenLeftAloneAndBlinksAgainAtAKey) {
    Paints paints(edit);
    {
        CaretRest rest(1500);
        ASSERT_TRUE(test::RunUntil([&] { return rest.Resting(); }, 20'000));
        test::RunFor(100);
        paints.count = 0;
        test::RunFor(1200);  // three blinks' time
        EXPECT_EQ(paints.count, 0) << "the field was repainted while nobody touched it";

        QTest::keyClick(&edit, Qt::Key_A);
        EXPECT_FALSE(rest.Resting());
        EXPECT_EQ(QApplication::cursorFlashTime(), 400);  // the desktop's own rate
        EXPECT_EQ(edit.text(), "a");
        test::RunFor(50);
        paints.count = 0;
        test::RunFor(800);
        EXPECT_GE(paints.count, 1) << "the caret does not blink after a key";

        ASSERT_TRUE(test::RunUntil([&] { return rest.Resting(); }, 20'000));
        QTest::mouseClick(&edit, Qt::LeftButton);
        EXPECT_FALSE(rest.Resting());
        ASSERT_TRUE(test::RunUntil([&] { return rest.Resting(); }, 20'000));
    }
    // Gone while resting: the desktop's rate is back.
    EXPECT_EQ(QApplication::cursorFlashTime(), 400);
}

// A desktop that has blinking off keeps it off.
TEST_F(CaretRestTest, ACaretThatNeverBlinksIsLeftAsItIs) {
    QApplication::setCursorFlashTime(0);
    CaretRest rest(50);
    test::RunFor(300);
    EXPECT_FALSE(rest.Resting());
    EXPECT_EQ(QApplication::cursorFlashTime(), 0);
    QTest::keyClick(&edit, Qt::Key_B);
    EXPECT_EQ(QApplication::cursorFlashTime(), 0);
}

}  // namespace
}  // namespace tk52
