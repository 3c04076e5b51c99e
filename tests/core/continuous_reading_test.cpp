// Continuous reading through the console core, in virtual time, against the
// simulated module on COM3.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/HostRecord.h"

namespace tk52 {
namespace {

constexpr std::int64_t kT0 = 1'798'708'502'000;

bool IsReadAll(const ByteArray& request) {
    return request.size() == 8 && request[1] == 0x03 && request[2] == 0x00 &&
           request[3] == REG_TEMP_CH1 && request[4] == 0x00 && request[5] == 0x04;
}

class ContinuousReadingTest : public ::testing::Test {
  protected:
    void SetUp() override { Open(5); }  // 9600

    void Open(int rateIndex) {
        sim::ModuleConfig config;
        config.drift = false;
        config.baudIndex = rateIndex;
        module = &line.Attach(3, config);
        module->onExchange = [this](const sim::Exchange& e) {
            requests.push_back(e.request);
            if (IsReadAll(e.request)) served.push_back(e);
        };
        core.SetWallClock([this] { return kT0 + static_cast<std::int64_t>(loop.Now()); });
        core.Load();
        host.SetPanelIndex(PanelList::ComboPort, 0);
        host.SetPanelIndex(PanelList::Combt, rateIndex);
        core.OpenPortClick();
        ASSERT_TRUE(line.IsOpen(3));
        changes = 0;
        changed = core.Continuous().Changed.connect([this] { ++changes; });
    }

    std::size_t ReadAllsSent() const {
        return static_cast<std::size_t>(
            std::count_if(requests.begin(), requests.end(), [](auto& r) { return IsReadAll(r); }));
    }
    const ReadingHistory& History() { return core.Live().History(); }

