// The device search in the console core against the simulated module on its
// in-process line, in virtual time.
#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Registers.h"
#include "tk52/search/cAutoComm.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/SearchRig.h"

namespace tk52::test {
namespace {

// Index of a rate in the module's own baud list ("300", "600", ...).
constexpr int kDevice600 = 1;
constexpr int kDevice9600 = 5;
constexpr int kDevice38400 = 7;

// The module's answer to the probe: its address, then the identification
// block (model 52, firmware 1.03, hardware ID, address, baud index).
ByteArray AnswerOf(sim::Module& module) {
    const std::uint16_t id = *module.ReadRegister(0x0002, 0);
    const auto hex = [](unsigned v) { return GetHEXString({static_cast<std::uint8_t>(v)}); };
    return BuildFrame(hex(module.Address()) + " 03 0A 00 34 01 03 " + hex(id >> 8u) + " " +
                      hex(id & 0xFFu) + " 00 " + hex(module.Address()) + " 00 " +
                      hex(static_cast<unsigned>(module.BaudIndex())))
        .value();
}

class SearchSimTest : public ::testing::Test {
  protected:
    bool SearchToEnd(ConsoleRig& w) {
        w.search->Command1_Click();
        return loop.RunUntil([&] { return w.search->oAC() == nullptr; }, 600'000);
    }

    VirtualEventLoop loop;
    sim::SimLine line{loop};
};

TEST_F(SearchSimTest, FindsTheModuleOnCom3At600) {
    line.AttachNothing(1);
    sim::Module& module = line.Attach(3, {.address = 7, .baudIndex = kDevice600});
    ConsoleRig win(loop, line, {"COM1", "COM3"});
    win.SetCombtIndex(5);
    ASSERT_TRUE(SearchToEnd(win));

    // The answer is on the line 3 ms after the probe's last character and
    // takes 250 ms: its last character is in about 387 ms after the write;
    // whole and valid, the answer is taken at the next instant, 212 ms
    // inside the 600 ms wait.
    std::vector<Line> want;
    std::uint64_t t = 300;
    AppendSilentAttempts(want, 1, t);
    AppendAbsentPort(want, 2, t);
    AppendSilentAttempts(want, 3, t, 600);
    want.push_back({t, StartLine(3, 600)});
    const std::string got = "收到: \r\n    " + GetHEXString(AnswerOf(module));
    for (const std::string& text : {got, EndLine(3, 600, true), std::string("检测完成!")})
        want.push_back({t + 388, text});
    EXPECT_EQ(win.lines, want);

    EXPECT_EQ(win.ComboPortSelected(), "COM3");
    EXPECT_EQ(win.CombtSelected(), "600");
    EXPECT_EQ(win.Timer1->interval(), 300);
    EXPECT_TRUE(win.Command1Enabled());
    EXPECT_FALSE(line.IsOpen(3));
    // Every attempt on port 3 sent the probe at its rate; the module heard
    // only the one at its own.
    EXPECT_EQ(line.Written(3), (ByteArray{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18, 0x00,
                                          0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18}));
}

// The module on COM2 at each rate of its list, answering at the line's own
// pace, behind a silent COM1: found at COM2 and its rate, the answer taken
// within the attempt it arrived in, however short that attempt's reply wait.
class SimEveryRateTest : public SearchSimTest, public ::testing::WithParamInterface<int> {};

TEST_P(SimEveryRateTest, FoundAtItsOwnPortAndRate) {
    const int baudIndex = GetParam();
    const int rate = std::stoi(std::string(kDeviceBaudList[static_cast<std::size_t>(baudIndex)]));
    line.AttachNothing(1);
    sim::Module& module = line.Attach(2, {.baudIndex = baudIndex});
    ConsoleRig win(loop, line, {"COM1", "COM2"});
    ASSERT_TRUE(SearchToEnd(win));

    std::vector<Line> want;
    std::uint64_t t = 300;
    AppendSilentAttempts(want, 1, t);
    AppendSilentAttempts(want, 2, t, rate);
    want.push_back({t, StartLine(2, rate)});
    ASSERT_EQ(win.lines.size(), want.size() + 3);
    EXPECT_EQ(
        std::vector<Line>(win.lines.begin(), win.lines.begin() + static_cast<long>(want.size())),
        want);
    const std::uint64_t hitAt = win.lines.back().at;
    EXPECT_EQ(win.lines[want.size()],
              (Line{hitAt, "收到: \r\n    " + GetHEXString(AnswerOf(module))}));
    EXPECT_EQ(win.lines[want.size() + 1], (Line{hitAt, EndLine(2, rate, true)}));
    EXPECT_EQ(win.lines[want.size() + 2], (Line{hitAt, "检测完成!"}));
    // Taken as soon as it is whole: the probe's and the answer's 23
    // characters on the line, the module's 3 ms turnaround and a tick or two.
    const auto wireMs = static_cast<std::uint64_t>(std::ceil(23 * 10 * 1000.0 / rate));
    EXPECT_GE(hitAt - t, wireMs);
    EXPECT_LE(hitAt - t, wireMs + 3 + 2);

    EXPECT_EQ(win.ComboPortSelected(), "COM2");
    EXPECT_EQ(win.CombtSelected(), std::to_string(rate));
    EXPECT_EQ(win.Timer1->interval(), 300);
}

// Every rate of the module's list that the search tries (not "43000", which
// the module does not take, nor 56000, which the port object does not know).
INSTANTIATE_TEST_SUITE_P(Search, SimEveryRateTest,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 10, 11), [](const auto& info) {
                             return std::string(
                                 kDeviceBaudList[static_cast<std::size_t>(info.param)]);
                         });

// The last attempt of all: the module on COM16 at 115200, behind fifteen
// silent ports.
TEST_F(SearchSimTest, ModuleOnCom16At115200BehindFifteenSilentPorts) {
    for (int p = 1; p <= 15; ++p) line.AttachNothing(p);
    sim::Module& module = line.Attach(16, {.baudIndex = 11});
    ConsoleRig win(loop, line, {"COM1", "COM16"});
    ASSERT_TRUE(SearchToEnd(win));
    std::vector<Line> want;
    std::uint64_t t = 300;
    for (int p = 1; p <= 15; ++p) AppendSilentAttempts(want, p, t);
    AppendSilentAttempts(want, 16, t, 115200);
    want.push_back({t, StartLine(16, 115200)});
    const std::string got = "收到: \r\n    " + GetHEXString(AnswerOf(module));
    for (const std::string& text : {got, EndLine(16, 115200, true), std::string("检测完成!")})
        want.push_back({t + 7, text});
    EXPECT_EQ(win.lines, want);
    EXPECT_EQ(win.lines.back().at, 47557u);  // 300 + 15 x 2960 + 2850, then 7 to the hit
    EXPECT_EQ(win.ComboPortSelected(), "COM16");
    EXPECT_EQ(win.CombtSelected(), "115200");
}

// A module at 38400 on COM1 with a silent COM2 after it: its answer ends
// the attempt at COM1 at 38400, long before the 100 ms wait.
TEST_F(SearchSimTest, ModuleAt38400OnCom1BeforeASilentCom2) {
    sim::Module& module = line.Attach(1, {.baudIndex = kDevice38400});
    line.AttachNothing(2);
    ConsoleRig win(loop, line, {"COM1", "COM2"});
    ASSERT_TRUE(SearchToEnd(win));
    std::vector<Line> want;
    std::uint64_t t = 300;
    AppendSilentAttempts(want, 1, t, 38400);
    want.push_back({t, StartLine(1, 38400)});
    const std::string got = "收到: \r\n    " + GetHEXString(AnswerOf(module));
    // Whole about 9 ms after the write, taken at the next instant.
    for (const std::string& text : {got, EndLine(1, 38400, true), std::string("检测完成!")})
        want.push_back({t + 10, text});
    EXPECT_EQ(win.lines, want);
    EXPECT_EQ(win.ComboPortSelected(), "COM1");
    EXPECT_EQ(win.CombtSelected(), "38400");
    EXPECT_TRUE(line.Written(2).empty());
}

TEST_F(SearchSimTest, ModuleAt300OnAPortMissingFromTheList) {
    line.Attach(2, {.baudIndex = 0});
    ConsoleRig win(loop, line, {"COM1"});
    ASSERT_TRUE(SearchToEnd(win));
    EXPECT_EQ(win.lines.size(), 6u);  // port 1 absent, port 2 answers at once
    EXPECT_EQ(win.lines[4].text, EndLine(2, 300, true));
    EXPECT_EQ(win.ComboPortSelected(), "COM1");
    EXPECT_EQ(win.CombtSelected(), "300");
}

// A spoiled answer is no answer: the search goes on and, finding nothing
// else, selects nothing.
TEST_F(SearchSimTest, AnswerWithAWrongCrcSelectsNothing) {
    for (int baudIndex : {0, kDevice9600}) {
        SCOPED_TRACE(baudIndex);
        sim::SimLine quiet(loop);
        sim::Module& module = quiet.Attach(1, {.baudIndex = baudIndex});
        module.faults.corruptCrc = true;
        ConsoleRig win(loop, quiet, {"COM1"});
        win.SetCombtIndex(2);
        ASSERT_TRUE(SearchToEnd(win));
        ASSERT_EQ(win.lines.size(), 2u * (11 + 15) + 1);
        for (const auto& l : win.lines) EXPECT_EQ(l.text.find("通讯正常"), std::string::npos);
        EXPECT_EQ(win.CombtSelected(), "1200");
    }
}

// A module that keeps silent is not found, and the search leaves Timer1 at
// 10 ms for the window's replies.
TEST_F(SearchSimTest, SilentModuleIsNotFound) {
    sim::Module& module = line.Attach(4, {.baudIndex = kDevice600});
    module.faults.silent = true;
    ConsoleRig win(loop, line, {"COM4"});
    win.SetCombtIndex(2);
    ASSERT_TRUE(SearchToEnd(win));
    for (const auto& l : win.lines) EXPECT_EQ(l.text.find("通讯正常"), std::string::npos);
    EXPECT_EQ(win.CombtSelected(), "1200");
    EXPECT_EQ(win.Timer1->interval(), 10);
}

}  // namespace
}  // namespace tk52::test
