/*
 * Checks the order and lifetime rules of Signal and Connection. A listener is called for as long
 * as its Connection is held, and raise hands the listeners the same arguments by reference, in the
 * order they connected. Listeners may change the list during a raise: one that is disconnected is
 * skipped, one that is added waits for the next raise. The signal itself may also go first, in the
 * middle of its own raise or before a Connection to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tk52/loop/Signal.h"

namespace tk52 {
namespace {

TEST(Signal, CallsListenersInConnectionOrderWithSharedArguments) {
    Signal<std::vector<int>, bool> sig;
    std::vector<std::string> calls;
    auto a = sig.connect([&](std::vector<int>& v, bool& flag) {
        calls.push_back("a");
        v.push_back(1);
        flag = true;
    });
    auto b = sig.connect([&](std::vector<int>& v, bool& flag) {
        calls.push_back(flag ? "b saw flag" : "b");
        v.push_back(2);
    });
    std::vector<int> data;
    bool flag = false;
    sig.raise(data, flag);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b saw flag"}));
    EXPECT_EQ(data, (std::vector<int>{1, 2}));
    EXPECT_TRUE(flag);  // the raiser sees what a listener changed
}

TEST(Signal, DroppedConnectionStopsListening) {
    Signal<> sig;
    int n = 0;
    {
        auto c = sig.connect([&] { ++n; });
        sig.raise();
    }
    sig.raise();
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(sig.hasListeners());
}

TEST(Signal, ListenerDisconnectedDuringRaiseIsNotCalled) {
    Signal<> sig;
    std::vector<int> calls;
    Connection second;
    auto first = sig.connect([&] {
        calls.push_back(1);
        // Runs before the raise has reached the second listener, which therefore is not called
        // even in this first round.
        second.disconnect();
    });
    second = sig.connect([&] { calls.push_back(2); });
    sig.raise();
    sig.raise();
    EXPECT_EQ(calls, (std::vector<int>{1, 1}));
}

TEST(Signal, ListenerConnectedDuringRaiseWaitsForTheNextRaise) {
    Signal<> sig;
    std::vector<int> calls;
    std::vector<Connection> extra;
    auto first = sig.connect([&] {
        calls.push_back(1);
        // The check for empty keeps the second raise from connecting another listener, so the
        // calls are 1, then 1 and 2.
        if (extra.empty()) extra.push_back(sig.connect([&] { calls.push_back(2); }));
    });
    sig.raise();
    sig.raise();
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 2}));
}

// An object released by a listener of its own event: the raise finishes
// safely and nothing of the released object runs afterwards.
struct Raiser {
    Signal<> done;
    Connection selfListen;
    int* afterRaise = nullptr;
};

TEST(Signal, OwnerReleasedInsideItsOwnEvent) {
    auto obj = std::make_unique<Raiser>();
    int laterListener = 0;
    // Destroys the signal while its raise is still running, so raise may not touch the signal
    // object after a listener returns.
    auto release = obj->done.connect([&] { obj.reset(); });
    auto later = obj->done.connect([&] { ++laterListener; });
    obj->done.raise();
    EXPECT_EQ(obj, nullptr);
    // The second listener was connected before the raise and is still alive.
    EXPECT_EQ(laterListener, 1);
}

TEST(Connection, OutlivingItsSignalIsHarmless) {
    Connection c;
    {
        Signal<> sig;
        c = sig.connect([] {});
        EXPECT_TRUE(c.connected());
    }
    EXPECT_FALSE(c.connected());
    c.disconnect();
}

}  // namespace
}  // namespace tk52
