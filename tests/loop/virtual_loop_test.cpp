/*
 * Checks the timers and tasks of VirtualEventLoop, whose clock stands still until a test moves it,
 * so that tick times can be compared exactly. Advance and RunUntil run what falls due on the way,
 * in order of time, with Now() standing at the time of the event being run. DoEvents runs only
 * what is due already and leaves the clock alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tk52/loop/VirtualEventLoop.h"

namespace tk52 {
namespace {

TEST(VirtualTimer, TicksOncePerIntervalWhileEnabled) {
    VirtualEventLoop loop;
    auto t = loop.CreateTimer();
    std::vector<std::uint64_t> at;
    auto c = t->Tick().connect([&] { at.push_back(loop.Now()); });
    t->setInterval(50);
    loop.Advance(100);
    EXPECT_TRUE(at.empty());  // created disabled
    t->start();
    // The interval counts from start() at 100 and not from setInterval at 0; the clock ends at
    // 275, before a fourth tick at 300.
    loop.Advance(175);
    EXPECT_EQ(at, (std::vector<std::uint64_t>{150, 200, 250}));
    t->stop();
    loop.Advance(500);
    EXPECT_EQ(at.size(), 3u);
}

TEST(VirtualTimer, StopThenStartRestartsTheCount) {
    VirtualEventLoop loop;
    auto t = loop.CreateTimer();
    std::vector<std::uint64_t> at;
    auto c = t->Tick().connect([&] { at.push_back(loop.Now()); });
    t->setInterval(300);
    t->start();
    loop.Advance(200);
    t->start();  // already enabled: no effect
    loop.Advance(150);
    EXPECT_EQ(at, (std::vector<std::uint64_t>{300}));
    t->stop();
    t->start();  // at 350: next tick 650
    loop.Advance(400);
    EXPECT_EQ(at, (std::vector<std::uint64_t>{300, 650}));
}

TEST(VirtualTimer, IntervalChangeRestartsAndZeroNeverTicks) {
    VirtualEventLoop loop;
    auto t = loop.CreateTimer();
    int ticks = 0;
    auto c = t->Tick().connect([&] { ++ticks; });
    t->start();  // interval 0
    loop.Advance(1000);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(t->enabled());
    t->setInterval(100);
    loop.Advance(90);
    t->setInterval(100);  // restarts: due at 1190
    // Reaches 1180, beyond the 1100 at which the first setting would have ticked.
    loop.Advance(90);
    EXPECT_EQ(ticks, 0);
    loop.Advance(10);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(t->interval(), 100);
}

TEST(VirtualTimer, OwnerHandlerRunsBeforeBorrowers) {
    VirtualEventLoop loop;
    auto t = loop.CreateTimer();
    std::vector<std::string> order;
    auto owner = t->Tick().connect([&] {
        order.push_back("owner");
        t->stop();
    });
    auto borrower = t->Tick().connect([&] {
        order.push_back("borrower");
        // The owner's stop has already run, so this start holds and the timer ticks again at 310.
        // In the opposite order the timer would end up stopped.
        t->setInterval(10);
        t->start();
    });
    t->setInterval(300);
    t->start();
    loop.Advance(300);
    EXPECT_EQ(order, (std::vector<std::string>{"owner", "borrower"}));
    loop.Advance(10);
    EXPECT_EQ(order.size(), 4u);
}

TEST(VirtualLoop, DueEventsRunInTimeOrder) {
    VirtualEventLoop loop;
    auto a = loop.CreateTimer();
    auto b = loop.CreateTimer();
    std::vector<std::string> order;
    auto ca = a->Tick().connect([&] { order.push_back("a@" + std::to_string(loop.Now())); });
    auto cb = b->Tick().connect([&] { order.push_back("b@" + std::to_string(loop.Now())); });
    a->setInterval(30);
    b->setInterval(20);
    a->start();
    b->start();
    loop.Schedule(25, [&] { order.push_back("task@" + std::to_string(loop.Now())); });
    loop.Advance(60);
    // At 60 both timers are due: a, armed again at 30, comes before b, armed again at 40.
    EXPECT_EQ(order, (std::vector<std::string>{"b@20", "task@25", "a@30", "b@40", "a@60", "b@60"}));
}

TEST(VirtualLoop, DoEventsRunsWhatIsDueNowWithoutMovingTheClock) {
    VirtualEventLoop loop;
    std::vector<int> ran;
    loop.Schedule(0, [&] { ran.push_back(1); });
    loop.Schedule(5, [&] { ran.push_back(2); });
    loop.DoEvents();
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(loop.Now(), 0u);
    EXPECT_EQ(loop.yields, 1u);
    // A task posted while yielding waits for the next yield.
    loop.Schedule(0, [&] {
        ran.push_back(3);
        // If this task ran in the same yield, one that keeps posting itself with no delay would
        // never let DoEvents return.
        loop.Schedule(0, [&] { ran.push_back(4); });
    });
    loop.DoEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    loop.DoEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
}

TEST(VirtualLoop, TimerDestroyedInItsOwnTickIsSafe) {
    VirtualEventLoop loop;
    auto t = loop.CreateTimer();
    int ticks = 0;
    auto c = t->Tick().connect([&] {
        ++ticks;
        // Destroys the timer while its Tick is being raised; the remaining 90 ms must bring no
        // further tick.
        t.reset();
    });
    t->setInterval(10);
    t->start();
    loop.Advance(100);
    EXPECT_EQ(ticks, 1);
}

TEST(VirtualLoop, TickCounterWrapsAt32Bits) {
    VirtualEventLoop loop(0xFFFFFFF0u);
    const std::uint32_t before = loop.GetTickCount();
    // 0xFFFFFFF0 + 0x20 passes 2^32 and leaves 0x10, and 0x10 - 0xFFFFFFF0 in 32 bits is 0x20
    // again.
    loop.Advance(0x20);
    EXPECT_EQ(loop.GetTickCount(), 0x10u);
    EXPECT_EQ(loop.GetTickCount() - before, 0x20u);  // unsigned difference stays right
}

TEST(VirtualLoop, RunUntilStopsAtTheFirstEventThatSatisfies) {
    VirtualEventLoop loop;
    bool flag = false;
    loop.Schedule(70, [&] { flag = true; });
    EXPECT_TRUE(loop.RunUntil([&] { return flag; }, 1000));
    EXPECT_EQ(loop.Now(), 70u);
    // The limit counts from the present time, so 30 more from 70 ends at 100.
    EXPECT_FALSE(loop.RunUntil([] { return false; }, 30));
    EXPECT_EQ(loop.Now(), 100u);
}

}  // namespace
}  // namespace tk52
