// A line of the gateway in virtual time: simulated modules sharing one
// line, read through the console's client at their intervals; a silent
// module offline and back without holding up the others; writes; a port
// that is not there.
#include <gtest/gtest.h>

#include <map>

#include "tk52/gateway/LinePoller.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Registers.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/SimBus.h"

namespace tk52::gateway {
namespace {

// Keeps what the poller reports, per module index and in order of arrival, so that tests can look
// at the whole history and not just the last state.
struct Recorder : LinePoller::Listener {
    struct Got {
        // Virtual milliseconds at which the reading was delivered.
        std::uint64_t at;
        Reading reading;
    };
    explicit Recorder(VirtualEventLoop& loop) : loop(loop) {}
    // The entry is made by the first reading, so a module that has delivered none has no key, and
    // readings.size() counts the modules that were read.
    void OnReading(std::size_t m, const Reading& r) override { readings[m].push_back({loop.Now(), r}); }
    void OnAvailability(std::size_t m, bool online) override { availability[m].push_back(online); }
    void OnLog(const std::string& line) override { log.push_back(line); }

    // The longest wait between two readings of module `m` after `from` ms.
    std::uint64_t LongestGap(std::size_t m, std::uint64_t from) const {
        // Starting at `from` makes the wait for the first reading count too. From 1000 with
        // readings at 1200 and 2300, the gaps are 200 and 1100, and the result is 1100. Silence
        // after the last reading is not counted.
        std::uint64_t gap = 0, last = from;
        for (const auto& g : readings.at(m)) {
            if (g.at < from) continue;
            gap = std::max(gap, g.at - last);
            last = g.at;
        }
        return gap;
    }

    VirtualEventLoop& loop;
    std::map<std::size_t, std::vector<Got>> readings;
    std::map<std::size_t, std::vector<bool>> availability;
    std::vector<std::string> log;
};

// Three simulated modules at stations 1 to 3 and a line configuration that matches them. Test
// indexes start at 0, so index 1 is station 2, named "m2".
class PollerTest : public ::testing::Test {
  protected:
    PollerTest() : line_(loop_), rec_(loop_) {
        // The values depend on the address so that mixed-up modules show: channel 1 holds 201, 202
        // and 203 tenths, the IDs are 1001 to 1003, and just the second module has an open
        // channel. Drift is off to keep them exact.
        for (std::uint8_t a = 1; a <= 3; ++a) {
            sim::ModuleConfig c;
            c.address = a;
            c.hardwareId = static_cast<std::uint16_t>(1000 + a);
            c.drift = false;
            c.channelTenths = {static_cast<std::int16_t>(200 + a), -15, 0, 999};
            c.channelOpen = {false, a == 2, false, false};
            // The pointers let a test cause faults and look inside a module while the poller runs.
            modules_.push_back(&line_.Attach(a, c));
        }
        config_.port = "/dev/ttyUSB0";
        for (int a = 1; a <= 3; ++a) {
            ModuleConfig m;
            m.station = a;
            m.name = "m" + std::to_string(a);
            m.intervalSeconds = a == 3 ? 2 : 1;
            m.writes = {Writable::Offset1, Writable::Sensor};
            config_.modules.push_back(m);
        }
    }

    // The poller works on bus_, so call this once per test: a second call replaces the bus under a
    // poller that is still alive.
    std::unique_ptr<LinePoller> MakePoller(std::uint64_t retryMaxMs = 4000) {
        bus_ = std::make_unique<test::SimBus>(line_, std::vector<std::int32_t>{1, 2, 3});
        return std::make_unique<LinePoller>(loop_, *bus_, 1, config_, rec_, Clock(), retryMaxMs);
    }
    // Wall time is taken from the virtual loop, so a reading's own time can be compared exactly
    // with the moment it was delivered.
    LinePoller::Clock Clock() {
        return [this] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(loop_.Now())); };
    }

    // Declared before line_ and rec_, which are constructed with it; members are built in this
    // order and destroyed in reverse.
    VirtualEventLoop loop_;
    sim::SimLine line_;
    std::vector<sim::Module*> modules_;
    LineConfig config_;
    Recorder rec_;
    std::unique_ptr<test::SimBus> bus_;
};

