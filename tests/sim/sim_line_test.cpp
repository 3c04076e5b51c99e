// The serial library over simulated lines, driven directly through its
// eleven operations in virtual time, the way the port object drives it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/serial/SerialLibrary.h"
#include "tk52/sim/SimLine.h"

namespace tk52::sim {
namespace {

constexpr std::int32_t kCode300 = 5;
constexpr std::int32_t kCode9600 = 12;
constexpr std::int32_t kCode19200 = 13;
constexpr std::int32_t kCode115200 = 16;
constexpr std::int32_t kMode8N1 = sio::kModeData8;

ByteArray Frame(const std::string& text) {
    return BuildFrame(text).value_or(ByteArray{});
}

class SimLineTest : public ::testing::Test {
  protected:
    SimLineTest() : line(loop) {
        ModuleConfig c;
        c.drift = false;
        c.channelTenths = {253, 248, 261, 239};
        module = &line.Attach(3, c);
        line.AttachNothing(1);
    }

    // Opens like the port object does: open, line settings, flow, DTR, RTS.
    void Open(std::int32_t port, std::int32_t code, std::int32_t mode) {
        ASSERT_EQ(line.sio_open(port), 0);
        ASSERT_EQ(line.sio_ioctl(port, code, mode), 0);
        ASSERT_EQ(line.sio_flowctrl(port, 0), 0);
        ASSERT_EQ(line.sio_DTR(port, 1), 0);
        ASSERT_EQ(line.sio_RTS(port, 1), 0);
    }
    void Write(std::int32_t port, const ByteArray& b) {
        line.sio_write(port, b.data(), static_cast<std::int32_t>(b.size()));
    }
    // Reads what has arrived, as a 50 ms poll would, for `ms` milliseconds.
    ByteArray Poll(std::int32_t port, std::uint64_t ms) {
        ByteArray got;
        for (std::uint64_t t = 0; t < ms; t += 50) {
            loop.Advance(50);
            std::array<std::uint8_t, 1024> buf{};
            const auto n = line.sio_read(port, buf.data(), 1024);
            if (n > 0) got.insert(got.end(), buf.begin(), buf.begin() + n);
        }
        return got;
    }

