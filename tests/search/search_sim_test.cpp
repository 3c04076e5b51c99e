// The device search against the simulated module on its in-process line, in
// virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SearchRig.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/sim/SimLine.h"

namespace tk52::test {
namespace {

// Index of a rate in the module's own baud list ("300", "600", ...).
constexpr int kDevice600 = 1;
constexpr int kDevice9600 = 5;

class SearchSimTest : public ::testing::Test {
  protected:
    bool SearchToEnd(FakeWindow& w) {
        w.search->Command1_Click();
        return loop.RunUntil([&] { return w.search->oAC() == nullptr; }, 600'000);
    }

    VirtualEventLoop loop;
    sim::SimLine line{loop};
};

TEST_F(SearchSimTest, FindsTheModuleOnCom3At600) {
    line.AttachNothing(1);
    sim::Module& module = line.Attach(3, {.address = 7, .baudIndex = kDevice600});
    FakeWindow win(loop, line, {"COM1", "COM3"});
    win.combtIndex = 5;
    ASSERT_TRUE(SearchToEnd(win));

    std::vector<std::string> want;
    for (int r : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400}) {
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
    const std::vector<std::string> texts = win.Texts();
    ASSERT_GT(texts.size(), want.size());
    EXPECT_EQ(
        std::vector<std::string>(texts.begin(), texts.begin() + static_cast<long>(want.size())),
        want);

    // The module answers the probe from its own address with the five
    // identification registers.
    const std::uint16_t id = *module.ReadRegister(0x0002, 0);
    const ByteArray answer = BuildFrame("07 03 0A 00 34 01 03 " +
                                        GetHEXString({static_cast<std::uint8_t>(id >> 8),
                                                      static_cast<std::uint8_t>(id & 0xFF)}) +
                                        " 00 07 00 01")
                                 .value();
    // The answer takes 445 ms on the line at 600 bit/s, so its frame
    // completes on the poll at the very instant the 600 ms wait expires: the
    // wait's own end line may come first, and the answer is then reported
    // with the attempt that just timed out, the same port and rate.
    std::vector<std::string> rest(texts.begin() + static_cast<long>(want.size()), texts.end());
    if (rest.size() == 4) {
        EXPECT_EQ(rest.front(), EndLine(3, 600, false));
        rest.erase(rest.begin());
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"收到: \r\n    " + GetHEXString(answer),
                                              EndLine(3, 600, true), "检测完成!"}));

    EXPECT_EQ(win.ComboPortSelected(), "COM3");
    EXPECT_EQ(win.CombtSelected(), "600");
    EXPECT_EQ(win.Timer1->interval(), 300);
    EXPECT_TRUE(win.command1Enabled);
    EXPECT_FALSE(line.IsOpen(3));
    // Every attempt on port 3 sent the probe at its rate; the module heard
    // only the one at its own.
    EXPECT_EQ(line.Written(3), (ByteArray{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18, 0x00,
                                          0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18}));
}

TEST_F(SearchSimTest, ModuleAt300OnAPortMissingFromTheList) {
    line.Attach(2, {.baudIndex = 0});
    FakeWindow win(loop, line, {"COM1"});
    ASSERT_TRUE(SearchToEnd(win));
    EXPECT_EQ(win.Texts().size(), 6u);  // port 1 absent, port 2 answers at once
    EXPECT_EQ(win.lines[4].text, EndLine(2, 300, true));
    EXPECT_EQ(win.ComboPortSelected(), "COM1");
    EXPECT_EQ(win.CombtSelected(), "300");
}

// At 9600 bit/s the wait is 100 ms, but the port object declares the answer
// complete only after more than 100 ms of silence after the poll that read
// it: the completion comes during the 19200 attempt, and by the search's
// rule the answer is reported with that attempt's rate.
TEST_F(SearchSimTest, ModuleAt9600IsReportedWithTheAttemptThenRunning) {
    line.Attach(2, {.baudIndex = kDevice9600});
    FakeWindow win(loop, line, {"COM1", "COM2"});
    ASSERT_TRUE(SearchToEnd(win));
    const auto texts = win.Texts();
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(texts.end() - 5, texts.end()),
        (std::vector<std::string>{EndLine(2, 9600, false), StartLine(2, 19200),
                                  texts[texts.size() - 3], EndLine(2, 19200, true), "检测完成!"}));
    EXPECT_EQ(texts[texts.size() - 3].rfind("收到: \r\n    01 03 0A", 0), 0u);
    EXPECT_EQ(win.ComboPortSelected(), "COM2");
    EXPECT_EQ(win.CombtSelected(), "19200");
}

// A spoiled answer still ends the search: only a completed frame counts.
TEST_F(SearchSimTest, AnswerWithAWrongCrcEndsTheSearch) {
    sim::Module& module = line.Attach(1, {.baudIndex = 0});
    module.faults.corruptCrc = true;
    FakeWindow win(loop, line, {"COM1"});
    ASSERT_TRUE(SearchToEnd(win));
    ASSERT_EQ(win.lines.size(), 4u);
    EXPECT_EQ(win.lines[2].text, EndLine(1, 300, true));
    EXPECT_EQ(win.CombtSelected(), "300");
}

// A module that keeps silent is not found, and the search leaves Timer1 at
// 10 ms for the window's replies.
TEST_F(SearchSimTest, SilentModuleIsNotFound) {
    sim::Module& module = line.Attach(4, {.baudIndex = kDevice600});
    module.faults.silent = true;
    FakeWindow win(loop, line, {"COM4"});
    win.combtIndex = 2;
    ASSERT_TRUE(SearchToEnd(win));
    for (const auto& l : win.lines) EXPECT_EQ(l.text.find("通讯正常"), std::string::npos);
    EXPECT_EQ(win.CombtSelected(), "1200");
    EXPECT_EQ(win.Timer1->interval(), 10);
}

}  // namespace
}  // namespace tk52::test
