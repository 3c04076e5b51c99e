// The device search in the console core, in virtual time, on a scripted line:
// the schedule of its attempts, the monitor lines, the selections it makes,
// and the console's unload from inside its events and between a step's parts.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/SettingsStore.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/protocol/Registers.h"
#include "tk52/search/SearchController.h"
#include "tk52/search/cAutoComm.h"
#include "tk52/test/HostRecord.h"
#include "tk52/test/ScriptedLine.h"
#include "tk52/test/SearchRig.h"

namespace tk52::test {
namespace {

const ByteArray kProbe = {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
// The rates whose attempts open the port (56000 is not in the baud table).
const std::vector<int> kTriedRates = {300,  600,   1200,  2400,  4800,
                                      9600, 19200, 38400, 57600, 115200};

// A module's answer to the probe: station 0, function 03, five registers.
ByteArray Answer() {
    return BuildFrame("00 03 0A 00 34 01 03 3A 7C 00 01 00 05").value();
}

// Answers the probe at `rate` only, with `reply` `delayMs` after the write.
ScriptedLine::Answerer AnswerAt(std::int32_t rate, ByteArray reply, std::uint64_t delayMs) {
    return [=](const ByteArray& written, std::int32_t r) {
        std::vector<ScriptedLine::Chunk> out;
        if (r == rate && written == kProbe) out.push_back({delayMs, reply});
        return out;
    };
}

class SearchTest : public ::testing::Test {
  protected:
    // The console loaded on the line as it stands. The load's listing of the
    // ports is forgotten: `line.opens` and `line.writes` hold the search's.
    // Counts every transaction that ends from here on.
    void MakeWindow(const std::vector<std::string>& ports = {"COM1", "COM2"}) {
        win = std::make_unique<ConsoleRig>(loop, line, ports);
        line.opens.clear();
        line.writes.clear();
        transactionsEnded = 0;
        ended = win->Core().TransactionEnded.connect(
            [this](TransactionResult&) { ++transactionsEnded; });
    }
    // Clicks Command1 and runs the loop until the search has ended.
    bool SearchToEnd(std::uint64_t limitMs = 60'000) {
        win->Core().SearchClick();
        return loop.RunUntil([&] { return win->search->oAC() == nullptr; }, limitMs);
    }
    HostRecord& host() { return win->Host(); }
    cComm& port() { return *win->Core().Port(); }
    int PortIndex() { return host().PanelIndex(PanelList::ComboPort); }
    int CombtIndex() { return host().PanelIndex(PanelList::Combt); }
    void SetPortIndex(int i) { host().SetPanelIndex(PanelList::ComboPort, i); }

    VirtualEventLoop loop;
    ScriptedLine line{loop};
    std::unique_ptr<ConsoleRig> win;
    Connection ended;
    int transactionsEnded = 0;
};

TEST(SearchBasics, ProbeBaudListAndReplyWaits) {
    EXPECT_EQ(SearchController::ProbeFrame(), kProbe);

    auto ac = cAutoComm::Create(nullptr);
    EXPECT_EQ(ac->BaudList(), (std::vector<std::int32_t>{300, 600, 1200, 2400, 4800, 9600, 19200,
                                                         38400, 56000, 57600, 115200}));
    EXPECT_EQ(ac->DetectState(), cAutoComm::DETECT_IDLE);
    EXPECT_EQ(ac->ComPort(), 0);

    struct Row {
        std::int32_t rate;
        int ms;
    };
    for (const Row& r :
         {Row{300, 1200}, Row{600, 600}, Row{1200, 300}, Row{2400, 150}, Row{4800, 100},
          Row{9600, 100}, Row{115200, 100}, Row{450, 800}, Row{700, 514}, Row{1900, 189}}) {
        EXPECT_EQ(cAutoComm::ReplyWaitMs(8, r.rate), r.ms) << r.rate;
    }
    EXPECT_EQ(cAutoComm::ReplyWaitMs(16, 300), 2400);

    // The longest a started answer is waited for past the reply wait: 100 ms
    // of silence, 15 characters at the rate, 150 ms of margin.
    for (const Row& r : {Row{300, 750}, Row{1200, 375}, Row{2400, 313}, Row{9600, 266},
                         Row{38400, 254}, Row{115200, 252}}) {
        EXPECT_EQ(cAutoComm::FrameWaitMs(r.rate), r.ms) << r.rate;
    }
}

TEST(SearchBasics, ReadListNumber) {
    EXPECT_EQ(ReadListNumber("9600"), 9600.0);
    EXPECT_EQ(ReadListNumber("  600"), 600.0);
    EXPECT_EQ(ReadListNumber("9600 bps"), 9600.0);
    EXPECT_EQ(ReadListNumber(""), std::nullopt);
    EXPECT_EQ(ReadListNumber("fast"), std::nullopt);
}

TEST_F(SearchTest, NoPortAtAll) {
    MakeWindow();
    SetPortIndex(1);
    win->SetCombtIndex(5);
    // What a read left on screen, and the pending code of the load.
    for (Field f : {Field::CH1, Field::just1, Field::fhGPRSaddr}) host().fields.SetText(f, "7");
    host().fields.SetListIndex(Field::bt, 3);
    ASSERT_EQ(win->Core().Tx()->PendingCmd(), CMD_WRITE);
    win->Core().SearchClick();
    // The click's own steps.
    EXPECT_FALSE(win->Command1Enabled());
    EXPECT_EQ(win->Core().Tx()->PendingCmd(), CMD_NONE);
    EXPECT_EQ(host().fields.Text(Field::CH1), " ");
    EXPECT_EQ(host().fields.Text(Field::just1), " ");
    EXPECT_EQ(host().fields.Text(Field::fhGPRSaddr), " ");
    EXPECT_EQ(host().fields.ListIndex(Field::bt), 0);
    EXPECT_TRUE(win->lines.empty());  // the probe is not logged

    ASSERT_TRUE(loop.RunUntil([&] { return win->search->oAC() == nullptr; }, 10'000));

    std::vector<Line> want;
    for (int p = 1; p <= 16; ++p) {
        const std::uint64_t at = 300 + 10 * static_cast<std::uint64_t>(p - 1);
        want.push_back({at, StartLine(p, 300)});
        want.push_back({at, EndLine(p, 300, false)});
    }
    want.push_back({460, "检测完成!"});
    EXPECT_EQ(win->lines, want);
    EXPECT_EQ(win->lines.front().text, "开始检测: COM-1, 波特率 = 300");
    EXPECT_EQ(win->lines[1].text, "完成检测: COM-1, 波特率 = 300, 通讯超时");

    EXPECT_TRUE(win->Command1Enabled());
    EXPECT_EQ(win->Timer1->interval(), 10);
    EXPECT_FALSE(win->Timer1->enabled());
    EXPECT_EQ(PortIndex(), 1);  // selections unchanged
    EXPECT_EQ(CombtIndex(), 5);
    EXPECT_TRUE(line.writes.empty());
    EXPECT_EQ(win->Core().Tx()->PendingCmd(), CMD_NONE);

    // Nothing of the search is left to run.
    loop.Advance(5'000);
    EXPECT_EQ(win->lines.size(), want.size());
}

// The schedule of silent ports: on each, every rate of the list in order,
// each attempt waiting exactly its reply wait, 56000 ending at once.
TEST_F(SearchTest, ScheduleOfSilentPorts) {
    struct Case {
        const char* name;
        int silentPorts;          // ports 1 to n open with nothing on them
        std::uint64_t allDoneAt;  // "检测完成!", from the click
    };
    for (const Case& c : {Case{"one silent port", 1, 3410}, Case{"sixteen", 16, 47660}}) {
        SCOPED_TRACE(c.name);
        win.reset();
        line.Reset();
        for (int p = 1; p <= c.silentPorts; ++p) line.Silent(p);
        MakeWindow();
        const std::uint64_t click = loop.Now();
        ASSERT_TRUE(SearchToEnd());

        std::vector<Line> want;
        std::uint64_t t = click + 300;
        for (int p = 1; p <= 16; ++p) {
            if (p <= c.silentPorts)
                AppendSilentAttempts(want, p, t);
            else
                AppendAbsentPort(want, p, t);
        }
        want.push_back({t, "检测完成!"});
        EXPECT_EQ(win->lines, want);
        EXPECT_EQ(t - click, c.allDoneAt);

        // The probe went out once per attempt that opened, at its rate.
        ASSERT_EQ(line.writes.size(), 10u * static_cast<std::size_t>(c.silentPorts));
        for (std::size_t i = 0; i < 10; ++i) {
            EXPECT_EQ(line.writes[i].bytes, kProbe);
            EXPECT_EQ(line.writes[i].rate, kTriedRates[i]);
        }
        for (int p = 1; p <= c.silentPorts; ++p) EXPECT_FALSE(line.IsOpen(p));
        EXPECT_FALSE(port().PortOpen());
        EXPECT_EQ(win->Timer1->interval(), 10);
    }
}

TEST_F(SearchTest, FirstAttemptComesThreeHundredMillisecondsAfterTheClick) {
    MakeWindow();
    loop.Advance(1234);  // the click at any moment
    win->Core().SearchClick();
    EXPECT_EQ(win->Timer1->interval(), 300);
    loop.Advance(299);
    EXPECT_TRUE(win->lines.empty());
    loop.Advance(1);
    ASSERT_EQ(win->lines.size(), 2u);
    EXPECT_EQ(win->lines[0].at, 1534u);
    loop.Advance(9);
    EXPECT_EQ(win->lines.size(), 2u);
    loop.Advance(1);
    ASSERT_EQ(win->lines.size(), 4u);
    EXPECT_EQ(win->lines[2], (Line{1544, StartLine(2, 300)}));
}

TEST_F(SearchTest, ModuleOnCom3At600) {
    line.Silent(1);
    line.Answer(3, AnswerAt(600, Answer(), 100));
    MakeWindow({"COM1", "COM3", "COM7"});
    SetPortIndex(2);
    win->SetCombtIndex(7);
    ASSERT_TRUE(SearchToEnd());

    // Port 1's eleven attempts, port 2's one, then port 3 at 300 and 600.
    // The answer comes 100 ms into the 600 ms wait; whole and valid, it ends
    // the attempt at the next instant, with no silence awaited.
    std::vector<Line> want;
    std::uint64_t t = 300;
    AppendSilentAttempts(want, 1, t);
    AppendAbsentPort(want, 2, t);
    AppendSilentAttempts(want, 3, t, 600);
    want.push_back({t, StartLine(3, 600)});
    want.push_back({t + 101, "收到: \r\n    " + GetHEXString(Answer())});
    want.push_back({t + 101, EndLine(3, 600, true)});
    want.push_back({t + 101, "检测完成!"});
    EXPECT_EQ(win->lines, want);

    EXPECT_EQ(win->ComboPortSelected(), "COM3");
    EXPECT_EQ(win->CombtSelected(), "600");
    EXPECT_EQ(win->Timer1->interval(), 300);
    EXPECT_FALSE(win->Timer1->enabled());
    EXPECT_TRUE(win->Command1Enabled());
    EXPECT_FALSE(line.IsOpen(3));
    EXPECT_EQ(transactionsEnded, 0);  // the transactions decoded nothing meanwhile
}

// A completed frame whose CRC does not check is line noise, not an answer:
// the attempt goes on to its end, and noise never selects a port and rate.
TEST_F(SearchTest, NoiseSelectsNothing) {
    ByteArray badCrc = Answer();
    badCrc.back() ^= 0xFF;
    for (const ByteArray& noise : {ByteArray{0x55}, ByteArray{0x00, 0x03}, badCrc}) {
        SCOPED_TRACE(GetHEXString(noise));
        win.reset();
        line.Reset();
        // Noise right after every probe, at every rate.
        line.Answer(1, [&](const ByteArray&, std::int32_t) {
            return std::vector<ScriptedLine::Chunk>{{5, noise}};
        });
        MakeWindow();
        SetPortIndex(1);
        win->SetCombtIndex(4);
        ASSERT_TRUE(SearchToEnd());
        ASSERT_EQ(win->lines.size(), 2u * (11 + 15) + 1);
        for (const auto& l : win->lines) {
            EXPECT_EQ(l.text.find("通讯正常"), std::string::npos) << l.text;
            EXPECT_EQ(l.text.find("收到"), std::string::npos) << l.text;
        }
        EXPECT_EQ(PortIndex(), 1);
        EXPECT_EQ(CombtIndex(), 4);
        EXPECT_EQ(win->Timer1->interval(), 10);
    }
}

// Noise before the answer, within the same attempt, is dropped when it
// completes; the answer that follows is still this attempt's.
TEST_F(SearchTest, NoiseThenTheAnswerInOneAttempt) {
    line.Answer(1, [](const ByteArray& written, std::int32_t rate) {
        std::vector<ScriptedLine::Chunk> out;
        if (rate == 300 && written == kProbe) {
            out.push_back({10, {0xFF, 0x00}});
            out.push_back({400, Answer()});
        }
        return out;
    });
    MakeWindow();
    ASSERT_TRUE(SearchToEnd());
    // Noise read at 10, dropped by the silence at 111; the answer read at
    // 400 is taken at 401, inside the 1200 ms wait.
    EXPECT_EQ(win->lines, (std::vector<Line>{{300, StartLine(1, 300)},
                                             {701, "收到: \r\n    " + GetHEXString(Answer())},
                                             {701, EndLine(1, 300, true)},
                                             {701, "检测完成!"}}));
}

TEST_F(SearchTest, ModuleOnPortMissingFromTheList) {
    line.Answer(5, AnswerAt(300, Answer(), 50));
    MakeWindow({"COM1", "COM2"});
    SetPortIndex(1);
    win->SetCombtIndex(4);
    ASSERT_TRUE(SearchToEnd());
    EXPECT_EQ(win->lines[win->lines.size() - 2].text, EndLine(5, 300, true));
    EXPECT_EQ(PortIndex(), 1);  // no "COM5" entry: unchanged
    EXPECT_EQ(win->CombtSelected(), "300");
}

// A host whose rate list lacks the rate found: the core selects the port and
// leaves the rate as it was.
TEST_F(SearchTest, RateMissingFromTheListLeavesCombt) {
    class ShortRateList : public HostRecord {
      public:
        int PanelCount(PanelList l) const override {
            return l == PanelList::Combt ? static_cast<int>(rates.size())
                                         : HostRecord::PanelCount(l);
        }
        std::string PanelText(PanelList l, int i) const override {
            if (l != PanelList::Combt) return HostRecord::PanelText(l, i);
            return i >= 0 && i < PanelCount(l) ? rates[static_cast<std::size_t>(i)] : "";
        }
        std::vector<std::string> rates = {"300", "1200", "9600"};
    };
    line.Answer(2, AnswerAt(600, Answer(), 20));
    ShortRateList shortHost;
    MemorySettingsStore settings;
    ConsoleCore core(loop, line, settings, shortHost);
    core.Load();
    ASSERT_EQ(shortHost.Selected(PanelList::ComboPort), "COM2");  // the one port that opens
    shortHost.SetPanelIndex(PanelList::Combt, 1);
    core.SearchClick();
    ASSERT_TRUE(loop.RunUntil([&] { return core.Search()->oAC() == nullptr; }, 60'000));
    ASSERT_GE(shortHost.lines.size(), 2u);
    EXPECT_EQ(shortHost.lines[shortHost.lines.size() - 2], EndLine(2, 600, true));
    EXPECT_EQ(shortHost.Selected(PanelList::ComboPort), "COM2");
    EXPECT_EQ(shortHost.PanelIndex(PanelList::Combt), 1);
}

// A module on COM2 that answers the probe at once, at one rate of the list,
// behind a silent COM1: found at its own port and rate, whatever the reply
// wait. The answer is read as it comes (the scripted line hands it on 1 ms
// after the write) and taken at the next instant: 2 ms into the attempt,
// well inside every rate's reply wait.
class EveryRateTest : public SearchTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryRateTest, FoundAtItsOwnPortAndRate) {
    const int rate = GetParam();
    line.Silent(1);
    line.Answer(2, AnswerAt(rate, Answer(), 0));
    MakeWindow({"COM1", "COM2"});
    win->SetCombtIndex(3);
    ASSERT_TRUE(SearchToEnd());

    std::vector<Line> want;
    std::uint64_t t = 300;
    AppendSilentAttempts(want, 1, t);
    AppendSilentAttempts(want, 2, t, rate);
    want.push_back({t, StartLine(2, rate)});
    want.push_back({t + 2, "收到: \r\n    " + GetHEXString(Answer())});
    want.push_back({t + 2, EndLine(2, rate, true)});
    want.push_back({t + 2, "检测完成!"});
    EXPECT_EQ(win->lines, want);
    EXPECT_EQ(win->ComboPortSelected(), "COM2");
    EXPECT_EQ(win->CombtSelected(), std::to_string(rate));
    EXPECT_EQ(win->Timer1->interval(), 300);
    EXPECT_FALSE(line.IsOpen(2));
    EXPECT_EQ(port().DataLen(), 0);  // the search took the answer
}

INSTANTIATE_TEST_SUITE_P(Search, EveryRateTest,
                         ::testing::Values(300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600,
                                           115200),
                         [](const auto& info) { return std::to_string(info.param); });

// A module at 56000 cannot be reached: the port object does not know the
// rate. Its attempt ends at once and the search goes on to the next rate.
TEST_F(SearchTest, ModuleAt56000IsNotFound) {
    line.Answer(1, AnswerAt(56000, Answer(), 0));
    MakeWindow();
    ASSERT_TRUE(SearchToEnd());
    std::vector<Line> want;
    std::uint64_t t = 300;
    AppendSilentAttempts(want, 1, t);
    for (int p = 2; p <= 16; ++p) AppendAbsentPort(want, p, t);
    want.push_back({t, "检测完成!"});
    EXPECT_EQ(win->lines, want);
}

// A line that never falls silent: each attempt that read bytes before its
// reply wait ran out waits for the frame, but only so long, and then ends as
// unanswered. What the last attempt left in the port object never answers
// the next search.
TEST_F(SearchTest, AFrameThatNeverEndsIsWaitedForBoundedly) {
    const auto babble = [](const ByteArray&, std::int32_t) {
        std::vector<ScriptedLine::Chunk> out;
        for (std::uint64_t ms = 0; ms < 3000; ms += 40) out.push_back({ms, {0x55, 0xAA}});
        return out;
    };
    line.Answer(1, babble);
    MakeWindow({"COM1"});
    ASSERT_TRUE(SearchToEnd());

    std::vector<Line> want;
    std::uint64_t t = 300;
    for (const RateWait& rw : kRateWaits) {
        want.push_back({t, StartLine(1, rw.rate)});
        if (rw.waitMs > 0)
            t += rw.waitMs + static_cast<std::uint64_t>(cAutoComm::FrameWaitMs(rw.rate));
        want.push_back({t, EndLine(1, rw.rate, false)});
        t += 10;
    }
    for (int p = 2; p <= 16; ++p) AppendAbsentPort(want, p, t);
    want.push_back({t, "检测完成!"});
    EXPECT_EQ(win->lines, want);
    EXPECT_GT(port().DataLen(), 0);  // the 115200 attempt's bytes are still held

    // The next search, with the line quiet now, finds nothing.
    line.Silent(1);
    const std::size_t first = win->lines.size();
    ASSERT_TRUE(SearchToEnd());
    for (std::size_t i = first; i < win->lines.size(); ++i)
        EXPECT_EQ(win->lines[i].text.find("通讯正常"), std::string::npos) << win->lines[i].text;
    EXPECT_EQ(win->lines.size() - first, 2u * (11 + 15) + 1);
}

// A search that missed leaves bytes in the port object (its last attempt
// ended on a frame that never completed); the operator then opens the port
// at the module's rate and reads CH1: the first click shows the value.
TEST_F(SearchTest, AMissedSearchLeavesNothingForTheNextRead) {
    const ByteArray ch1Reply = BuildFrame("01 03 02 00 FD").value();
    line.Answer(1, [&](const ByteArray& written, std::int32_t rate) {
        std::vector<ScriptedLine::Chunk> out;
        if (rate == 115200) {  // the search's last attempt: a line that never falls silent
            for (std::uint64_t ms = 0; ms < 1000; ms += 40) out.push_back({ms, {0x55, 0xAA}});
        } else if (rate == 9600 && written.size() == 8 && written[0] == 0x01 &&
                   written[3] == 0x28) {
            out.push_back({20, ch1Reply});
        }
        return out;
    });
    MakeWindow({"COM1"});
    ASSERT_TRUE(SearchToEnd());
    for (const auto& l : win->lines) ASSERT_EQ(l.text.find("通讯正常"), std::string::npos);
    ASSERT_GT(port().DataLen(), 0);

    // The operator opens COM1 at 9600 and reads CH1 of station 1.
    ASSERT_EQ(win->ComboPortSelected(), "COM1");
    win->SetCombtIndex(5);
    ASSERT_EQ(win->CombtSelected(), "9600");
    win->Core().OpenPortClick();
    ASSERT_TRUE(port().PortOpen());
    host().fields.SetText(Field::Slaveaddr, "1");
    win->Core().RunCommand("Command8");
    EXPECT_TRUE(loop.RunUntil([&] { return host().fields.Text(Field::CH1) != " "; }, 2000));
    EXPECT_EQ(host().fields.Text(Field::CH1), "25.3");
    EXPECT_EQ(host().lines.back(), "接收: \r\n" + GetHEXString(ch1Reply));
}

TEST_F(SearchTest, EachClickStartsAFreshSearch) {
    line.Silent(1);
    MakeWindow();
    win->Core().SearchClick();
    loop.Advance(2000);  // inside port 1's 600 attempt
    const std::weak_ptr<cAutoComm> first = win->search->oAC();
    win->Core().SearchClick();
    const auto second = win->search->oAC();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(second->ComPort(), 0);
    EXPECT_EQ(second->BaudIndex(), -1);
    EXPECT_EQ(second->DetectState(), cAutoComm::DETECT_NEXT);
    EXPECT_FALSE(port().PortOpen());  // InitComm closes the port

    const std::size_t before = win->lines.size();
    loop.Advance(299);
    EXPECT_EQ(win->lines.size(), before);  // the old attempt's end never comes
    loop.Advance(1);
    EXPECT_EQ(win->lines.back(), (Line{2300, StartLine(1, 300)}));
}

// The search lets go of its attempt inside AllOK; later ticks of Timer1 and
// bytes that come reach only the core's client, which with no request
// pending drops them without a word.
TEST_F(SearchTest, ReleasedInsideAllOkGetsNoFurtherEvents) {
    line.Answer(1, AnswerAt(300, Answer(), 50));
    MakeWindow();
    win->Core().SearchClick();
    const std::weak_ptr<cAutoComm> ac = win->search->oAC();
    ASSERT_TRUE(loop.RunUntil([&] { return win->search->oAC() == nullptr; }, 10'000));
    EXPECT_TRUE(ac.expired());
    const std::size_t lines = win->lines.size();

    ASSERT_EQ(win->ComboPortSelected(), "COM1");
    ASSERT_EQ(win->CombtSelected(), "300");
    win->Core().OpenPortClick();
    ASSERT_TRUE(port().PortOpen());
    line.Inject(1, 0, {0x01, 0x02});
    win->Timer1->start();
    loop.Advance(2000);
    EXPECT_EQ(win->lines.size(), lines);
    EXPECT_TRUE(port().PortOpen());  // the search did not close it
    EXPECT_EQ(transactionsEnded, 0);
}

// The window may close at any point of a search: between a step's parts or
// while one of the search's events is being handled. It unloads the core
// there, and destroys it once that event has returned.
struct CloseCase {
    const char* name;
    bool portOpens;    // port 1 opens (silent) or is absent
    const char* line;  // close while this monitor line is logged; else between parts
    int part;          // 1: after the close, 2: after the probe of the first attempt
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class CloseDuringSearchTest : public SearchTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringSearchTest, TouchesNothingOfTheClosedWindow) {
    const CloseCase& c = GetParam();
    if (c.portOpens) line.Answer(1, AnswerAt(600, Answer(), 50));
    MakeWindow();
    std::size_t linesAtClose = 0;
    auto close = [&] {
        win->Core().Unload();
        linesAtClose = win->lines.size();
    };
    std::optional<Connection> onSend;
    if (c.line != nullptr) {
        const std::string text = c.line;
        win->onLine = [&, text](const std::string& l) {
            if (l.rfind(text, 0) == 0) close();
        };
    } else if (c.part == 2) {
        onSend = port().OnSend.connect([&](ByteArray&) { loop.Schedule(0, close); });
    }
    win->Core().SearchClick();
    if (c.line == nullptr && c.part == 1) loop.Schedule(300, close);

    ASSERT_TRUE(loop.RunUntil([&] { return !win->Core().Loaded(); }, 60'000));
    EXPECT_FALSE(line.IsOpen(1));
    EXPECT_EQ(win->Core().Port(), nullptr);
    EXPECT_EQ(win->Core().Search(), nullptr);
    const std::size_t opens = line.opens.size();
    loop.Advance(10'000);  // whatever the step had left to do has run
    EXPECT_EQ(line.opens.size(), opens);
    EXPECT_EQ(win->lines.size(), linesAtClose);
    win.reset();
    loop.Advance(60'000);
    EXPECT_EQ(line.opens.size(), opens);
    EXPECT_FALSE(line.IsOpen(1));
}

INSTANTIATE_TEST_SUITE_P(
    Search, CloseDuringSearchTest,
    ::testing::Values(CloseCase{"AfterTheClosePortAbsent", false, nullptr, 1},
                      CloseCase{"AfterTheClosePortOpens", true, nullptr, 1},
                      CloseCase{"AfterTheProbe", true, nullptr, 2},
                      CloseCase{"OnStartDetect", true, "开始检测", 0},
                      CloseCase{"OnEndDetectAfterFailedOpen", false, "完成检测", 0},
                      CloseCase{"OnEndDetectAfterTimeout", true, "完成检测: COM-1, 波特率 = 300",
                                0},
                      CloseCase{"OnRecvData", true, "收到", 0},
                      CloseCase{"OnEndDetectAnswered", true, "完成检测: COM-1, 波特率 = 600", 0},
                      CloseCase{"OnAllOk", true, "检测完成", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Unloading between a step's parts (the host stays) stops the step: it neither opens
// the port nor restarts the timer, and the search is gone.
TEST_F(SearchTest, UnloadBetweenTheStepsPartsStopsIt) {
    line.Silent(1);
    MakeWindow();
    win->Core().SearchClick();
    loop.Schedule(300, [&] { win->Core().Unload(); });
    loop.Advance(300);
    EXPECT_EQ(win->Core().Search(), nullptr);
    EXPECT_TRUE(line.opens.empty());
    EXPECT_FALSE(win->Timer1->enabled());
    EXPECT_EQ(win->Timer1->interval(), 300);
    loop.Advance(10'000);
    EXPECT_TRUE(line.opens.empty());
    ASSERT_EQ(win->lines.size(), 1u);
    EXPECT_EQ(win->lines[0].text, StartLine(1, 300));
}

}  // namespace
}  // namespace tk52::test
