// Where the trend window opens, on the screens people have: beside the main
// window where there is room, else over as little of it as leaves its
// controls in view; never off the screen; and where the operator put it
// last time, when that is still on a screen.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScreen>
#include <QSettings>

#include "TrendPlacement.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/TrendWindow.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

// The main window's frame (655 by 584 and a title bar), centred; its first
// 463 pixels hold what must stay in view; the trend window's frame.
constexpr QSize kMain(657, 610);
constexpr int kKeep = 463;
constexpr QSize kPreferred(902, 646);
constexpr QSize kSmallest(482, 386);

QRect Centred(const QRect& area) {
    QRect r(QPoint(0, 0), kMain);
    r.moveCenter(area.center());
    return r;
}

TEST(TrendPlacement, BesideWhereItFitsElseLeavingTheControlsInView) {
    enum class Expect {
        BesideAtFullSize,
        BesideNarrower,
        BesideMainMoved,
        OverTheRightPart,
        Smallest
    };
    struct Case {
        const char* screen;
        QRect area;  // the screen less its panels
        Expect expect;
    };
    const Case cases[] = {
        {"2560x1440", QRect(0, 0, 2560, 1400), Expect::BesideAtFullSize},
        {"1920x1080 with a top panel", QRect(0, 32, 1920, 1048), Expect::BesideNarrower},
        {"1280x800", QRect(0, 0, 1280, 800), Expect::BesideMainMoved},
        {"1366x768 right of another", QRect(1920, 0, 1366, 740), Expect::BesideMainMoved},
        {"1024x768", QRect(0, 0, 1024, 768), Expect::OverTheRightPart},
        // Too narrow to leave the first columns free: the trend window at its
        // smallest, at the right edge.
        {"800x600", QRect(0, 0, 800, 600), Expect::Smallest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const QRect main = Centred(c.area);
        const TrendPlace p = PlaceTrend(c.area, main, kKeep, kPreferred, kSmallest);
        const QRect mainAfter(p.moveMainTo.value_or(main.topLeft()), kMain);
        // Never off the screen, the main window neither.
        EXPECT_TRUE(c.area.contains(p.trend)) << p.trend.x() << "," << p.trend.y();
        EXPECT_TRUE(c.area.contains(mainAfter) || !c.area.contains(main));
        EXPECT_GE(p.trend.width(), std::min(kSmallest.width(), c.area.width()));
        EXPECT_LE(p.trend.width(), kPreferred.width());
        switch (c.expect) {
            case Expect::BesideAtFullSize:
            case Expect::BesideNarrower:
                EXPECT_FALSE(p.moveMainTo);
                EXPECT_FALSE(p.trend.intersects(main));
                EXPECT_EQ(p.trend.width() == kPreferred.width(),
                          c.expect == Expect::BesideAtFullSize);
                EXPECT_EQ(p.trend.top(), main.top());
                break;
            case Expect::BesideMainMoved:
                ASSERT_TRUE(p.moveMainTo);
                EXPECT_FALSE(p.trend.intersects(mainAfter));
                break;
            case Expect::OverTheRightPart:
                // The main window's first columns stay clear of it.
                EXPECT_GE(p.trend.left(), mainAfter.left() + kKeep);
                EXPECT_EQ(p.trend.right(), c.area.right());
                break;
            case Expect::Smallest:
                EXPECT_EQ(p.trend.width(), kSmallest.width());
                EXPECT_EQ(p.trend.right(), c.area.right());
                EXPECT_EQ(mainAfter.left(), c.area.left());
                break;
        }
    }
}

TEST(TrendPlacement, ARememberedPlaceIsKeptWhileItLiesOnTheScreen) {
    const QRect area(0, 0, 1280, 800);
    EXPECT_EQ(RememberedTrendPlace(area, QRect(100, 50, 700, 500)), QRect(100, 50, 700, 500));
    // Sticking out a little: moved onto the screen, size kept.
    EXPECT_EQ(RememberedTrendPlace(area, QRect(700, 400, 700, 500)), QRect(580, 300, 700, 500));
    // Mostly on a screen that is gone, or nothing stored.
    EXPECT_EQ(RememberedTrendPlace(area, QRect(1100, 100, 700, 500)), std::nullopt);
    EXPECT_EQ(RememberedTrendPlace(area, QRect(-3000, 0, 700, 500)), std::nullopt);
    EXPECT_EQ(RememberedTrendPlace(area, QRect()), std::nullopt);
}

// A window manager may shift a window it maps by its frame; the operator
// moves it further, or resizes it.
TEST(TrendPlacement, OnlyAPlaceTheOperatorChoseCountsAsMoved) {
    const QRect placed(672, 90, 600, 640);
    struct Case {
        const char* what;
        QRect now;
        bool moved;
    };
    const Case cases[] = {
        {"where it was put", placed, false},
        {"shifted by a title bar and border", placed.translated(-4, 24), false},
        {"dragged aside", placed.translated(-300, 0), true},
        {"dragged down", placed.translated(0, 120), true},
        {"resized", QRect(placed.topLeft(), QSize(700, 640)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MovedByOperator(placed, c.now), c.moved);
    }
}

class TrendPlaceWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(sandbox.Valid());
        line.Attach(1);
    }
    std::unique_ptr<frmMain> OpenTrend() {
        auto w = std::make_unique<frmMain>(loop, line);
        w->Show();
        w->findChild<QPushButton*>(QStringLiteral("cmdTrend"))->click();
        return w;
    }

    test::SettingsSandbox sandbox;
    VirtualEventLoop loop;
    sim::SimLine line{loop};
};