    VirtualEventLoop loop;
    sim::SimLine line{loop};
    MemorySettingsStore settings;
    test::HostRecord host;
    ConsoleCore core{loop, line, settings, host};
    sim::Module* module = nullptr;
    std::vector<ByteArray> requests;
    std::vector<sim::Exchange> served;
    int changes = 0;
    Connection changed;
};

TEST_F(ContinuousReadingTest, EachIntervalGivesOneReadAllAndOneReading) {
    for (int intervalMs : {1000, 2000, 5000}) {
        SCOPED_TRACE(intervalMs);
        const std::size_t before = History().Size();
        const std::size_t sentBefore = ReadAllsSent();
        const std::uint64_t start = loop.Now();
        core.StartReadingClick(intervalMs);
        EXPECT_TRUE(core.Continuous().Running());
        loop.Advance(5 * static_cast<std::uint64_t>(intervalMs) -
                     1);  // reads at 0, 1, ..., 4 intervals
        EXPECT_EQ(ReadAllsSent() - sentBefore, 5u);
        ASSERT_EQ(History().Size() - before, 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            const Reading& r = History().At(before + i);
            EXPECT_EQ(r.atMs, kT0 + static_cast<std::int64_t>(start) +
                                  static_cast<std::int64_t>(i) * intervalMs);
            EXPECT_EQ(r.tenths, (std::array<std::int16_t, 4>{253, 248, 261, 239}));
            EXPECT_EQ(r.runStart, i == 0);
        }
        core.StopReadingClick();
        loop.Advance(3000);
    }
    // The fields and the monitor show each read as the button's click would.
    EXPECT_EQ(host.fields.Text(Field::CH1), "25.3");
    EXPECT_EQ(host.fields.Text(Field::CH4), "23.9");
    const auto count = [&](const char* label) {
        return std::count_if(host.lines.begin(), host.lines.end(),
                             [&](const std::string& l) { return l.rfind(label, 0) == 0; });
    };
    EXPECT_EQ(count("发送: "), 15);
    EXPECT_EQ(count("接收: "), 15);
    EXPECT_EQ(changes, 6);  // three starts, three stops
}

// The fields keep the last reading while the next is under way (at 1 s they
// would otherwise be blank half of the time); a read without an answer blanks
// them, so no stale value stands. The operator's own 读取所有 blanks as ever.
TEST_F(ContinuousReadingTest, FieldsKeepTheLastReadingUntilTheNextOrNoAnswer) {
    core.StartReadingClick(1000);
    loop.Advance(999);
    module->SetChannel(0, 260);
    loop.Advance(11);  // the second read is under way
    EXPECT_EQ(host.fields.Text(Field::CH1), "25.3");
    loop.Advance(890);
    EXPECT_EQ(host.fields.Text(Field::CH1), "26");
    module->faults.silent = true;
    loop.Advance(1000);
    EXPECT_EQ(host.fields.Text(Field::CH1), "26");  // the reply time has not run out yet
    loop.Advance(1000);
    for (Field f : {Field::CH1, Field::CH2, Field::CH3, Field::CH4})
        EXPECT_EQ(host.fields.Text(f), " ") << FieldName(f);
    EXPECT_TRUE(History().Latest().Unanswered());

    module->faults.silent = false;
    core.StopReadingClick();
    loop.Advance(3000);
    core.RunCommand("Command12");
    EXPECT_EQ(host.fields.Text(Field::CH1), " ");
    loop.Advance(1000);
    EXPECT_EQ(host.fields.Text(Field::CH1), "26");
}

TEST_F(ContinuousReadingTest, AnOperatorsCommandGoesOutAfterTheReadAndIsAnswered) {
    core.StartReadingClick(1000);
    loop.Advance(100);             // the first read is under way
    core.RunCommand("Command25");  // 读取 of the module temperature
    EXPECT_EQ(requests.size(), 1u);
    loop.Advance(2900);
    EXPECT_EQ(host.fields.Text(Field::NtcTemp), "31.5");
    // On the wire: the read, the operator's request, then the reads again.
    ASSERT_GE(requests.size(), 4u);
    EXPECT_TRUE(IsReadAll(requests[0]));
    EXPECT_EQ(requests[1][3], REG_MODULE_TEMP);
    EXPECT_TRUE(IsReadAll(requests[2]));
    EXPECT_TRUE(IsReadAll(requests[3]));
    for (const sim::Exchange& e : served) EXPECT_EQ(e.outcome, sim::Outcome::Answered);
    // Every read gave its reading, at its interval or as soon as the line was free.
    EXPECT_EQ(History().Size(), ReadAllsSent());
    EXPECT_GE(History().At(1).atMs, kT0 + 1000);
    EXPECT_LT(History().At(1).atMs, kT0 + 2000);
}

TEST_F(ContinuousReadingTest, AReadFallingDueBehindAWaitingCommandDoesNotReplaceIt) {
    core.RunCommand("Command8");   // 读取CH1, under way
    core.RunCommand("Command9");   // 读取CH2, waits
    core.StartReadingClick(1000);  // the first read falls due now
    loop.Advance(2500);
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0][3], REG_TEMP_CH1);
    EXPECT_EQ(requests[0][5], 1);
    EXPECT_EQ(requests[1][3], REG_TEMP_CH1 + 1);  // the operator's CH2, then the read
    EXPECT_TRUE(IsReadAll(requests[2]));
    EXPECT_EQ(host.fields.Text(Field::CH2), "24.8");
    EXPECT_GE(History().Size(), 1u);
}

