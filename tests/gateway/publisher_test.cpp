// The broker's side against a real Mosquitto: readings through the journal
// arrive once and in order across an outage of the broker, those under way
// when it went too, the journal's bound drops the oldest and counts them,
// and the gateway's status is retained.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "tk52/gateway/Publisher.h"
#include "tk52/test/Mosquitto.h"

namespace tk52::gateway {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PublisherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tk52-publisher-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        config_.name = "hall";
        config_.broker.host = "127.0.0.1";
        config_.broker.port = broker_.Port();
        config_.broker.retryMaxSeconds = 1;
        config_.broker.journal = (dir_ / "journal").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    Log Logger() {
        return [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        };
    }
    std::vector<std::string> LogLines() {
        std::lock_guard lock(logMutex_);
        return log_;
    }

    static std::string Reading(int n) { return "{\"n\":" + std::to_string(n) + "}"; }

    // The readings that arrived on `topic`, by number, in the order they came.
    static std::vector<int> Numbers(const std::vector<test::Message>& all, const std::string& topic) {
        std::vector<int> out;
        for (const auto& m : all)
            if (m.topic == topic) out.push_back(std::stoi(m.payload.substr(5)));
        return out;
    }
    // What is wrong with `got` against 0 … n-1 once each in order: the
    // numbers that came twice, those missing and the first out of order.
    static std::string Differences(const std::vector<int>& got, int n) {
        std::map<int, int> count;
        for (int x : got) ++count[x];
        std::string twice, missing, order;
        for (int i = 0; i < n; ++i) {
            if (count[i] > 1) twice += " " + std::to_string(i);
            if (count[i] == 0) missing += " " + std::to_string(i);
        }
        for (std::size_t i = 1; i < got.size() && order.empty(); ++i)
            if (got[i] <= got[i - 1]) order = " " + std::to_string(got[i]) + " after " + std::to_string(got[i - 1]);
        return "twice:" + twice + "\nmissing:" + missing + "\nout of order:" + order;
    }
    static std::vector<int> Range(int from, int to) {
        std::vector<int> v;
        for (int i = from; i < to; ++i) v.push_back(i);
        return v;
    }

    test::Mosquitto broker_;
    Config config_;
    fs::path dir_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

TEST_F(PublisherTest, AnOutageOfTheBrokerLosesNothingAndKeepsTheOrder) {
    ASSERT_EQ(broker_.Start(), "");
    // A subscriber whose session the broker keeps, so that it misses
    // nothing whichever of the two reconnects first.
    auto sub = std::make_unique<test::Subscriber>(broker_.Port(), std::vector<std::string>{"tk52/#"}, "watcher");
    ASSERT_TRUE(sub->WaitReady());
    Journal journal(config_.broker.journal, 1 << 20);
    ASSERT_EQ(journal.Open(), "");
    Publisher pub(config_, journal, Logger());
    ASSERT_EQ(pub.Start({}, {}), "");
    const std::string topic = "tk52/hall/m/state";
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pub.Publish(topic, Reading(i)));
    ASSERT_TRUE(sub->WaitFor([&](auto& m) { return Numbers(m, topic).size() == 5; }));
    EXPECT_TRUE(sub->WaitFor([](auto& m) {
        for (const auto& x : m)
            if (x.topic == "tk52/hall/status" && x.payload == "online") return true;
        return false;
    }));

