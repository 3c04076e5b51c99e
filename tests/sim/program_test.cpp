// tk52-sim as a program: started on a pseudo-terminal, driven by an
// independent Modbus master (mbpoll) and by a plain termios driver, and
// stopped by a signal. Real time, so every wait has a generous margin.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tk52/test/RunProgram.h"
#include "SimProcess.h"
#include "tk52/protocol/Codec.h"

namespace tk52 {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

ByteArray Frame(const std::string& text) {
    return BuildFrame(text).value_or(ByteArray{});
}

bool HaveMbpoll() {
    return RunProgram({"mbpoll", "-V"}).status == 0;
}

// A master on the pty: raw mode at a rate and stop bits of its own.
class PtyMaster {
  public:
    explicit PtyMaster(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~PtyMaster() {
        if (fd_ >= 0) close(fd_);
    }
    PtyMaster(const PtyMaster&) = delete;
    PtyMaster& operator=(const PtyMaster&) = delete;

    bool ok() const { return fd_ >= 0; }

    bool Set(speed_t speed, bool twoStops) {
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return false;
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        if (twoStops) {
            t.c_cflag |= CSTOPB;
        } else {
            t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
        }
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        return tcsetattr(fd_, TCSANOW, &t) == 0;
    }

    // Writes a request and collects the answer: everything that comes until
    // 300 ms pass without a character, or `limit` in all.
    ByteArray Ask(const ByteArray& request, std::chrono::milliseconds limit = 3000ms) {
        tcflush(fd_, TCIFLUSH);
        if (write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            return {};
        ByteArray got;
        const auto end = Clock::now() + limit;
        auto quietFrom = Clock::now();
        while (Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            poll(&p, 1, 20);
            std::array<std::uint8_t, 256> buf{};
            const auto n = read(fd_, buf.data(), buf.size());
            if (n > 0) {
                got.insert(got.end(), buf.begin(), buf.begin() + n);
                quietFrom = lastByte = Clock::now();
            } else if (!got.empty() && Clock::now() - quietFrom > 300ms) {
                break;
            }
        }
        return got;
    }

    // Writes and does not wait.
    bool Send(const ByteArray& request) {
        return write(fd_, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    }

    Clock::time_point lastByte;  // when the last answer's last piece came

  private:
    int fd_ = -1;
};

class SimProgram : public ::testing::Test, public SimProcess {
  protected:
    void TearDown() override { Finish(HasFailure()); }

    Ran Mbpoll(std::vector<std::string> args) {
        std::vector<std::string> argv = {"mbpoll", "-m",   "rtu", "-b", "9600",
                                         "-P",     "none", "-0",  "-1"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv);
    }
    Ran MbpollWrite(std::vector<std::string> args) {
        std::vector<std::string> argv = {"mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-0"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv);
    }
};

// "[40]: \t253" lines of mbpoll, by reference.
std::vector<std::string> Values(const std::string& out) {
    std::vector<std::string> v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '[') continue;
        const auto colon = line.find("]:");
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 2);
        value.erase(0, value.find_first_not_of(" \t"));
        v.push_back(value);
    }
    return v;
}

TEST_F(SimProgram, MbpollReadsChannelsAndOffsetsWritesOneAndSeesAnException) {
    if (!HaveMbpoll()) GTEST_SKIP() << "mbpoll is not installed (scripts/install-deps.sh)";
    Start({"--address", "1", "--no-drift", "--temps", "25.3,24.8,-5.1,0"});

    const Ran temps = Mbpoll({"-a", "1", "-r", "40", "-c", "4", link_});
    ASSERT_EQ(temps.status, 0) << temps.output;
    EXPECT_EQ(Values(temps.output), (std::vector<std::string>{"253", "248", "65485 (-51)", "0"}));

    const Ran offsets = Mbpoll({"-a", "1", "-r", "760", "-c", "4", link_});
    ASSERT_EQ(offsets.status, 0) << offsets.output;
    EXPECT_EQ(Values(offsets.output), (std::vector<std::string>{"0", "0", "0", "0"}));

    // one offset with function 06, then all four with function 16
    const Ran one = MbpollWrite({"-a", "1", "-r", "761", link_, "65511"});
    ASSERT_EQ(one.status, 0) << one.output;
    const Ran back = Mbpoll({"-a", "1", "-r", "760", "-c", "4", link_});
    EXPECT_EQ(Values(back.output), (std::vector<std::string>{"0", "65511 (-25)", "0", "0"}));
    const Ran all = MbpollWrite({"-a", "1", "-r", "760", link_, "10", "20", "30", "127"});
    ASSERT_EQ(all.status, 0) << all.output;
    const Ran temps2 = Mbpoll({"-a", "1", "-r", "40", "-c", "4", link_});
    EXPECT_EQ(Values(temps2.output),
              (std::vector<std::string>{"263", "268", "65515 (-21)", "127"}));

    // outside the map, and a value the module cannot take
    const Ran outside = Mbpoll({"-a", "1", "-r", "5", "-c", "1", link_});
    EXPECT_NE(outside.status, 0);
    EXPECT_NE(outside.output.find("Illegal data address"), std::string::npos) << outside.output;
    const Ran tooBig = MbpollWrite({"-a", "1", "-r", "760", link_, "128"});
    EXPECT_NE(tooBig.output.find("Illegal data value"), std::string::npos) << tooBig.output;

    // another station is not answered at all
    const Ran other = Mbpoll({"-a", "2", "-r", "40", "-c", "1", "-o", "0.5", link_});
    EXPECT_NE(other.status, 0);
    EXPECT_NE(other.output.find("timed out"), std::string::npos) << other.output;
}

TEST_F(SimProgram, TermiosMasterIsAnsweredOnlyAtTheModulesRateAndStops) {
    Start({"--address", "4", "--baud", "19200", "--stop", "2", "--id", "4660"});
    PtyMaster m(link_);
    ASSERT_TRUE(m.ok());

    const ByteArray probe = Frame("00 03 00 00 00 05");
    ASSERT_TRUE(m.Set(B9600, false));
    EXPECT_TRUE(m.Ask(probe, 800ms).empty());
    ASSERT_TRUE(m.Set(B19200, false));  // the module wants two stop bits
    EXPECT_TRUE(m.Ask(probe, 800ms).empty());
    ASSERT_TRUE(m.Set(B19200, true));
    const ByteArray reply = m.Ask(probe);
    ASSERT_EQ(reply.size(), 15u) << GetHEXString(reply);
    EXPECT_TRUE(CheckCRC(reply, 15));
    EXPECT_EQ(GetHEXString(ByteArray(reply.begin(), reply.begin() + 3)), "04 03 0A");
    EXPECT_EQ(GetHEXString(m.Ask(Frame("04 03 00 21 00 01"))),
              GetHEXString(Frame("04 03 02 12 34")));
}

TEST_F(SimProgram, SeveralModulesShareTheLineEachAnsweringItsOwnStation) {
    Start({"--address", "1,2,7", "--id", "100", "--no-drift"});
    PtyMaster m(link_);
    ASSERT_TRUE(m.ok());
    ASSERT_TRUE(m.Set(B9600, false));
    for (const auto& [station, id] : std::vector<std::pair<std::string, std::string>>{
             {"01", "00 64"}, {"02", "00 65"}, {"07", "00 66"}}) {
        EXPECT_EQ(GetHEXString(m.Ask(Frame(station + " 03 00 21 00 01"))),
                  GetHEXString(Frame(station + " 03 02 " + id)));
    }
    EXPECT_TRUE(m.Ask(Frame("03 03 00 21 00 01"), 800ms).empty());
    // station 0: one answer, from the first module, and no collision
    EXPECT_EQ(GetHEXString(m.Ask(Frame("00 03 00 21 00 01"))),
              GetHEXString(Frame("01 03 02 00 64")));
    // a write to one station leaves the others as they were
    EXPECT_EQ(m.Ask(Frame("02 06 02 F8 00 0C")), Frame("02 06 02 F8 00 0C"));
    EXPECT_EQ(GetHEXString(m.Ask(Frame("02 03 02 F8 00 01"))),
              GetHEXString(Frame("02 03 02 00 0C")));
    EXPECT_EQ(GetHEXString(m.Ask(Frame("07 03 02 F8 00 01"))),
              GetHEXString(Frame("07 03 02 00 00")));
}

TEST_F(SimProgram, RestartGoesQuietThenComesBackAtTheStoredRate) {
    Start({"--no-drift"});
    PtyMaster m(link_);
    ASSERT_TRUE(m.ok());
    ASSERT_TRUE(m.Set(B9600, false));
    const ByteArray setBaud = Frame("01 06 00 1F 00 06");  // 19200 from the next restart
    EXPECT_EQ(m.Ask(setBaud), setBaud);
    const ByteArray restart = Frame("01 06 00 25 55 AA");
    EXPECT_EQ(m.Ask(restart), restart);
    const auto echoAt = m.lastByte;
    // within the quiet second no answer at either rate; a request is only
    // judged when it goes out well inside that second
    for (const speed_t speed : {B9600, B19200}) {
        ASSERT_TRUE(m.Set(speed, false));
        if (Clock::now() - echoAt < 700ms) {
            EXPECT_TRUE(m.Ask(Frame("01 03 00 1E 00 01"), 200ms).empty()) << speed;
        }
    }
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(m.Set(B9600, false));
    EXPECT_TRUE(m.Ask(Frame("01 03 00 1E 00 01"), 800ms).empty());
    ASSERT_TRUE(m.Set(B19200, false));
    EXPECT_EQ(GetHEXString(m.Ask(Frame("01 03 00 1F 00 01"))),
              GetHEXString(Frame("01 03 02 00 06")));
    // long after power-up: the reset is echoed and changes nothing
    std::this_thread::sleep_for(2200ms);
    const ByteArray reset = Frame("01 06 01 09 A5 5A");
    EXPECT_EQ(m.Ask(reset), reset);
    EXPECT_EQ(GetHEXString(m.Ask(Frame("01 03 00 1F 00 01"))),
              GetHEXString(Frame("01 03 02 00 06")));
}

TEST_F(SimProgram, ServesAnExistingDevice) {
    // a pty's terminal side stands in for a serial device; we are the far end
    const int far = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(far, 0);
    ASSERT_EQ(grantpt(far), 0);
    ASSERT_EQ(unlockpt(far), 0);
    const std::string device = ptsname(far);
    Start({"--device", device, "--address", "2", "--no-drift"});
    EXPECT_EQ(ptyPath_, device);
    termios t{};
    ASSERT_EQ(tcgetattr(far, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));  // set by tk52-sim
    const ByteArray req = Frame("02 03 00 28 00 01");
    ASSERT_EQ(write(far, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    ByteArray got;
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end && got.size() < 7) {
        pollfd p{far, POLLIN, 0};
        poll(&p, 1, 20);
        std::array<std::uint8_t, 64> buf{};
        const auto n = read(far, buf.data(), buf.size());
        if (n > 0) got.insert(got.end(), buf.begin(), buf.begin() + n);
    }
    EXPECT_EQ(GetHEXString(got), GetHEXString(Frame("02 03 02 00 FD")));
    EXPECT_EQ(Stop(SIGTERM), 0);
    close(far);
}

TEST_F(SimProgram, InterruptStopsItAndRemovesTheLink) {
    Start();
    EXPECT_EQ(Stop(SIGINT), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link_)));
}