TEST_F(PollerTest, ThreeModulesOnOneLineAreReadAtTheirIntervalsWithTheirValues) {
    auto poller = MakePoller();
    poller->Start();
    // Time moves just when the test advances it, so ten seconds of polling run without waiting.
    loop_.Advance(10'000);
    ASSERT_EQ(rec_.readings.size(), 3u);
    // One a second (two for the third), each on time within a reading's length.
    EXPECT_NEAR(static_cast<double>(rec_.readings[0].size()), 10, 1);
    EXPECT_NEAR(static_cast<double>(rec_.readings[1].size()), 10, 1);
    EXPECT_NEAR(static_cast<double>(rec_.readings[2].size()), 5, 1);
    EXPECT_LE(rec_.LongestGap(0, 1000), 1100u);
    for (std::size_t m = 0; m < 3; ++m) {
        const Reading& r = rec_.readings[m].back().reading;
        EXPECT_EQ(r.station, static_cast<int>(m + 1));
        EXPECT_EQ(r.line, "/dev/ttyUSB0");
        EXPECT_EQ(r.id, static_cast<int>(1001 + m));
        EXPECT_EQ(r.tenths[0], static_cast<int>(201 + m));
        EXPECT_EQ(r.tenths[3], 999);
        EXPECT_EQ(r.time, std::chrono::system_clock::time_point(std::chrono::milliseconds(rec_.readings[m].back().at)));
        EXPECT_EQ(poller->Stats(m).readings, rec_.readings[m].size());
        EXPECT_EQ(poller->Stats(m).failures, 0u);
        // One entry, not one per reading: availability is reported when it changes.
        EXPECT_EQ(rec_.availability[m], std::vector<bool>{true});
    }
    // The open sensor of the second module, and a negative value.
    EXPECT_EQ(rec_.readings[1].back().reading.tenths[1], std::nullopt);
    EXPECT_EQ(rec_.readings[0].back().reading.tenths[1], -15);
}

TEST_F(PollerTest, TheIdAndTheModulesTemperatureAreReadAtTheStartAndHourly) {
    // A long interval keeps two hours of virtual time down to some 120 readings per module.
    for (auto& m : config_.modules) m.intervalSeconds = 60;
    std::vector<int> idReads(3, 0);
    for (std::size_t i = 0; i < 3; ++i)
        modules_[i]->onExchange = [&idReads, i](const sim::Exchange& ex) {
            // Byte 1 of the request is the function, 0x03 for reading registers, and byte 3 the
            // low byte of the first register. Unanswered tries are not counted.
            if (ex.outcome == sim::Outcome::Answered && ex.request[1] == 0x03 && ex.request[3] == 0x21) ++idReads[i];
        };
    auto poller = MakePoller();
    poller->Start();
    // 90 seconds past the second hour leaves room for the third ID read. With readings at 0, 60,
    // 120 seconds and so on up to 7,290, that makes 122.
    loop_.Advance(2 * 3'600'000 + 90'000);
    EXPECT_EQ(idReads, (std::vector<int>{3, 3, 3}));  // at 0, 1 h and 2 h
    EXPECT_NEAR(static_cast<double>(rec_.readings[0].size()), 2 * 60 + 2, 1);
    const auto inside = modules_[0]->ReadRegister(REG_MODULE_TEMP, line_.Now());
    ASSERT_TRUE(inside);
    // The register is unsigned; the cast brings back the sign of a temperature below zero.
    EXPECT_EQ(rec_.readings[0].back().reading.moduleTempTenths, static_cast<std::int16_t>(*inside));
}

TEST_F(PollerTest, ASilentModuleGoesOfflineAndBackWithoutHoldingUpTheOthers) {
    auto poller = MakePoller();
    poller->Start();
    loop_.Advance(3'000);
    modules_[1]->faults.silent = true;
    loop_.Advance(20'000);
    EXPECT_EQ(rec_.availability[1], (std::vector<bool>{true, false}));
    // The others: no gap longer than their interval and one time-out.
    EXPECT_LE(rec_.LongestGap(0, 3'000), 1000u + 1100u);
    EXPECT_LE(rec_.LongestGap(2, 3'000), 2000u + 1100u);
    EXPECT_EQ(rec_.availability[0], std::vector<bool>{true});
    // Tried again with backoff: far fewer than one try a second.
    const auto timeouts = poller->Stats(1).timeouts;
    // One try a second would make about 20 time-outs in these 20 seconds. With waits growing to 4
    // seconds at the most there are far fewer, but still several.
    EXPECT_GE(timeouts, 3u);
    EXPECT_LE(timeouts, 9u);
    const std::size_t before = rec_.readings[1].size();
    modules_[1]->faults.silent = false;
    // The longest backoff is the 4,000 ms that MakePoller() passes by default.
    loop_.Advance(6'000);  // within the longest backoff and a reading
    EXPECT_EQ(rec_.availability[1], (std::vector<bool>{true, false, true}));
    EXPECT_GT(rec_.readings[1].size(), before);
    EXPECT_TRUE(std::any_of(rec_.log.begin(), rec_.log.end(),
                            [](const std::string& l) { return l.find("m2 (station 2) answers again") != std::string::npos; }));
    // One log line per change, none per reading.
    EXPECT_LE(rec_.log.size(), 7u);
}

TEST_F(PollerTest, WritesReachTheModuleAndSayHowTheyWent) {
    auto poller = MakePoller();
    poller->Start();
    loop_.Advance(1'500);
    SetRequest req;
    // An offset item uses the number and leaves the sensor index at -1; a sensor item uses the
    // index.
    req.items.push_back({Writable::Offset1, "offset1", -0.3, -1});
    req.items.push_back({Writable::Sensor, "sensor", 0, 2});
    // Empty until the callback runs, which tells a write that was never answered for from one that
    // failed.
    std::optional<std::tuple<bool, std::string, std::string>> result;
    poller->Write(0, req, [&](bool ok, const std::string& e, const std::string& w) { result.emplace(ok, e, w); });
    loop_.Advance(1'000);
    ASSERT_TRUE(result);
    EXPECT_TRUE(std::get<0>(*result)) << std::get<1>(*result);
    EXPECT_EQ(std::get<2>(*result), "{\"offset1\":-0.3,\"sensor\":\"PT100+K\"}");
    EXPECT_EQ(modules_[0]->Offset(0), -3);
    // Longer than this module's interval of one second, so a reading taken after the write is in.
    loop_.Advance(1'500);
    EXPECT_EQ(rec_.readings[0].back().reading.tenths[0], 201 - 3);  // the offset shows in the reading

    // To a module that does not answer: the write says so.
    modules_[2]->faults.silent = true;
    // Without this the result of the first write would pass for that of the second.
    result.reset();
    poller->Write(2, req, [&](bool ok, const std::string& e, const std::string& w) { result.emplace(ok, e, w); });
    loop_.Advance(3'000);
    ASSERT_TRUE(result);
    EXPECT_FALSE(std::get<0>(*result));
    // The error names the item at which the write stopped, here the first of the two.
    EXPECT_EQ(std::get<1>(*result), "writing offset1: no answer");
}

TEST_F(PollerTest, APortThatIsNotThereIsTriedAgainItsModulesOffline) {
    // Removed before the poller starts, so its very first attempt to open the port fails.
    line_.Remove(1);
    auto poller = MakePoller(2'000);
    poller->Start();
    loop_.Advance(5'000);
    EXPECT_FALSE(poller->PortOpen());
    // Modules that were never online are still reported offline, and once, however often the port
    // is tried.
    for (std::size_t m = 0; m < 3; ++m) EXPECT_EQ(rec_.availability[m], std::vector<bool>{false});
    ASSERT_FALSE(rec_.log.empty());
    EXPECT_NE(rec_.log.front().find("cannot open the port: no such device"), std::string::npos) << rec_.log.front();
    EXPECT_EQ(rec_.log.size(), 1u);  // the same failure again is not logged again
    sim::ModuleConfig c;
    c.address = 1;
    c.hardwareId = 1001;
    // The old pointer belonged to the module that was removed, so it is replaced.
    modules_[0] = &line_.Attach(1, c);
    // Twice the longest wait of 2 seconds, enough for the next try and a first reading.
    loop_.Advance(4'000);
    EXPECT_TRUE(poller->PortOpen());
    EXPECT_EQ(rec_.availability[0], (std::vector<bool>{false, true}));
    EXPECT_FALSE(rec_.readings[0].empty());
}

}  // namespace
}  // namespace tk52::gateway