    // Acknowledged, all of them, so that the first subscription has them
    // all before it goes (readings under way: the test after this one).
    for (int i = 0; i < 250 && pub.Journalled().depth > 0; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(pub.Journalled().depth, 0u);
    sub->Close();
    const auto first = Numbers(sub->Messages(), topic);
    broker_.Stop();
    for (int i = 5; i < 40; ++i) {
        ASSERT_TRUE(pub.Publish(topic, Reading(i)));
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(pub.Connected());
    EXPECT_GE(pub.Journalled().depth, 35u);
    ASSERT_EQ(broker_.Start(), "");
    test::Subscriber back(broker_.Port(), {"tk52/#"}, "watcher");
    ASSERT_TRUE(back.WaitFor([&](auto& m) { return Numbers(m, topic).size() >= 35; }));
    std::this_thread::sleep_for(300ms);  // anything sent twice would be here by now
    // What the first subscription had not acknowledged comes again to its
    // session: the broker's doing. The rest: each once, in order.
    std::vector<int> fresh;
    for (int n : Numbers(back.Messages(), topic))
        if (std::find(first.begin(), first.end(), n) == first.end()) fresh.push_back(n);
    EXPECT_EQ(fresh, Range(5, 40));
    for (int i = 0; i < 100 && pub.Journalled().depth > 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pub.Journalled().depth, 0u);
    EXPECT_EQ(pub.Journalled().dropped, 0u);
    // One line for the loss, one for the return: none a reading.
    const auto lines = LogLines();
    EXPECT_LE(lines.size(), 5u);
    bool said = false;
    for (const auto& l : lines) said = said || l.find("sending") != std::string::npos;
    EXPECT_TRUE(said) << "no line says the journalled readings go out";
}

TEST_F(PublisherTest, ReadingsUnderWayWhenTheBrokerGoesArriveOnceInOrder) {
    // What the broker took, as it keeps it for a subscriber that is away
    // through the outages (a subscriber on the line then would see what the
    // broker does with its own deliveries across its restarts as well).
    test::Mosquitto broker({"max_queued_messages 100000"});
    ASSERT_EQ(broker.Start(), "");
    config_.broker.port = broker.Port();
    test::Subscriber(broker.Port(), {"tk52/#"}, "historian").WaitReady();
    Journal journal(config_.broker.journal, 64 << 20);
    ASSERT_EQ(journal.Open(), "");
    Publisher pub(config_, journal, Logger());
    ASSERT_EQ(pub.Start({}, {}), "");
    for (int i = 0; i < 500 && !pub.Connected(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(pub.Connected());

    // Readings all the while; the broker stopped five times in the middle
    // of them, each time with some taken by it and not yet acknowledged.
    const std::string topic = "tk52/hall/m/state";
    constexpr int kTaken = 3000;
    std::atomic<bool> refused{false};
    std::thread readings([&] {
        for (int i = 0; i < kTaken; ++i) {
            if (!pub.Publish(topic, Reading(i))) refused = true;
            if (i % 25 == 0) std::this_thread::sleep_for(1ms);
        }
    });
    for (int outage = 0; outage < 5; ++outage) {
        std::this_thread::sleep_for(60ms);
        broker.Stop();
        std::this_thread::sleep_for(200ms);
        ASSERT_EQ(broker.Start(), "");
    }
    readings.join();
    ASSERT_FALSE(refused);
    for (int i = 0; i < 1000 && pub.Journalled().depth > 0; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(pub.Journalled().depth, 0u);
    test::Subscriber sub(broker.Port(), {"tk52/#"}, "historian");
    ASSERT_TRUE(sub.WaitFor([&](auto& m) { return Numbers(m, topic).size() >= std::size_t(kTaken); }))
        << Numbers(sub.Messages(), topic).size() << " of " << kTaken << "\n" << broker.Log();
    std::this_thread::sleep_for(300ms);  // anything sent twice would be here by now
    const auto got = Numbers(sub.Messages(), topic);
    EXPECT_EQ(got, Range(0, kTaken)) << Differences(got, kTaken) << "\n" << broker.Log();
}

TEST_F(PublisherTest, ABrokerBackWithoutTheSessionGetsWhatWasUnderWayAgain) {
    // Backoff of 1, 2, 4 s: after the first failed attempt there is time
    // for the broker to come back and the subscriber to be in before the next.
    config_.broker.retryMaxSeconds = 4;
    ASSERT_EQ(broker_.Start(), "");
    Journal journal(config_.broker.journal, 1 << 20);
    ASSERT_EQ(journal.Open(), "");
    Publisher pub(config_, journal, Logger());
    ASSERT_EQ(pub.Start({}, {}), "");
    for (int i = 0; i < 500 && !pub.Connected(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(pub.Connected());

    // The broker stops answering with readings under way, and dies without
    // keeping anything.
    broker_.Freeze();
    const std::string topic = "tk52/hall/m/state";
    constexpr int kTaken = 300;
    for (int i = 0; i < kTaken; ++i) ASSERT_TRUE(pub.Publish(topic, Reading(i)));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(pub.Journalled().depth, std::uint64_t(kTaken));
    broker_.KillForgetting();
    const auto said = [this](const std::string& text) {
        for (const auto& l : LogLines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    for (int i = 0; i < 500 && !said("cannot connect"); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(said("cannot connect"));

    ASSERT_EQ(broker_.Start(), "");
    test::Subscriber sub(broker_.Port(), {"tk52/#"});
    ASSERT_TRUE(sub.WaitReady());
    ASSERT_TRUE(sub.WaitFor([&](auto& m) { return Numbers(m, topic).size() >= std::size_t(kTaken); }))
        << Numbers(sub.Messages(), topic).size() << " of " << kTaken;
    std::this_thread::sleep_for(300ms);  // anything sent twice would be here by now
    const auto got = Numbers(sub.Messages(), topic);
    EXPECT_EQ(got, Range(0, kTaken)) << Differences(got, kTaken);
    for (int i = 0; i < 250 && pub.Journalled().depth > 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pub.Journalled().depth, 0u);
    EXPECT_TRUE(said("it kept no session for this gateway"));
}

// Stopped while the broker takes nothing (stuck, or far behind on a loaded
// machine) with readings under way: "offline" is still said, and comes after
// every reading the broker passed on; what it had not taken goes with the
// next run, each once, in order.
TEST_F(PublisherTest, StoppedWhileTheBrokerTakesNothingItStillSaysOfflineLast) {
    ASSERT_EQ(broker_.Start(), "");
    test::Subscriber sub(broker_.Port(), {"tk52/#"}, "watcher");
    ASSERT_TRUE(sub.WaitReady());
    const std::string topic = "tk52/hall/m/state", status = "tk52/hall/status";
    constexpr int kTaken = 100;  // more than the broker takes at once
    const auto lastStatus = [&](const std::vector<test::Message>& m) {
        std::string s;
        for (const auto& x : m)
            if (x.topic == status) s = x.payload;
        return s;
    };
    {
        Journal journal(config_.broker.journal, 1 << 20);
        ASSERT_EQ(journal.Open(), "");
        Publisher pub(config_, journal, Logger());
        ASSERT_EQ(pub.Start({}, {}), "");
        ASSERT_TRUE(sub.WaitFor([&](auto& m) { return lastStatus(m) == "online"; }));
        broker_.Freeze();
        for (int i = 0; i < kTaken; ++i) ASSERT_TRUE(pub.Publish(topic, Reading(i)));
        std::atomic<bool> stopped = false;
        std::thread stop([&] {
            pub.Stop({"tk52/hall/m/availability"});
            stopped = true;
        });
        // The broker comes back once the gateway has given up waiting for it,
        // while it leaves.
        bool said = false;
        for (int i = 0; i < 1000 && !said && !stopped; ++i) {
            std::this_thread::sleep_for(20ms);
            for (const auto& l : LogLines()) said = said || l.find("go again with the next run") != std::string::npos;
        }
        broker_.Thaw();
        stop.join();
        EXPECT_TRUE(said) << "no word of the readings left under way";
    }
    ASSERT_TRUE(sub.WaitFor([&](auto& m) { return lastStatus(m) == "offline"; }))
        << "the status stayed " << lastStatus(sub.Messages());
    std::this_thread::sleep_for(300ms);  // a reading passed on after it would be here by now
    {
        const auto m = sub.Messages();
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.back().topic, status) << "a reading came after \"offline\"";
        EXPECT_EQ(test::Latest(m, "tk52/hall/m/availability"), "offline") << broker_.Log();
    }
    const std::size_t firstRun = Numbers(sub.Messages(), topic).size();

    Journal journal(config_.broker.journal, 1 << 20);  // the next run's, from the file
    ASSERT_EQ(journal.Open(), "");
    Publisher again(config_, journal, Logger());
    ASSERT_EQ(again.Start({}, {}), "");
    ASSERT_TRUE(sub.WaitFor([&](auto& m) { return Numbers(m, topic).size() >= std::size_t(kTaken); }))
        << Numbers(sub.Messages(), topic).size() << " of " << kTaken << " (" << firstRun << " in the first run)";
    std::this_thread::sleep_for(300ms);  // anything sent twice would be here by now
    const auto got = Numbers(sub.Messages(), topic);
    EXPECT_EQ(got, Range(0, kTaken)) << Differences(got, kTaken);
}

TEST_F(PublisherTest, PastTheJournalsBoundTheOldestAreDroppedAndCounted) {
    config_.broker.journalMaxMb = 8192.0 / (1024 * 1024);
    Journal journal(config_.broker.journal, config_.broker.JournalMaxBytes());
    ASSERT_EQ(journal.Open(), "");
    Publisher pub(config_, journal, Logger());
    ASSERT_EQ(pub.Start({}, {}), "");  // no broker yet
    const std::string topic = "tk52/hall/m/state";
    constexpr int kTaken = 400;
    for (int i = 0; i < kTaken; ++i) ASSERT_TRUE(pub.Publish(topic, Reading(i) + std::string(40, ' ')));
    const auto held = pub.Journalled();
    ASSERT_GT(held.dropped, 0u);
    EXPECT_EQ(held.dropped + held.depth, std::uint64_t(kTaken));
    EXPECT_LE(held.bytes, 8192u);

    ASSERT_EQ(broker_.Start(), "");
    test::Subscriber sub(broker_.Port(), {"tk52/#"}, "watcher");
    ASSERT_TRUE(sub.WaitReady());
    // The subscriber may come after the first of them: it looks at what the
    // journal still had, newest last, and at the journal emptied.
    for (int i = 0; i < 250 && pub.Journalled().depth > 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pub.Journalled().depth, 0u);
    EXPECT_EQ(pub.Journalled().dropped, held.dropped);
    std::this_thread::sleep_for(200ms);
    const auto got = Numbers(sub.Messages(), topic);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), kTaken - 1);
    EXPECT_GE(got.front(), static_cast<int>(held.dropped));
    EXPECT_EQ(got, Range(got.front(), kTaken));
}

TEST_F(PublisherTest, StatusAndRetainedMessagesAreThereForALateSubscriber) {
    ASSERT_EQ(broker_.Start(), "");
    Journal journal(config_.broker.journal, 1 << 20);
    ASSERT_EQ(journal.Open(), "");
    {
        Publisher pub(config_, journal, Logger());
        ASSERT_EQ(pub.Start({}, {}), "");
        pub.Retain("tk52/hall/m/availability", "online");
        for (int i = 0; i < 200 && !pub.Connected(); ++i) std::this_thread::sleep_for(10ms);
        test::Subscriber late(broker_.Port(), {"tk52/hall/status", "tk52/hall/m/availability"});
        ASSERT_TRUE(late.WaitFor([](auto& m) { return m.size() == 2; }));
        for (const auto& m : late.Messages()) {
            EXPECT_TRUE(m.retain) << m.topic;
            EXPECT_EQ(m.payload, "online") << m.topic;
        }
        pub.Stop({"tk52/hall/m/availability"});
    }
    // The latest of each: the broker may take the subscription before the
    // last of what the publisher sent.
    test::Subscriber after(broker_.Port(), {"tk52/hall/status", "tk52/hall/m/availability"});
    EXPECT_TRUE(after.WaitFor([](auto& m) {
        return test::Latest(m, "tk52/hall/status") == "offline" && test::Latest(m, "tk52/hall/m/availability") == "offline";
    }));
}

}  // namespace
}  // namespace tk52::gateway
