// The Qt implementation under the real event loop: generous margins only.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdint>
#include <vector>

#include "tk52/loop/QtCoreEventLoop.h"

namespace tk52 {
namespace {

class QtLoopTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tk52_loop_qt_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
    }
    static inline QCoreApplication* app_ = nullptr;
    QtCoreEventLoop loop;

    // Pumps the real event loop until pred() or about 5 s.
    template <typename Pred>
    bool pumpUntil(Pred pred) {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < 5000) loop.DoEvents();
        return pred();
    }
};

TEST_F(QtLoopTest, TimerTicksAndStops) {
    auto t = loop.CreateTimer();
    int ticks = 0;
    auto c = t->Tick().connect([&] {
        if (++ticks == 3) t->stop();
    });
    t->setInterval(10);
    t->start();
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 3; }));
    EXPECT_FALSE(t->enabled());
    const int seen = ticks;
    const auto start = loop.GetTickCount();
    pumpUntil([&] { return loop.GetTickCount() - start > 60; });
    EXPECT_EQ(ticks, seen);
}

TEST_F(QtLoopTest, IntervalZeroNeverTicks) {
    auto t = loop.CreateTimer();
    int ticks = 0;
    auto c = t->Tick().connect([&] { ++ticks; });
    t->start();
    const auto start = loop.GetTickCount();
    pumpUntil([&] { return loop.GetTickCount() - start > 50; });
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(t->enabled());
}

// A stall only delays a tick, so "not before a full interval" holds on a busy machine.
TEST_F(QtLoopTest, StopThenStartRestartsTheCount) {
    auto t = loop.CreateTimer();
    std::vector<std::uint32_t> at;
    auto c = t->Tick().connect([&] { at.push_back(loop.GetTickCount()); });
    t->setInterval(150);
    t->start();
    const auto begun = loop.GetTickCount();
    pumpUntil([&] { return loop.GetTickCount() - begun >= 100; });
    t->stop();
    t->start();
    const auto restarted = loop.GetTickCount();
    ASSERT_TRUE(pumpUntil([&] { return !at.empty(); }));
    if (restarted - begun < 150) {  // no tick came before the restart
        EXPECT_GE(at[0] - restarted, 140u);
    }
    EXPECT_EQ(t->interval(), 150);
}

TEST_F(QtLoopTest, ClockIsMonotonic) {
    const auto a = loop.GetTickCount();
    EXPECT_TRUE(pumpUntil([&] { return loop.GetTickCount() - a >= 20; }));
}

}  // namespace
}  // namespace tk52
