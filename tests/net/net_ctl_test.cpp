// tk52ctl as a program on network ports: tk52-sim --tcp sending its replies
// in two pieces, the failures with their exit status and reason, and the
// module behind ser2net (the net_servers fixture) read and found at its rate
// through RFC 2217. 127.0.0.1 only; real time, generous margins.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptServer.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/test/RunProgram.h"

namespace tk52 {
namespace {

std::string FixturePort(const std::string& name) {
    std::ifstream in(std::string(TK52_NET_SERVERS) + "/ports");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return {};
}

class CtlOnNetwork : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tk52ctl-net-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // tk52ctl with settings of its own; `ms` how long it ran.
    Ran Ctl(std::vector<std::string> args, std::vector<std::string> env = {},
            std::int64_t* ms = nullptr) {
        args.insert(args.begin(), TK52CTL_PROGRAM);
        env.push_back("XDG_CONFIG_HOME=" + dir_);
        const auto t = std::chrono::steady_clock::now();
        Ran r = RunProgram(args, env);
        if (ms != nullptr)
            *ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - t)
                      .count();
        return r;
    }

    std::string dir_;
};

// Each reply comes in two pieces 250 ms apart: complete by its length and
// CRC, the values are right.
TEST_F(CtlOnNetwork, RepliesInTwoPiecesGiveTheRightValues) {
    sim::SimProgram sim(TK52_SIM_PROGRAM);
    ASSERT_EQ(sim.Start({"--tcp", "127.0.0.1:0", "--split", "250", "--no-drift", "--temps",
                         "25.3,24.8,-5.1,0", "--open", "4"}),
              "");
    std::int64_t ms = 0;
    const Ran r = Ctl({"--port", sim.Path(), "read", "temps", "id"}, {}, &ms);
    EXPECT_GE(ms, 2 * 250);  // two requests, each answer's second piece 250 ms late
    EXPECT_EQ(r.status, 0) << r.output << sim.Log();
    EXPECT_EQ(r.out, "temp1 25.3 °C\ntemp2 24.8 °C\ntemp3 -5.1 °C\ntemp4 错误\nid 14972\n");
    const Ran set = Ctl({"--port", sim.Path(), "set", "offset2", "-0.4"});
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_EQ(set.out, "offset2 -0.4 °C\n");
}

TEST_F(CtlOnNetwork, FailuresSayWhatHappened) {
    int closed = 0;
    {
        ScriptServer gone(nullptr);
        closed = gone.Port();
    }
    ScriptServer silent(HoldUntilStop);
    ScriptServer fixed(LineFixedAt9600);
    ScriptServer halfway([](int fd, const std::atomic<bool>& stop) {
        if (ReadBytes(fd, 8, stop).size() < 8) return;
        const std::uint8_t part[] = {0x01, 0x03, 0x02};
        send(fd, part, sizeof part, MSG_NOSIGNAL);
    });
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
        int withinMs;
    };
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(closed);
    const Case cases[] = {
        {{"--port", refused, "read", "id"},
         69,
         "tk52ctl: cannot open " + refused + ": Connection refused by the serial device server\n",
         10000},
        {{"--port", silent.Url("rfc2217"), "--connect-timeout", "600", "read", "id"},
         69,
         "tk52ctl: cannot open " + silent.Url("rfc2217") +
             ": The serial device server did not confirm the line settings within the connect "
             "time-out\n",
         600 + 1500},
        {{"--port", fixed.Url("rfc2217"), "--baud", "19200", "read", "id"},
         69,
         "tk52ctl: cannot open " + fixed.Url("rfc2217") +
             ": The serial device server refused the line setting\n",
         10000},
        {{"--port", silent.Url("tcp"), "--timeout", "300", "--retries", "0", "read", "id"},
         75,
         "no answer",
         10000},
        {{"--port", halfway.Url("tcp"), "--retries", "1", "read", "id"},
         69,
         "Connection to the serial device server dropped",
         10000},
        {{"--port", "tcp://127.0.0.1:0", "read"}, 64, "--port tcp://127.0.0.1:0: the port is not 1 to 65535", 10000},
        {{"--port", "ftp://127.0.0.1:21", "read"}, 64, "unknown scheme", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::int64_t ms = 0;
        const Ran r = Ctl(c.args, {}, &ms);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_LT(ms, c.withinMs);
    }
}

TEST_F(CtlOnNetwork, HelpShowsTheNetworkTimes) {
    const Ran r = Ctl({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--connect-timeout <MS>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Network/ConnectTimeoutMs, else 3000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--reply-allowance <MS>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Network/ReplyAllowanceMs, else 200"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rfc2217://HOST:PORT"), std::string::npos) << r.out;
}

// Behind ser2net at 19200 bit/s: read through RFC 2217 at that rate, and
// found there by the search over the console's port map.
TEST_F(CtlOnNetwork, ThroughSer2netReadAndSearch) {
    const std::string url = "rfc2217://127.0.0.1:" + FixturePort("RFC_PORT");
    const Ran read = Ctl({"--port", url, "--baud", "19200", "read", "id"});
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(read.out, "id 14972\n");
    const std::string raw = "tcp://127.0.0.1:" + FixturePort("RAW_PORT");
    const Ran set = Ctl({"--port", raw, "set", "offset1", "-0.1"});
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_EQ(set.out, "offset1 -0.1 °C\n");
    EXPECT_EQ(Ctl({"--port", raw, "set", "offset1", "0"}).status, 0);

    const Ran found = Ctl({"search", "--ports", "1-2"}, {"TK52_PORTS=1=tcp://127.0.0.1:1," "2=" + url});
    EXPECT_EQ(found.status, 0) << found.output;
    EXPECT_EQ(found.out, "COM2 " + url + " 19200\n");
    // Behind the raw TCP port the module answers at any rate the console
    // assumes: found at the one rate asked, not the first of the list.
    const Ran foundRaw = Ctl({"search", "--ports", "1"}, {"TK52_PORTS=1=" + raw});
    EXPECT_EQ(foundRaw.status, 0) << foundRaw.output;
    EXPECT_EQ(foundRaw.out, "COM1 " + raw + " 9600\n");
}

}  // namespace
}  // namespace tk52