    VirtualEventLoop loop{1000};
    SimLine line;
    Module* module = nullptr;
};

TEST_F(SimLineTest, OnlyAttachedPortsOpen) {
    for (std::int32_t port = 0; port <= 100; ++port) {
        const bool present = port == 1 || port == 3;
        EXPECT_EQ(line.sio_open(port) == 0, present) << "COM" << port;
        line.sio_close(port);
    }
    EXPECT_EQ(line.sio_open(3), 0);
    EXPECT_NE(line.sio_open(3), 0);  // already open
    EXPECT_EQ(line.sio_close(3), 0);
    EXPECT_NE(line.sio_ioctl(3, kCode9600, kMode8N1), 0);  // closed
    std::uint8_t b = 0;
    EXPECT_LE(line.sio_read(3, &b, 1), 0);
    EXPECT_LE(line.sio_read(7, &b, 1), 0);
    line.Remove(3);
    EXPECT_NE(line.sio_open(3), 0);
    EXPECT_EQ(line.ModuleOn(3), nullptr);
}

TEST_F(SimLineTest, RefusesBaudCodesAndModesOutsideTheLibrarysTables) {
    ASSERT_EQ(line.sio_open(3), 0);
    EXPECT_NE(line.sio_ioctl(3, -1, kMode8N1), 0);
    EXPECT_NE(line.sio_ioctl(3, 20, kMode8N1), 0);
    EXPECT_NE(line.sio_ioctl(3, kCode9600, 16 | kMode8N1), 0);  // parity bits 16: no such mode
    EXPECT_NE(line.sio_ioctl(3, kCode9600, 32 | kMode8N1), 0);
    EXPECT_NE(line.sio_flowctrl(3, 16), 0);
    EXPECT_EQ(line.sio_ioctl(3, kCode115200, 31), 0);
    EXPECT_EQ(line.sio_getbaud(3), 115200);
    const LineSettings s = line.Settings(3);
    EXPECT_EQ(s.parity, Parity::Even);
    EXPECT_EQ(s.stopHalves, 4);
    EXPECT_EQ(s.dataBits, 8);
    std::int32_t ms = -1;
    EXPECT_EQ(line.sio_SetWriteTimeouts(3, 512), 0);
    EXPECT_EQ(line.sio_GetWriteTimeouts(3, &ms), 0);
    EXPECT_EQ(ms, 512);
}

TEST_F(SimLineTest, ReplyArrivesPacedInVirtualTime) {
    Open(3, kCode9600, kMode8N1);
    const ByteArray req = Frame("01 03 00 28 00 01");
    Write(3, req);
    EXPECT_EQ(line.Written(3), req);
    // 8 characters out (8.3 ms), the module's delay (3 ms), 7 back (7.3 ms):
    // the first is in at 12.4 ms, the last at 18.7 ms.
    std::array<std::uint8_t, 1024> buf{};
    loop.Advance(12);
    EXPECT_EQ(line.sio_read(3, buf.data(), 1024), 0);
    loop.Advance(2);
    const auto part = line.sio_read(3, buf.data(), 1024);
    EXPECT_GT(part, 0);
    EXPECT_LT(part, 7);
    loop.Advance(10);
    const auto rest = line.sio_read(3, buf.data(), 1024);
    EXPECT_EQ(part + rest, 7);
    EXPECT_EQ(line.sio_read(3, buf.data(), 1024), 0);
    EXPECT_EQ(module->Address(), 1);
}

TEST_F(SimLineTest, ProbeAtStationZeroIsAnsweredAtTheModulesRate) {
    Open(3, kCode9600, kMode8N1);
    Write(3, ByteArray{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18});
    const ByteArray got = Poll(3, 200);
    ASSERT_EQ(got.size(), 15u);
    EXPECT_TRUE(CheckCRC(got, 15));
    EXPECT_EQ(got[0], 0x01);
}

struct RateCase {
    const char* name;
    std::int32_t code;
    std::int32_t mode;
    bool answered;
};
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class SimLineSettings : public SimLineTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(SimLineSettings, AnswerOnlyAtTheModulesSettings) {
    const auto& c = GetParam();
    Open(3, c.code, c.mode);
    Write(3, Frame("01 03 00 28 00 04"));
    const ByteArray got = Poll(3, 2000);
    if (c.answered) {
        EXPECT_EQ(GetHEXString(got), GetHEXString(Frame("01 03 08 00 FD 00 F8 01 05 00 EF")));
    } else {
        EXPECT_TRUE(got.empty()) << GetHEXString(got);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SimLineSettings,
    ::testing::Values(RateCase{"At9600", kCode9600, kMode8N1, true},
                      RateCase{"TwoStopBits", kCode9600, kMode8N1 | sio::kModeStop2, true},
                      RateCase{"At19200", kCode19200, kMode8N1, false},
                      RateCase{"At300", kCode300, kMode8N1, false},
                      RateCase{"OddParity", kCode9600, kMode8N1 | sio::kModeParityOdd, false},
                      RateCase{"EvenParity", kCode9600, kMode8N1 | sio::kModeParityEven, false},
                      RateCase{"SevenBits", kCode9600, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimLineTest, APortWithNothingOnItStaysSilent) {
    Open(1, kCode9600, kMode8N1);
    Write(1, Frame("01 03 00 28 00 01"));
    EXPECT_EQ(line.Written(1).size(), 8u);
    EXPECT_TRUE(Poll(1, 1000).empty());
}

TEST_F(SimLineTest, AReplyArrivingWhileThePortIsClosedIsLost) {
    Open(3, kCode9600, kMode8N1);
    Write(3, Frame("01 03 00 28 00 01"));
    line.sio_close(3);
    loop.Advance(100);
    Open(3, kCode9600, kMode8N1);
    EXPECT_TRUE(Poll(3, 200).empty());
    // closed and opened again in the middle of a reply: the characters
    // that came before the new open are gone, the later ones arrive
    Write(3, Frame("01 03 00 28 00 01"));
    loop.Advance(15);  // 3 of the 7 characters are in (12.4, 13.4 and 14.5 ms)
    line.sio_close(3);
    Open(3, kCode9600, kMode8N1);
    const ByteArray tail = Poll(3, 200);
    const ByteArray whole = Frame("01 03 02 00 FD");
    EXPECT_EQ(GetHEXString(tail), GetHEXString(ByteArray(whole.begin() + 3, whole.end())));
}

TEST_F(SimLineTest, AReplyThePortIsNoLongerSetForIsLost) {
    Open(3, kCode9600, kMode8N1);
    Write(3, Frame("01 03 00 28 00 01"));
    ASSERT_EQ(line.sio_ioctl(3, kCode19200, kMode8N1), 0);
    EXPECT_TRUE(Poll(3, 200).empty());
}

TEST_F(SimLineTest, WriteTimeOutCutsOffWhatCannotLeaveInTime) {
    Open(3, kCode300, kMode8N1);
    ASSERT_EQ(line.sio_SetWriteTimeouts(3, 100), 0);  // three characters at 300 bit/s
    const ByteArray req = Frame("01 03 00 28 00 01");
    EXPECT_EQ(line.sio_write(3, req.data(), 8), 3);
    EXPECT_EQ(line.Written(3).size(), 3u);
    EXPECT_TRUE(Poll(3, 2000).empty());
    // 2 x 256 x 1000/300 ms, what the port object sets around a write at 300 bit/s
    ASSERT_EQ(line.sio_SetWriteTimeouts(3, 1707), 0);
    EXPECT_EQ(line.sio_write(3, req.data(), 8), 8);
    ASSERT_EQ(line.sio_ioctl(3, kCode9600, kMode8N1), 0);
    EXPECT_TRUE(Poll(3, 2000).empty());  // the module at 9600 got garbage
}

TEST_F(SimLineTest, RestartAndResetThroughTheLine) {
    Open(3, kCode9600, kMode8N1);
    Write(3, Frame("01 06 00 1F 00 06"));  // 19200 from the next restart on
    EXPECT_EQ(Poll(3, 200).size(), 8u);
    Write(3, Frame("01 06 00 25 55 AA"));
    EXPECT_EQ(Poll(3, 200).size(), 8u);
    // quiet, then at 19200
    Write(3, Frame("01 03 00 1E 00 01"));
    EXPECT_TRUE(Poll(3, 500).empty());
    loop.Advance(600);
    Write(3, Frame("01 03 00 1E 00 01"));
    EXPECT_TRUE(Poll(3, 200).empty());
    ASSERT_EQ(line.sio_ioctl(3, kCode19200, kMode8N1), 0);
    Write(3, Frame("01 03 00 1E 00 01"));
    EXPECT_EQ(GetHEXString(Poll(3, 200)), GetHEXString(Frame("01 03 02 00 01")));
    // over two seconds since it came back: the reset changes nothing
    loop.Advance(2500);
    Write(3, Frame("00 06 01 09 A5 5A"));
    EXPECT_EQ(GetHEXString(Poll(3, 200)), GetHEXString(Frame("01 06 01 09 A5 5A")));
    EXPECT_EQ(module->Line().baud, 19200);
    // a power cycle opens the window again
    module->PowerUp(line.Now());
    Write(3, Frame("00 06 01 09 A5 5A"));
    EXPECT_EQ(Poll(3, 200).size(), 8u);
    EXPECT_EQ(module->Line().baud, 9600);
}

TEST_F(SimLineTest, ManyModulesEachOnItsOwnPort) {
    ModuleConfig c;
    c.address = 9;
    c.baudIndex = 11;  // 115200
    line.Attach(7, c);
    Open(7, kCode115200, kMode8N1);
    Open(3, kCode9600, kMode8N1);
    Write(7, Frame("00 03 00 1E 00 01"));
    Write(3, Frame("00 03 00 1E 00 01"));
    const ByteArray got7 = Poll(7, 100);
    EXPECT_EQ(GetHEXString(got7), GetHEXString(Frame("09 03 02 00 09")));
    std::array<std::uint8_t, 1024> buf{};
    const auto n = line.sio_read(3, buf.data(), 1024);
    EXPECT_EQ(GetHEXString(ByteArray(buf.begin(), buf.begin() + n)),
              GetHEXString(Frame("01 03 02 00 01")));
}

TEST_F(SimLineTest, ClockFollowsTheTickCounterAcrossItsWrap) {
    VirtualEventLoop wrapping(0xFFFFFF00u);
    SimLine l(wrapping);
    l.Attach(2);
    const Micros t0 = l.Now();
    wrapping.Advance(1000);
    EXPECT_EQ(l.Now() - t0, 1'000'000u);
    ASSERT_EQ(l.sio_open(2), 0);
    ASSERT_EQ(l.sio_ioctl(2, kCode9600, kMode8N1), 0);
    const ByteArray req = Frame("01 03 00 1E 00 01");
    l.sio_write(2, req.data(), 8);
    wrapping.Advance(100);
    std::array<std::uint8_t, 64> buf{};
    EXPECT_EQ(l.sio_read(2, buf.data(), 64), 7);
}

}  // namespace
}  // namespace tk52::sim