// Where the operator left it, the trend window opens again, in the next
// session too; a place stored in a form the console does not write is
// passed over.
TEST_F(TrendPlaceWindowTest, OpensWhereTheOperatorLeftIt) {
    auto win = OpenTrend();
    ASSERT_NE(win->Trend(), nullptr);
    const QRect area = win->screen()->availableGeometry();
    const QRect first = win->Trend()->frameGeometry();
    EXPECT_TRUE(area.contains(first))
        << first.x() << "," << first.y() << " " << first.width() << "x" << first.height() << " on "
        << area.width() << "x" << area.height();
    win->Trend()->move(30, 40);
    win->Trend()->resize(500, 400);
    win->Trend()->close();
    win->close();
    win.reset();

    auto next = OpenTrend();
    EXPECT_EQ(next->Trend()->pos(), QPoint(30, 40));
    EXPECT_EQ(next->Trend()->size(), QSize(500, 400));
    next->close();
    next.reset();

    for (const char* stored : {"30,40", "a,b,c,d", "30,40,-5,400"}) {
        SCOPED_TRACE(stored);
        {
            QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TK52 调试软件"),
                        QStringLiteral("TK52 调试软件"));
            s.setValue(QStringLiteral("Trend/Place"), QString::fromUtf8(stored));
        }
        auto other = OpenTrend();
        EXPECT_TRUE(area.contains(other->Trend()->frameGeometry()));
        EXPECT_NE(other->Trend()->size(), QSize(500, 400));
    }
}

// Left where the console put it, the trend window's place is not
// remembered: the next session puts it by the main window again, wherever
// that opens, rather than where the main window used to be.
TEST_F(TrendPlaceWindowTest, APlaceTheOperatorNeverChoseIsNotRemembered) {
    auto win = OpenTrend();
    ASSERT_NE(win->Trend(), nullptr);
    const QRect first(win->Trend()->pos(), win->Trend()->size());
    win->Trend()->close();
    win->Trend()->show();  // opened again in the same session: where it was
    EXPECT_EQ(QRect(win->Trend()->pos(), win->Trend()->size()), first);
    win->Trend()->close();
    win->close();
    win.reset();
    {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TK52 调试软件"),
                    QStringLiteral("TK52 调试软件"));
        EXPECT_FALSE(s.contains(QStringLiteral("Trend/Place")));
    }

    // The next session's main window elsewhere: the trend window follows it.
    auto next = std::make_unique<frmMain>(loop, line);
    next->Show();
    next->move(next->pos() + QPoint(0, 60));
    next->findChild<QPushButton*>(QStringLiteral("cmdTrend"))->click();
    EXPECT_EQ(next->Trend()->pos().y(), next->frameGeometry().top());
    next->Trend()->close();
    next->close();
}

}  // namespace
}  // namespace tk52
