// The device search in virtual time: the schedule of its attempts, the
// monitor lines, the selections it makes, and its release from inside its own
// events and yields.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedLine.h"
#include "SearchRig.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/search/SearchController.h"
#include "tk52/search/cAutoComm.h"

namespace tk52::test {
namespace {

const ByteArray kProbe = {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
const std::vector<int> kTriedRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
const std::vector<int> kWaits = {1200, 600, 300, 150, 100, 100, 100, 100};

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
    void MakeWindow(std::vector<std::string> ports = {"COM1", "COM2"}) {
        win = std::make_unique<FakeWindow>(loop, line, std::move(ports));
    }
    // Clicks Command1 and runs the loop until the search has ended.
    bool SearchToEnd(std::uint64_t limitMs = 60'000) {
        win->search->Command1_Click();
        return loop.RunUntil([&] { return win->search->oAC() == nullptr; }, limitMs);
    }
    // The lines logged since `from` (a virtual instant), without their times.
    std::vector<std::string> TextsFrom(std::size_t first) const {
        std::vector<std::string> out;
        for (std::size_t i = first; i < win->lines.size(); ++i) out.push_back(win->lines[i].text);
        return out;
    }

    VirtualEventLoop loop;
    ScriptedLine line{loop};
    std::unique_ptr<FakeWindow> win;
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
    win->comboIndex = 1;
    win->combtIndex = 5;
    win->search->Command1_Click();
    // The click's own steps.
    EXPECT_FALSE(win->command1Enabled);
    EXPECT_EQ(win->pendingCmd, CMD_NONE);
    EXPECT_EQ(win->texts[Field::CH1], " ");
    EXPECT_EQ(win->texts[Field::just1], " ");
    EXPECT_EQ(win->texts[Field::fhGPRSaddr], " ");
    EXPECT_EQ(win->lists[Field::bt], 0);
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

    EXPECT_TRUE(win->command1Enabled);
    EXPECT_EQ(win->Timer1->interval(), 10);
    EXPECT_FALSE(win->Timer1->enabled());
    EXPECT_EQ(win->comboIndex, 1);  // selections unchanged
    EXPECT_EQ(win->combtIndex, 5);
    EXPECT_TRUE(line.writes.empty());
    EXPECT_EQ(win->pendingCmd, CMD_NONE);

    // Nothing of the search is left to run.
    loop.Advance(5'000);
    EXPECT_EQ(win->lines.size(), want.size());
}

TEST_F(SearchTest, PortWithNothingAttachedGivesNineAttempts) {
    line.Silent(1);
    MakeWindow();
    ASSERT_TRUE(SearchToEnd());

    std::vector<Line> want;
    std::uint64_t t = 300;
    for (std::size_t i = 0; i < kTriedRates.size(); ++i) {
        want.push_back({t, StartLine(1, kTriedRates[i])});
        t += static_cast<std::uint64_t>(kWaits[i]);
        want.push_back({t, EndLine(1, kTriedRates[i], false)});
        t += 10;
    }
    want.push_back({t, StartLine(1, 56000)});  // its open fails: ends at once
    want.push_back({t, EndLine(1, 56000, false)});
    for (int p = 2; p <= 16; ++p) {
        t += 10;
        want.push_back({t, StartLine(p, 300)});
        want.push_back({t, EndLine(p, 300, false)});
    }
    t += 10;
    want.push_back({t, "检测完成!"});
    EXPECT_EQ(win->lines, want);

    // The probe went out once per attempt that opened, at its rate, and the
    // port is closed at the end.
    ASSERT_EQ(line.writes.size(), kTriedRates.size());
    for (std::size_t i = 0; i < kTriedRates.size(); ++i) {
        EXPECT_EQ(line.writes[i].bytes, kProbe);
        EXPECT_EQ(line.writes[i].rate, kTriedRates[i]);
        EXPECT_EQ(line.writes[i].at, want[2 * i].at);
    }
    EXPECT_FALSE(line.IsOpen(1));
    EXPECT_FALSE(win->oComm->PortOpen());
    EXPECT_EQ(win->Timer1->interval(), 10);
}

TEST_F(SearchTest, FirstAttemptComesThreeHundredMillisecondsAfterTheClick) {
    MakeWindow();
    loop.Advance(1234);  // the click at any moment
    win->search->Command1_Click();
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
    win->comboIndex = 2;
    win->combtIndex = 7;
    ASSERT_TRUE(SearchToEnd());

    // Port 1's nine attempts, port 2's one, then port 3 at 300 and 600.
    std::vector<std::string> want;
    for (int r : kTriedRates) {
        want.push_back(StartLine(1, r));
        want.push_back(EndLine(1, r, false));
    }
    want.push_back(StartLine(1, 56000));
    want.push_back(EndLine(1, 56000, false));
    want.push_back(StartLine(2, 300));
    want.push_back(EndLine(2, 300, false));
    want.push_back(StartLine(3, 300));
    want.push_back(EndLine(3, 300, false));
    want.push_back(StartLine(3, 600));
    want.push_back("收到: \r\n    " + GetHEXString(Answer()));
    want.push_back(EndLine(3, 600, true));
    want.push_back("检测完成!");
    EXPECT_EQ(win->Texts(), want);

    // The answer completes 100 ms of silence after the poll that read it and
    // is taken 300 ms later, inside the 600 ms wait.
    const std::uint64_t start600 = win->lines[win->lines.size() - 4].at;
    EXPECT_EQ(win->lines.back().at, start600 + 250 + 300);

    EXPECT_EQ(win->ComboPortSelected(), "COM3");
    EXPECT_EQ(win->CombtSelected(), "600");
    EXPECT_EQ(win->Timer1->interval(), 300);
    EXPECT_FALSE(win->Timer1->enabled());
    EXPECT_TRUE(win->command1Enabled);
    EXPECT_FALSE(line.IsOpen(3));
    EXPECT_EQ(win->processReplies, 0);  // the window decoded nothing meanwhile
}

// Any completed frame is an answer: its length and CRC are not looked at.
TEST_F(SearchTest, NoiseCountsAsAnAnswer) {
    ByteArray badCrc = Answer();
    badCrc.back() ^= 0xFF;
    for (const ByteArray& reply : {ByteArray{0x55}, badCrc}) {
        SCOPED_TRACE(GetHEXString(reply));
        win.reset();
        line.Reset();
        line.Answer(1, AnswerAt(300, reply, 50));
        MakeWindow();
        ASSERT_TRUE(SearchToEnd());
        EXPECT_EQ(win->Texts(), (std::vector<std::string>{StartLine(1, 300),
                                                          "收到: \r\n    " + GetHEXString(reply),
                                                          EndLine(1, 300, true), "检测完成!"}));
        EXPECT_EQ(win->ComboPortSelected(), "COM1");
        EXPECT_EQ(win->CombtSelected(), "300");
    }
}

TEST_F(SearchTest, ModuleOnPortMissingFromTheList) {
    line.Answer(5, AnswerAt(300, Answer(), 50));
    MakeWindow({"COM1", "COM2"});
    win->comboIndex = 1;
    win->combtIndex = 4;
    ASSERT_TRUE(SearchToEnd());
    EXPECT_EQ(win->lines[win->lines.size() - 2].text, EndLine(5, 300, true));
    EXPECT_EQ(win->comboIndex, 1);  // no "COM5" entry: unchanged
    EXPECT_EQ(win->CombtSelected(), "300");
}

TEST_F(SearchTest, RateMissingFromTheListLeavesCombt) {
    line.Answer(2, AnswerAt(600, Answer(), 20));
    MakeWindow({"COM1", "COM2"});
    win->combt = {"300", "1200", "9600"};
    win->combtIndex = 1;
    ASSERT_TRUE(SearchToEnd());
    EXPECT_EQ(win->lines[win->lines.size() - 2].text, EndLine(2, 600, true));
    EXPECT_EQ(win->ComboPortSelected(), "COM2");
    EXPECT_EQ(win->combtIndex, 1);
}

// At 2400 bit/s the wait is 150 ms, but the port object declares the frame
// complete only after more than 100 ms of silence following the poll that
// read it: the completion comes during the 4800 attempt, and the answer is
// reported with that attempt's rate.
TEST_F(SearchTest, LateAnswerIsReportedWithTheAttemptThenRunning) {
    line.Answer(1, AnswerAt(2400, Answer(), 20));
    MakeWindow();
    ASSERT_TRUE(SearchToEnd());
    const std::vector<std::string> texts = win->Texts();
    ASSERT_GE(texts.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 7, texts.end()),
              (std::vector<std::string>{EndLine(1, 1200, false), StartLine(1, 2400),
                                        EndLine(1, 2400, false), StartLine(1, 4800),
                                        "收到: \r\n    " + GetHEXString(Answer()),
                                        EndLine(1, 4800, true), "检测完成!"}));
    EXPECT_EQ(win->CombtSelected(), "4800");
    // 2430: the 2400 attempt; 2590: the 4800 one, whose poll restarts at the
    // open and finds the silence at 2640; the bytes are taken 300 ms later.
    EXPECT_EQ(win->lines.back().at, 2940u);
}

// The frame-complete handler acts in whatever state the search is; the
// answer is reported with the port and rate as they stand when it is taken.
// Port 1 opens with nothing on it: its attempts start at 300 (300 bit/s),
// 1510 (600), ... 2920 (38400), 3030 (56000, fails at once), then port 2 at
// 3040.
struct CompletionCase {
    const char* name;
    std::uint64_t at;              // virtual instant of the frame completion
    std::optional<Line> answered;  // the end line of the answer, or none: lost
    friend void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.name; }
};

class FrameCompletionTest : public SearchTest,
                            public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(FrameCompletionTest, ReportsThePortAndRateOfThatMoment) {
    const CompletionCase& c = GetParam();
    line.Silent(1);
    MakeWindow();
    win->search->Command1_Click();
    // Armed 1 ms before, so after the tick that is due at that instant: at
    // the instant of a step it runs inside the step's first yield.
    loop.Schedule(c.at - 1, [&] { loop.Schedule(1, [&] { win->oComm->OnComm.raise(); }); });
    ASSERT_TRUE(loop.RunUntil([&] { return win->search->oAC() == nullptr; }, 60'000));

    if (!c.answered) {
        // Lost: the search went its whole way, as though nothing had come.
        EXPECT_EQ(win->lines.back(), (Line{3190, "检测完成!"}));
        for (const auto& l : win->lines) EXPECT_EQ(l.text.find("通讯正常"), std::string::npos);
        return;
    }
    ASSERT_GE(win->lines.size(), 3u);
    const auto n = win->lines.size();
    EXPECT_EQ(win->lines[n - 3].text, "收到: \r\n    00");  // nothing was received
    EXPECT_EQ(win->lines[n - 2], *c.answered);
    EXPECT_EQ(win->lines[n - 1], (Line{c.answered->at, "检测完成!"}));
}

INSTANTIATE_TEST_SUITE_P(
    Search, FrameCompletionTest,
    ::testing::Values(CompletionCase{"InTheWait", 1600, Line{1900, EndLine(1, 600, true)}},
                      CompletionCase{"JustAfterATimeout", 1505, Line{1805, EndLine(1, 300, true)}},
                      CompletionCase{"JustAfterAFailedOpen", 3035,
                                     Line{3335, EndLine(1, 115200, true)}},
                      CompletionCase{"InsideTheFirstYieldOfAnAttempt", 1510, std::nullopt},
                      CompletionCase{"InsideTheFirstYieldOfThe56000Attempt", 3030, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchTest, EachClickStartsAFreshSearch) {
    line.Silent(1);
    MakeWindow();
    win->search->Command1_Click();
    loop.Advance(2000);  // inside port 1's 600 attempt
    const std::weak_ptr<cAutoComm> first = win->search->oAC();
    win->search->Command1_Click();
    const auto second = win->search->oAC();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(second->ComPort(), 0);
    EXPECT_EQ(second->BaudIndex(), -1);
    EXPECT_EQ(second->DetectState(), cAutoComm::DETECT_NEXT);
    EXPECT_FALSE(win->oComm->PortOpen());  // InitComm closes the port

    const std::size_t before = win->lines.size();
    loop.Advance(299);
    EXPECT_EQ(win->lines.size(), before);  // the old attempt's end never comes
    loop.Advance(1);
    EXPECT_EQ(win->lines.back(), (Line{2300, StartLine(1, 300)}));
}

// The window releases the search inside its AllOK; later ticks of Timer1 and
// completed frames reach only the window.
TEST_F(SearchTest, ReleasedInsideAllOkGetsNoFurtherEvents) {
    line.Answer(1, AnswerAt(300, Answer(), 50));
    MakeWindow();
    win->search->Command1_Click();
    const std::weak_ptr<cAutoComm> ac = win->search->oAC();
    ASSERT_TRUE(loop.RunUntil([&] { return win->search->oAC() == nullptr; }, 10'000));
    EXPECT_TRUE(ac.expired());
    const std::size_t lines = win->lines.size();

    ASSERT_EQ(win->oComm->OpenComm(1, 300, 0, 0), 0);
    line.Inject(1, 0, {0x01, 0x02});
    win->Timer1->start();
    loop.Advance(2000);
    EXPECT_EQ(win->lines.size(), lines);
    EXPECT_TRUE(win->oComm->PortOpen());  // the search did not close it
    EXPECT_EQ(win->oComm->DataLen(), 2);  // nor take the bytes
}

// The window may close at any point of a search: inside a step's yields or
// while one of the search's events is being handled.
struct CloseCase {
    const char* name;
    bool portOpens;    // port 1 opens (silent) or is absent
    const char* line;  // close while this monitor line is logged; else in a yield
    int yield;         // 1 or 2: close inside that yield of the first attempt
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class CloseDuringSearchTest : public SearchTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringSearchTest, TouchesNothingOfTheClosedWindow) {
    const CloseCase& c = GetParam();
    if (c.portOpens) line.Answer(1, AnswerAt(600, Answer(), 50));
    MakeWindow();
    auto close = [&] { win.reset(); };
    std::optional<Connection> onSend;
    if (c.line != nullptr) {
        const std::string text = c.line;
        win->onLine = [&, text](const std::string& l) {
            if (l.rfind(text, 0) == 0) close();
        };
    } else if (c.yield == 2) {
        onSend = win->oComm->OnSend.connect([&](ByteArray&) { loop.Schedule(0, close); });
    }
    win->search->Command1_Click();
    if (c.line == nullptr && c.yield == 1) loop.Schedule(300, close);

    ASSERT_TRUE(loop.RunUntil([&] { return win == nullptr; }, 60'000));
    const std::size_t opens = line.opens.size();
    loop.Advance(60'000);  // whatever the step had left to do has run
    EXPECT_EQ(line.opens.size(), opens);
    EXPECT_FALSE(line.IsOpen(1));
}

INSTANTIATE_TEST_SUITE_P(
    Search, CloseDuringSearchTest,
    ::testing::Values(CloseCase{"FirstYieldPortAbsent", false, nullptr, 1},
                      CloseCase{"FirstYieldPortOpens", true, nullptr, 1},
                      CloseCase{"SecondYield", true, nullptr, 2},
                      CloseCase{"OnStartDetect", true, "开始检测", 0},
                      CloseCase{"OnEndDetectAfterFailedOpen", false, "完成检测", 0},
                      CloseCase{"OnEndDetectAfterTimeout", true, "完成检测: COM-1, 波特率 = 300",
                                0},
                      CloseCase{"OnRecvData", true, "收到", 0},
                      CloseCase{"OnEndDetectAnswered", true, "完成检测: COM-1, 波特率 = 600", 0},
                      CloseCase{"OnAllOk", true, "检测完成", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Releasing only the search (the window stays) inside a yield stops the step:
// it neither opens the port nor restarts the timer.
TEST_F(SearchTest, ReleaseInsideAYieldStopsTheStep) {
    line.Silent(1);
    MakeWindow();
    win->search->Command1_Click();
    loop.Schedule(300, [&] { win->search.reset(); });
    loop.Advance(300);
    EXPECT_EQ(win->search, nullptr);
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
