// The console's serial link as the program runs it (port object, Qt serial
// library, Qt event loop) against tk52-sim on a pseudo-terminal mapped as
// COM1. Real time: generous margins.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "SimProcess.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/serial/cComm.h"
#include "tk52/test/QtApp.h"

namespace tk52 {
namespace {

ByteArray Frame(const std::string& text) {
    return BuildFrame(text).value_or(ByteArray{});
}

class ConsoleOnPty : public ::testing::Test, public SimProcess {
  protected:
    void SetUp() override { test::EnsureApp(); }
    void TearDown() override {
        comm.reset();
        lib.reset();
        unsetenv("TK52_PORTS");
        Finish(HasFailure());
    }

    void Connect(std::vector<std::string> simOptions) {
        Start(std::move(simOptions));
        setenv("TK52_PORTS", ("1=" + link_).c_str(), 1);
        lib = std::make_unique<QtSerialLibrary>();
        timer = loop.CreateTimer();
        comm = std::make_unique<cComm>(loop, *lib);
        comm->InitObject(*timer);
        conn = comm->OnComm.connect([this] { frames.push_back(comm->GetData()); });
    }

    // Sends a request and waits for its frame (or `ms`).
    ByteArray Ask(const ByteArray& request, int ms = 5000) {
        const std::size_t before = frames.size();
        comm->SendData(request);
        if (!test::RunUntil([&] { return frames.size() > before; }, ms)) return {};
        return frames.back();
    }

    QtCoreEventLoop loop;
    std::unique_ptr<QtSerialLibrary> lib;
    std::unique_ptr<Timer> timer;
    std::unique_ptr<cComm> comm;
    Connection conn;
    std::vector<ByteArray> frames;
};

TEST_F(ConsoleOnPty, OpensCom1AndReadsTheModule) {
    Connect({"--no-drift", "--temps", "25.3,24.8,-5.1,0", "--open", "3", "--id", "4660"});
    ASSERT_EQ(comm->OpenComm(1, 9600, 0, 0), 0);
    const ByteArray probe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
    const ByteArray answer = Ask(probe);
    ASSERT_EQ(answer.size(), 15u) << GetHEXString(answer);
    EXPECT_TRUE(CheckCRC(answer, 15));
    EXPECT_EQ(GetHEXString(Ask(Frame("00 03 00 28 00 04"))),
              GetHEXString(Frame("01 03 08 00 FD 00 F8 F8 00 00 00")));
    EXPECT_EQ(GetHEXString(Ask(Frame("01 06 02 F8 00 0C"))),
              GetHEXString(Frame("01 06 02 F8 00 0C")));
    EXPECT_EQ(GetHEXString(Ask(Frame("01 03 00 28 00 01"))), GetHEXString(Frame("01 03 02 01 09")));
    EXPECT_EQ(GetHEXString(Ask(Frame("01 03 00 21 00 01"))), GetHEXString(Frame("01 03 02 12 34")));
}

TEST_F(ConsoleOnPty, OtherRateOrStopBitsGetNoAnswer) {
    Connect({"--baud", "19200", "--stop", "2"});
    ASSERT_EQ(comm->OpenComm(1, 9600, 1, 0), 0);
    EXPECT_TRUE(Ask(Frame("00 03 00 1E 00 01"), 1500).empty());
    comm->CloseComm();
    ASSERT_EQ(comm->OpenComm(1, 19200, 0, 0), 0);
    EXPECT_TRUE(Ask(Frame("00 03 00 1E 00 01"), 1500).empty());
    comm->CloseComm();
    ASSERT_EQ(comm->OpenComm(1, 19200, 1, 0), 0);
    EXPECT_EQ(GetHEXString(Ask(Frame("00 03 00 1E 00 01"))), GetHEXString(Frame("01 03 02 00 01")));
}

}  // namespace
}  // namespace tk52