TEST_F(SimProgram, SurvivesAConsoleThatComesAndGoes) {
    Start();
    for (int i = 0; i < 3; ++i) {
        PtyMaster m(link_);
        ASSERT_TRUE(m.ok());
        ASSERT_TRUE(m.Set(B9600, false));
        const ByteArray req = Frame("01 03 00 28 00 04");
        EXPECT_EQ(m.Ask(req).size(), 13u) << "session " << i;
    }
    {
        PtyMaster m(link_);
        ASSERT_TRUE(m.Set(B9600, false));
        ASSERT_TRUE(m.Send(Frame("01 03 00 28 00 04")));  // closed with the reply on its way
    }
    // the reply came while no console was there: it is not kept for the next
    std::this_thread::sleep_for(300ms);
    PtyMaster m(link_);
    ASSERT_TRUE(m.Set(B9600, false));
    EXPECT_EQ(m.Ask(Frame("01 03 00 1E 00 01")).size(), 7u);
    EXPECT_EQ(Stop(SIGTERM), 0);
}

// Context switches of a process so far (voluntary and not): every wake-up
// from a wait is one. -1 when /proc does not tell.
long ContextSwitches(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long total = -1;
    while (std::getline(in, line)) {
        for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            if (line.rfind(key, 0) == 0)
                total = (total < 0 ? 0 : total) + std::stol(line.substr(std::strlen(key)));
        }
    }
    return total;
}

