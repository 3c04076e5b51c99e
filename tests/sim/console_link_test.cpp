// The console's port object and device search over simulated modules, in
// virtual time: what the console really sees of the module.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/search/cAutoComm.h"
#include "tk52/serial/cComm.h"
#include "tk52/sim/SimLine.h"

namespace tk52 {
namespace {

ByteArray Frame(const std::string& text) {
    return BuildFrame(text).value_or(ByteArray{});
}

const ByteArray kProbe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};

class ConsoleLink : public ::testing::Test {
  protected:
    ConsoleLink()
        : line(loop), timer(loop.CreateTimer()), port(std::make_shared<cComm>(loop, line)) {
        port->InitObject(*timer);
        conn = port->OnComm.connect([this] { frames.push_back(port->GetData()); });
    }

    VirtualEventLoop loop;
    sim::SimLine line;
    std::shared_ptr<Timer> timer;
    std::shared_ptr<cComm> port;
    Connection conn;
    std::vector<ByteArray> frames;
};

TEST_F(ConsoleLink, PortListShowsWhereModulesAndEmptyPortsAre) {
    line.Attach(3);
    line.AttachNothing(5);
    std::vector<std::int32_t> list;
    EXPECT_EQ(port->GetComPortList(list), 2);
    EXPECT_EQ(list[0], 3);
    EXPECT_EQ(list[1], 5);
}

TEST_F(ConsoleLink, ReadOfAllChannelsCompletesAsOneFrame) {
    sim::ModuleConfig c;
    c.drift = false;
    c.channelTenths = {253, -51, 0, 1000};
    c.channelOpen = {false, false, true, false};
    line.Attach(2, c);
    ASSERT_EQ(port->OpenComm(2, 9600, 0, 0), 0);
    port->SendData(Frame("01 03 00 28 00 04"));
    loop.Advance(400);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(GetHEXString(frames[0]), GetHEXString(Frame("01 03 08 00 FD FF CD F8 00 03 E8")));
}

TEST_F(ConsoleLink, ReplyAt300BitPerSecondStillEndsInOneFrame) {
    sim::ModuleConfig c;
    c.baudIndex = 0;  // 300
    line.Attach(1, c);
    ASSERT_EQ(port->OpenComm(1, 300, 0, 0), 0);
    port->SendData(Frame("01 03 00 28 00 04"));
    // 8 characters out, the silence and 13 back at 300 bit/s take 820 ms
    loop.Advance(600);
    EXPECT_TRUE(frames.empty());
    loop.Advance(1000);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 13u);
    EXPECT_TRUE(CheckCRC(frames[0], 13));
}

TEST_F(ConsoleLink, NoFrameAtOtherSettingsThanTheModules) {
    sim::ModuleConfig c;
    c.parityIndex = 2;  // even
    line.Attach(4, c);
    for (const auto& [rate, stop, parity] :
         std::vector<std::tuple<int, int, int>>{{19200, 0, 2}, {9600, 0, 0}, {9600, 0, 1}}) {
        ASSERT_EQ(port->OpenComm(4, rate, stop, parity), 0);
        port->SendData(kProbe);
        loop.Advance(500);
        port->CloseComm();
        EXPECT_TRUE(frames.empty()) << rate << " " << parity;
    }
    ASSERT_EQ(port->OpenComm(4, 9600, 0, 2), 0);
    port->SendData(kProbe);
    loop.Advance(500);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 15u);
}

TEST_F(ConsoleLink, BaudWriteThenRestartMovesTheModuleToItsNewRate) {
    line.Attach(1);
    ASSERT_EQ(port->OpenComm(1, 9600, 0, 0), 0);
    port->SendData(Frame("00 06 00 1F 00 07"));  // 38400, at station 0 as the console does
    loop.Advance(400);
    port->SendData(Frame("00 06 00 25 55 AA"));
    loop.Advance(400);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], Frame("01 06 00 25 55 AA"));
    port->CloseComm();
    loop.Advance(1000);
    ASSERT_EQ(port->OpenComm(1, 38400, 0, 0), 0);
    port->SendData(Frame("00 03 00 1F 00 01"));
    loop.Advance(400);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2], Frame("01 03 02 00 07"));
}

TEST_F(ConsoleLink, SearchFindsTheModuleOnItsPortAndRate) {
    sim::ModuleConfig c;
    c.baudIndex = 1;  // 600
    c.address = 12;
    line.Attach(3, c);
    line.AttachNothing(1);
    conn.disconnect();                                   // the search takes the frames
    std::shared_ptr<Timer> timer1 = loop.CreateTimer();  // the window's reply timer
    auto search = cAutoComm::Create(&loop);
    std::vector<std::string> lines;
    ByteArray answer;
    bool over = false;
    auto c1 = search->StartDetect.connect([&](std::int32_t p, std::int32_t r) {
        lines.push_back("start " + std::to_string(p) + " " + std::to_string(r));
    });
    auto c2 = search->EndDetect.connect([&](std::int32_t p, std::int32_t r, bool ok) {
        lines.push_back("end " + std::to_string(p) + " " + std::to_string(r) + (ok ? " ok" : ""));
    });
    auto c3 = search->RecvData.connect([&](ByteArray& d, bool& more) {
        answer = d;
        more = false;
    });
    auto c4 = search->AllOK.connect([&] { over = true; });
    search->InitComm(port, timer1, kProbe);
    search->StartAutoDetect();
    ASSERT_TRUE(loop.RunUntil([&] { return over; }, 60'000));
    EXPECT_EQ(search->ComPort(), 3);
    EXPECT_EQ(search->Baudrate(), 600);
    ASSERT_EQ(answer.size(), 15u);
    EXPECT_EQ(answer[0], 12);
    EXPECT_TRUE(CheckCRC(answer, 15));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "end 3 600 ok");
    // COM1 opens but is silent: all its rates up to the failing 56000
    const std::vector<std::string> com1 = {
        "start 1 300",  "end 1 300",     "start 1 600",   "end 1 600",    "start 1 1200",
        "end 1 1200",   "start 1 2400",  "end 1 2400",    "start 1 4800", "end 1 4800",
        "start 1 9600", "end 1 9600",    "start 1 19200", "end 1 19200",  "start 1 38400",
        "end 1 38400",  "start 1 56000", "end 1 56000"};
    ASSERT_GE(lines.size(), com1.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + com1.size()), com1);
}

}  // namespace
}  // namespace tk52
