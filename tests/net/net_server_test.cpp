// The console's port and search through the real ser2net, in front of
// simulated modules on pseudo-terminals (started by the ctest fixture
// net_servers: the module behind RFC 2217 runs at 19200 bit/s, the one
// behind raw TCP at 9600), and against tk52-sim --tcp. 127.0.0.1 only; real
// time, generous margins.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/test/Box.h"
#include "tk52/protocol/Codec.h"
#include "tk52/serial/ConsoleSerialLibrary.h"
#include "tk52/serial/cComm.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/test/HostRecord.h"
#include "tk52/test/QtApp.h"
#include "tk52/test/SearchRig.h"
#include "ScriptServer.h"

namespace tk52 {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// NAME=value of the fixture's ports file.
std::string FixtureValue(const std::string& name) {
    std::istringstream in(ReadFile(std::string(TK52_NET_SERVERS) + "/ports"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return {};
}

std::string RfcUrl() {
    return "rfc2217://127.0.0.1:" + FixtureValue("RFC_PORT");
}
std::string RawUrl() {
    return "tcp://127.0.0.1:" + FixtureValue("RAW_PORT");
}

ByteArray Frame(const std::string& text) {
    return BuildFrame(text).value_or(ByteArray{});
}

class ThroughSer2net : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_NE(FixtureValue("RFC_PORT"), "") << "the net_servers fixture did not start";
        lib = std::make_unique<ConsoleSerialLibrary>(
            ConsoleSerialLibrary::PortMap{{1, RfcUrl()}, {2, RawUrl()}});
        timer = loop.CreateTimer();
        comm = std::make_unique<cComm>(loop, *lib);
        comm->InitObject(*timer);
        conn = comm->OnComm.connect([this] { frames.push_back(comm->GetData()); });
    }
    void TearDown() override {
        comm.reset();
        lib.reset();
        // ser2net lets a line go a moment after its client has gone.
        test::RunFor(200);
    }

    // Sends a request and waits for its frame (empty: none within `ms`).
    std::string Ask(const std::string& request, int ms = 4000) {
        const std::size_t before = frames.size();
        comm->SendData(Frame(request));
        if (!test::RunUntil([&] { return frames.size() > before; }, ms)) return {};
        return GetHEXString(frames.back());
    }

    QtCoreEventLoop loop;
    std::unique_ptr<ConsoleSerialLibrary> lib;
    std::unique_ptr<Timer> timer;
    std::unique_ptr<cComm> comm;
    Connection conn;
    std::vector<ByteArray> frames;
};

// Reads and writes through both forms. The offset written (-0.1) is the bytes
// FF FF, which the Telnet of RFC 2217 must carry doubled.
TEST_F(ThroughSer2net, ReadsAndWritesThroughRfc2217AndRawTcp) {
    for (const auto& [port, rate] : {std::pair{1, 19200}, std::pair{2, 9600}}) {
        SCOPED_TRACE(port == 1 ? "rfc2217" : "tcp");
        ASSERT_EQ(comm->OpenComm(port, rate, 0, 0), cComm::kOpened) << test::Said(comm->OpenFailureReason());
        const std::string hardwareId = Ask("01 03 00 21 00 01");
        EXPECT_EQ(hardwareId, GetHEXString(Frame("01 03 02 3A 7C")));  // 14972
        EXPECT_EQ(Ask("01 06 02 F8 FF FF"), GetHEXString(Frame("01 06 02 F8 FF FF")));  // -0.1
        EXPECT_EQ(Ask("01 03 02 F8 00 01"), GetHEXString(Frame("01 03 02 FF FF")));
        EXPECT_EQ(Ask("01 06 02 F8 00 00"), GetHEXString(Frame("01 06 02 F8 00 00")));
        comm->CloseComm();
        test::RunFor(200);
    }
}

// The rate set through RFC 2217 is the rate of the module's line: at 9600 the
// module at 19200 hears only garbled characters, as on a wire.
TEST_F(ThroughSer2net, TheRateSetReachesTheModulesLine) {
    const std::string logFile = std::string(TK52_NET_SERVERS) + "/a.log";
    const auto garbledBefore = ReadFile(logFile).find("not sent at the module's line settings");
    ASSERT_EQ(comm->OpenComm(1, 9600, 0, 0), cComm::kOpened) << test::Said(comm->OpenFailureReason());
    EXPECT_EQ(Ask("01 03 00 21 00 01", 1500), "");
    comm->CloseComm();
    test::RunFor(200);
    const std::string log = ReadFile(logFile);
    EXPECT_NE(log.find("not sent at the module's line settings (19200 8N1)",
                       garbledBefore == std::string::npos ? 0 : garbledBefore + 1),
              std::string::npos)
        << log;
    ASSERT_EQ(comm->OpenComm(1, 19200, 0, 0), cComm::kOpened);
    EXPECT_NE(Ask("01 03 00 21 00 01"), "");
}

// The device search across the rates finds the module at 19200 through
// RFC 2217, and leaves the port and rate selected.
TEST(SearchThroughSer2net, FindsTheModuleAt19200) {
    test::EnsureApp();
    ASSERT_NE(FixtureValue("RFC_PORT"), "");
    QtCoreEventLoop loop;
    ConsoleSerialLibrary lib(ConsoleSerialLibrary::PortMap{{1, RfcUrl()}});
    test::ConsoleRig win(loop, lib, {"COM1"});
    win.search->Command1_Click();
    ASSERT_TRUE(test::RunUntil([&] { return win.search->oAC() == nullptr; }, 60'000));
    std::string all;
    for (const auto& l : win.lines) all += l.text + "\n";
    EXPECT_NE(all.find(test::EndLine(1, 19200, true)), std::string::npos) << all;
    EXPECT_NE(all.find(test::EndLine(1, 9600, false)), std::string::npos) << all;
    EXPECT_EQ(win.ComboPortSelected(), "COM1");
    EXPECT_EQ(win.CombtSelected(), "19200");
    test::RunFor(200);
}

// A raw TCP port cannot set the line's rate, so the module behind it answers
// at every rate the console assumes: the search asks each such port once, at
// 9600, waiting the network's reply allowance longer, and finds the module
// there, not at the first rate of its list.
TEST(SearchOnRawTcp, AsksEachPortOnceAt9600) {
    test::EnsureApp();
    ScriptServer silent(HoldUntilStop);
    sim::SimProgram program(TK52_SIM_PROGRAM);
    ASSERT_EQ(program.Start({"--tcp", "127.0.0.1:0", "--no-drift"}), "");
    QtCoreEventLoop loop;
    ConsoleSerialLibrary lib(
        ConsoleSerialLibrary::PortMap{{1, silent.Url("tcp")}, {2, program.Path()}}, {3000, 250});
    EXPECT_FALSE(lib.SetsLineRate(1));
    test::ConsoleRig win(loop, lib, {"COM1", "COM2"});
    win.search->Command1_Click();
    ASSERT_TRUE(test::RunUntil([&] { return win.search->oAC() == nullptr; }, 60'000));
    std::vector<std::string> said;
    std::uint64_t started = 0, ended = 0;
    for (const auto& l : win.lines) {
        said.push_back(l.text);
        if (l.text == test::StartLine(1, 9600)) started = l.at;
        if (l.text == test::EndLine(1, 9600, false)) ended = l.at;
    }
    std::vector<std::string> attempts;
    for (const auto& t : said)
        if (t.rfind("开始检测", 0) == 0) attempts.push_back(t);
    EXPECT_EQ(attempts, (std::vector<std::string>{test::StartLine(1, 9600), test::StartLine(2, 9600)}));
    EXPECT_NE(std::find(said.begin(), said.end(), test::EndLine(2, 9600, true)), said.end());
    EXPECT_GE(ended - started, 300u);  // 100 ms at 9600 and the 250 ms allowance, less timer slack
    EXPECT_EQ(win.ComboPortSelected(), "COM2");
    EXPECT_EQ(win.CombtSelected(), "9600");
    EXPECT_EQ(silent.Accepted(), 1);
    EXPECT_EQ(program.Stop(SIGTERM), 0);
}

// tk52-sim as a raw-TCP device server: the console reads and writes through
// tcp://; a second client while one is connected is refused and logged.
TEST(SimOnTcp, ServesOneClientAtATime) {
    test::EnsureApp();
    sim::SimProgram program(TK52_SIM_PROGRAM);
    ASSERT_EQ(program.Start({"--tcp", "127.0.0.1:0", "--id", "4660"}), "");
    const std::string url = program.Path();
    ASSERT_EQ(url.rfind("tcp://127.0.0.1:", 0), 0u) << url;
    const int port = std::stoi(url.substr(url.rfind(':') + 1));

    QtCoreEventLoop loop;
    ConsoleSerialLibrary lib(ConsoleSerialLibrary::PortMap{{3, url}});
    auto timer = loop.CreateTimer();
    cComm comm(loop, lib);
    comm.InitObject(*timer);
    std::vector<ByteArray> frames;
    Connection c = comm.OnComm.connect([&] { frames.push_back(comm.GetData()); });
    ASSERT_EQ(comm.OpenComm(3, 9600, 0, 0), cComm::kOpened) << test::Said(comm.OpenFailureReason());
    comm.SendData(Frame("01 03 00 21 00 01"));
    ASSERT_TRUE(test::RunUntil([&] { return !frames.empty(); }, 4000));
    EXPECT_EQ(GetHEXString(frames.back()), GetHEXString(Frame("01 03 02 12 34")));

    const int other = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(connect(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    char b = 0;
    EXPECT_EQ(recv(other, &b, 1, 0), 0);  // closed by the server
    close(other);
    EXPECT_TRUE(test::RunUntil(
        [&] { return program.Log().find("a console is connected already") != std::string::npos; },
        4000))
        << program.Log();

    // The first client is still served.
    comm.SendData(Frame("01 03 00 21 00 01"));
    ASSERT_TRUE(test::RunUntil([&] { return frames.size() == 2; }, 4000));
    EXPECT_EQ(GetHEXString(frames.back()), GetHEXString(Frame("01 03 02 12 34")));
    comm.CloseComm();
    EXPECT_EQ(program.Stop(SIGTERM), 0);
}

// Each reply comes in two pieces 250 ms apart: the console shows the right
// values, and nothing in the monitor says a reply was garbled or missing.
TEST(ConsoleOnTcp, RepliesInTwoPiecesShowTheRightValues) {
    test::EnsureApp();
    sim::SimProgram program(TK52_SIM_PROGRAM);
    ASSERT_EQ(program.Start({"--tcp", "127.0.0.1:0", "--split", "250", "--no-drift", "--log",
                             "--temps", "25.3,-5.1,0,100.5"}),
              "");
    QtCoreEventLoop loop;
    ConsoleSerialLibrary lib(ConsoleSerialLibrary::PortMap{{1, program.Path()}});
    MemorySettingsStore settings;
    test::HostRecord host;
    ConsoleCore core(loop, lib, settings, host);
    core.Load();
    ASSERT_EQ(host.Selected(PanelList::ComboPort), "COM1");
    for (int i = 0; i < host.PanelCount(PanelList::Combt); ++i)
        if (host.PanelText(PanelList::Combt, i) == "9600") host.SetPanelIndex(PanelList::Combt, i);
    host.fields.SetText(Field::Slaveaddr, "1");
    core.OpenPortClick();
    ASSERT_TRUE(host.Enabled("cmdClosePort")) << "the port did not open";

    const auto monitor = [&] {
        std::string all;
        for (const auto& l : host.lines) all += l + "\n";
        return all;
    };
    QElapsedTimer t;
    t.start();
    core.RunCommand("Command12");  // all four channels
    ASSERT_TRUE(test::RunUntil([&] { return host.fields.Text(Field::CH4).size() > 1; }, 10000))
        << monitor() << program.Log();
    EXPECT_GE(t.elapsed(), 250);  // the second piece came 250 ms after the first
    EXPECT_EQ(host.fields.Text(Field::CH1), "25.3");
    EXPECT_EQ(host.fields.Text(Field::CH2), "-5.1");
    EXPECT_EQ(host.fields.Text(Field::CH3), "0");
    EXPECT_EQ(host.fields.Text(Field::CH4), "100.5");
    EXPECT_EQ(monitor().find("校验错误"), std::string::npos) << monitor();
    EXPECT_EQ(monitor().find("无应答"), std::string::npos) << monitor();
    core.ClosePortClick();
}

}  // namespace
}  // namespace tk52