TEST_F(SimProgram, SleepsWithNobodyOnTheLineAndAnswersAConsoleThatWritesAtOnce) {
    Start({"--no-drift"});
    const pid_t pid = Pid();
    // A simulator that looks at the idle line every millisecond wakes about
    // a thousand times a second; a waiting one a few times.
    for (int round = 0; round < 2; ++round) {
        std::this_thread::sleep_for(200ms);
        const long before = ContextSwitches(pid);
        ASSERT_GE(before, 0);
        std::this_thread::sleep_for(1000ms);
        EXPECT_LT(ContextSwitches(pid) - before, 100) << "round " << round;
        // a console that opens the line and writes at once is answered in time
        PtyMaster m(link_);
        ASSERT_TRUE(m.ok());
        ASSERT_TRUE(m.Set(B9600, false));
        const auto sent = Clock::now();
        EXPECT_EQ(m.Ask(Frame("01 03 00 1E 00 01")).size(), 7u) << "round " << round;
        EXPECT_LT(m.lastByte - sent, 500ms) << "round " << round;
    }
}

TEST(SimProgramCommandLine, HelpListsEveryOptionAndBadOptionsAreRefused) {
    const Ran help = RunProgram({TK52_SIM_PROGRAM, "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* opt : {"--link", "--device", "--address", "--baud", "--stop", "--parity",
                            "--id", "--temps", "--open", "--log"})
        EXPECT_NE(help.output.find(opt), std::string::npos) << opt;
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--address", "0"},
                                                                 {"--baud", "43000"},
                                                                 {"--stop", "3"},
                                                                 {"--parity", "mark"},
                                                                 {"--temps", "1,2,3"},
                                                                 {"--open", "5"},
                                                                 {"--frobnicate"},
                                                                 {"--link"}}) {
        std::vector<std::string> argv = {TK52_SIM_PROGRAM};
        argv.insert(argv.end(), bad.begin(), bad.end());
        const Ran r = RunProgram(argv);
        EXPECT_EQ(r.status, 2) << bad[0];
    }
    const Ran noDevice = RunProgram({TK52_SIM_PROGRAM, "--device", "/nonexistent/tty"});
    EXPECT_EQ(noDevice.status, 1);

    // --link replaces an old link, never a file
    char tmpl[] = "/tmp/tk52-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/file";
    std::ofstream(file) << "keep";
    const Ran onFile = RunProgram({TK52_SIM_PROGRAM, "--link", file});
    EXPECT_EQ(onFile.status, 1);
    std::ifstream in(file);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    std::filesystem::remove_all(tmpl);
}

// A --device or --link that cannot serve: exit status 1 and a message that
// names the path, before any line is served.
TEST(SimProgramCommandLine, UnusableDevicesAndLinksAreNamedInTheMessage) {
    char tmpl[] = "/tmp/tk52-sim-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string file = dir + "/file";
    std::ofstream(file) << "not a port";
    const std::vector<std::vector<std::string>> cases = {
        {"--device", dir},
        {"--device", file},
        {"--device", "/dev/zero"},
        {"--device", "/nonexistent/tty"},
        {"--link", dir + "/missing/line"},
        {"--link", dir},
    };
    for (const auto& c : cases) {
        const Ran r = RunProgram({TK52_SIM_PROGRAM, c[0], c[1]});
        EXPECT_EQ(r.status, 1) << c[0] << " " << c[1] << ": " << r.output;
        EXPECT_NE(r.output.find("tk52-sim: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c[1]), std::string::npos) << r.output;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tk52