TEST_F(ContinuousReadingTest, StopPortCloseAndSearchEachStopTheReading) {
    struct Row {
        const char* name;
        void (*act)(ConsoleCore&);
    };
    for (const Row& r : {
             Row{"停止", [](ConsoleCore& c) { c.StopReadingClick(); }},
             Row{"port closed", [](ConsoleCore& c) { c.ClosePortClick(); }},
             Row{"search", [](ConsoleCore& c) { c.SearchClick(); }},
         }) {
        SCOPED_TRACE(r.name);
        if (!line.IsOpen(3)) core.OpenPortClick();
        ASSERT_TRUE(line.IsOpen(3));
        core.StartReadingClick(1000);
        loop.Advance(2500);
        const int changesBefore = changes;
        r.act(core);
        EXPECT_FALSE(core.Continuous().Running());
        EXPECT_EQ(changes, changesBefore + 1);
        if (std::string(r.name) == "search") {  // 开始 waits for the search to end
            ASSERT_TRUE(core.Search()->Searching());
            EXPECT_FALSE(host.Enabled("cmdStartStop"));
            core.StartReadingClick(1000);
            EXPECT_FALSE(core.Continuous().Running());
        }
        const std::size_t sent = ReadAllsSent();
        loop.Advance(60'000);  // a search has ended by then
        EXPECT_EQ(ReadAllsSent(), sent);
        EXPECT_FALSE(core.Continuous().Running());
        EXPECT_TRUE(host.Enabled("cmdStartStop"));
    }
}

// The adapter is unplugged (or the module's line hung up) while reading: the
// first write that fails says so and ends the reading, instead of a failed
// send every interval for as long as the console runs.
TEST_F(ContinuousReadingTest, AWriteThatFailsStopsTheReading) {
    core.StartReadingClick(1000);
    loop.Advance(2500);
    ASSERT_TRUE(core.Continuous().Running());
    const std::size_t readings = History().Size();
    line.Remove(3);
    loop.Advance(10'000);
    EXPECT_FALSE(core.Continuous().Running());
    EXPECT_EQ(changes, 2);  // started, stopped
    const auto failed =
        std::count_if(host.lines.begin(), host.lines.end(),
                      [](const std::string& l) { return l.rfind("发送失败: ", 0) == 0; });
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(History().Size(), readings + 1);  // the failed one, as a missing reading
    EXPECT_TRUE(History().At(History().Size() - 1).Unanswered());
}

TEST_F(ContinuousReadingTest, WithThePortClosedItSaysSoAndDoesNotStart) {
    core.ClosePortClick();
    core.StartReadingClick(1000);
    EXPECT_FALSE(core.Continuous().Running());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "串口未打开!");
    loop.Advance(5000);
    EXPECT_EQ(ReadAllsSent(), 0u);
    EXPECT_EQ(changes, 0);
}

TEST_F(ContinuousReadingTest, AnOpenSensorIsAGapAndNoAnswerAMissingReadingNotAZero) {
    core.StartReadingClick(2000);  // reads at 0, 2, 4, 6 and 8 s
    loop.Advance(1999);
    module->SetChannelOpen(1, true);
    loop.Advance(2000);
    module->SetChannelOpen(1, false);
    loop.Advance(2000);
    module->faults.silent = true;
    loop.Advance(2000);
    module->faults.silent = false;
    loop.Advance(2000);
    ASSERT_EQ(History().Size(), 5u);
    EXPECT_EQ(History().At(1).tenths[1], Reading::kOpen);
    EXPECT_EQ(History().At(1).tenths[0], 253);  // the other channels read on
    EXPECT_TRUE(History().At(3).Unanswered());
    for (std::size_t i = 0; i < History().Size(); ++i)
        for (int ch = 0; ch < kChannelCount; ++ch)
            EXPECT_NE(History().At(i).tenths[static_cast<std::size_t>(ch)], 0) << i << " " << ch;
    EXPECT_EQ(host.fields.Text(Field::CH2), "24.8");
    const auto stats = History().Stats(0, kT0 * 2);
    EXPECT_EQ(stats[1].open, 1);
    EXPECT_EQ(stats[1].missing, 1);
    EXPECT_EQ(stats[1].values, 3);
    EXPECT_DOUBLE_EQ(*stats[1].min, 24.8);
    EXPECT_EQ(stats[0].open, 0);
    EXPECT_EQ(stats[0].missing, 1);
    // On the chart, CH2 breaks at the open sensor and at the missing
    // reading, CH1 at the missing reading only.
    EXPECT_EQ(History().Line(1, 0, kT0 * 2, 100).size(), 3u);
    EXPECT_EQ(History().Line(0, 0, kT0 * 2, 100).size(), 2u);
}

// At 300 bit/s, from a module that answers 400 ms late, a read takes longer
// than the 1 s interval: reads follow each other, one at a time, and none
// piles up.
class SlowLineTest : public ContinuousReadingTest {
  protected:
    void SetUp() override {
        Open(0);
        module->faults.extraDelay = 400'000;
    }
};

TEST_F(SlowLineTest, AReadLongerThanTheIntervalIsNeverDoubled) {
    core.StartReadingClick(1000);
    loop.Advance(10'000);
    const std::size_t sent = ReadAllsSent();
    EXPECT_GE(sent, 6u);
    EXPECT_LE(sent, 9u);
    EXPECT_GE(History().Size() + 1, sent);  // the last may still be under way
    for (std::size_t i = 0; i < History().Size(); ++i) EXPECT_FALSE(History().At(i).Unanswered());
    for (std::size_t i = 1; i < served.size(); ++i)
        EXPECT_GE(served[i].at - served[i - 1].at, 1'000'000) << i;  // never two at once
}

}  // namespace
}  // namespace tk52
