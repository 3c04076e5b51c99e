// The window's continuous-reading frame and the trend window it opens,
// against a module simulated in-process on COM1, in virtual time.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/TrendWindow.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

constexpr std::int64_t kT0 = 1'798'708'502'000;

class ContinuousWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(sandbox.Valid());
        sim::ModuleConfig config;
        config.drift = false;
        line.Attach(1, config);
        win = std::make_unique<frmMain>(loop, line);
        win->Core().SetWallClock([this] { return kT0 + static_cast<std::int64_t>(loop.Now()); });
        win->Show();
        find<QComboBox>("Combt")->setCurrentIndex(5);
        button("cmdOpenPort")->click();
        ASSERT_TRUE(line.IsOpen(1));
    }

    template <typename T = QWidget>
    T* find(const char* name) const {
        return win->findChild<T*>(QString::fromUtf8(name));
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    std::size_t Readings() const { return win->Core().Live().History().Size(); }
    int TrendPoints() const {
        int n = 0;
        for (QLineSeries* s : win->Trend()->Runs(0)) n += s->count();
        return n;
    }

    test::SettingsSandbox sandbox;
    VirtualEventLoop loop;
    sim::SimLine line{loop};
    std::unique_ptr<frmMain> win;
};

TEST_F(ContinuousWindowTest, StartStopToggleReadsAtTheChosenInterval) {
    QPushButton* toggle = button("cmdStartStop");
    find<QComboBox>("ComboInterval")->setCurrentIndex(1);  // 2 s
    toggle->click();
    EXPECT_EQ(toggle->text(), "停止");
    loop.Advance(5999);
    EXPECT_EQ(Readings(), 3u);
    EXPECT_EQ(find<QLineEdit>("CH3")->text(), "26.1");

    find<QComboBox>("ComboInterval")->setCurrentIndex(0);  // 1 s from now on
    loop.Advance(2700);                                    // reads 1 s and 2 s later
    EXPECT_EQ(Readings(), 5u);

    toggle->click();
    EXPECT_EQ(toggle->text(), "开始");
    loop.Advance(5000);
    EXPECT_EQ(Readings(), 5u);

    // Closing the port stops it too, and the button says so.
    toggle->click();
    EXPECT_EQ(toggle->text(), "停止");
    loop.Advance(500);  // the first reading, the next one not due yet
    EXPECT_EQ(Readings(), 6u);
    button("cmdClosePort")->click();
    EXPECT_EQ(toggle->text(), "开始");
    loop.Advance(5000);
    EXPECT_EQ(Readings(), 6u);
}

TEST_F(ContinuousWindowTest, TheTrendWindowShowsTheReadingsWhetherOpenedBeforeOrAfter) {
    button("cmdStartStop")->click();
    loop.Advance(2999);
    EXPECT_EQ(win->Trend(), nullptr);
    button("cmdTrend")->click();
    ASSERT_NE(win->Trend(), nullptr);
    EXPECT_TRUE(win->Trend()->isVisible());
    EXPECT_EQ(TrendPoints(), 3);
    loop.Advance(2000);
    EXPECT_EQ(TrendPoints(), 5);  // drawn as they come

    win->Trend()->close();
    loop.Advance(3000);  // still gathered while the window is closed
    button("cmdTrend")->click();
    EXPECT_EQ(TrendPoints(), 8);

    win->close();  // the trend window goes with the main window
    EXPECT_FALSE(win->Trend()->isVisible());
}

// Beside the centred main window the trend window would stand mostly off the
// screen (on 1280 or 1920 pixels as on this 800): it comes up as far on the
// screen as its size allows.
TEST_F(ContinuousWindowTest, TheTrendWindowOpensOnTheScreen) {
    button("cmdTrend")->click();
    ASSERT_NE(win->Trend(), nullptr);
    const QRect area = win->screen()->availableGeometry();
    const QRect trend = win->Trend()->frameGeometry();
    const QRect seen = trend.intersected(area);
    EXPECT_EQ(seen.width(), std::min(trend.width(), area.width()))
        << trend.x() << " on " << area.width();
    EXPECT_EQ(seen.height(), std::min(trend.height(), area.height()));
}

}  // namespace
}  // namespace tk52
