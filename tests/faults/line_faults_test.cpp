// Faults on a live line: the console core on the Qt loop with the Qt serial
// library, against tk52-sim on a pseudo-terminal, reached through a link of
// the test's own (so that a new simulator can come back on the same link) or
// through a relay on a pseudo-terminal pair that spoils the replies. The
// console must not crash, must not spin once the fault is there, and must
// never show a value that the module did not send for that request.
// Real time: generous margins.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/protocol/Replies.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/test/HostRecord.h"
#include "tk52/test/QtApp.h"

namespace tk52 {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the module sends for channel 1 (the simulator runs without drift).
constexpr const char* kTemps = "25.3,24.8,-5.1,0";
constexpr const char* kCh1 = "25.3";

using RecordingLoop = QtCoreEventLoop;

// What a transaction says when it ends without its answer.
constexpr const char* kMonitorNoReply = "无应答 (超时)";
constexpr const char* kMonitorBadCrc = "校验错误, 已丢弃";
constexpr const char* kMonitorMismatch = "应答与请求不符, 未显示";
constexpr const char* kMonitorSendFailed = "发送失败: ";

// CPU time of the whole process so far.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool RawLine(int fd, speed_t speed) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// A man in the middle: a pseudo-terminal pair whose terminal side the
// console opens; what the console writes goes on to the simulator's line,
// and each reply (the simulator's bytes up to 15 ms of quiet) comes back
// spoiled as the mode says.
class Relay {
  public:
    enum class Mode { Pass, NoiseBefore, Cut, Join, Flip, Stall };

    // `simLine`: the simulator's terminal side.
    bool Start(const std::string& simLine) {
        char name[256] = {};
        int slave = -1;
        if (openpty(&console_, &slave, name, nullptr, nullptr) != 0) return false;
        if (!RawLine(slave, B9600)) return false;
        close(slave);
        consolePath = name;
        sim_ = open(simLine.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (sim_ < 0 || !RawLine(sim_, B9600)) return false;
        fcntl(console_, F_SETFL, fcntl(console_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
        return true;
    }
    ~Relay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (console_ >= 0) close(console_);
        if (sim_ >= 0) close(sim_);
    }

    // Stray bytes to the console at once, between replies.
    void InjectNoise() { noise_ = true; }

    std::atomic<Mode> mode{Mode::Pass};
    std::atomic<int> stallMs{150};
    std::atomic<int> spoiled{0};  // replies spoiled and noises sent so far
    std::string consolePath;

  private:
    void toConsole(const ByteArray& b) {
        std::size_t done = 0;
        const auto end = Clock::now() + 1s;
        while (done < b.size() && Clock::now() < end) {
            const auto n = write(console_, b.data() + done, b.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                std::this_thread::sleep_for(1ms);
        }
    }

    void reply(ByteArray r) {
        const Mode m = mode.load();
        if (m != Mode::Pass) ++spoiled;  // counted before the spoiling, which may take a while
        switch (m) {
            case Mode::Pass:
                toConsole(r);
                return;
            case Mode::NoiseBefore:  // stray bytes right before the reply
                r.insert(r.begin(), kNoise.begin(), kNoise.end());
                toConsole(r);
                break;
            case Mode::Cut:
                r.resize(r.size() / 2);
                toConsole(r);
                break;
            case Mode::Join:  // held back, and sent with the next one
                if (held_.empty()) {
                    held_ = r;
                    return;
                }
                held_.insert(held_.end(), r.begin(), r.end());
                toConsole(held_);
                held_.clear();
                break;
            case Mode::Flip:
                r[r.size() / 2] ^= 0x10;
                toConsole(r);
                break;
            case Mode::Stall:  // a pause longer than the silence in mid-reply
                toConsole(ByteArray(r.begin(), r.begin() + 3));
                std::this_thread::sleep_for(std::chrono::milliseconds(stallMs.load()));
                toConsole(ByteArray(r.begin() + 3, r.end()));
                break;
        }
    }

    void run() {
        ByteArray fromSim;
        auto lastFromSim = Clock::now();
        std::array<std::uint8_t, 512> buf{};
        while (!stop_) {
            std::array<pollfd, 2> p{{{console_, POLLIN, 0}, {sim_, POLLIN, 0}}};
            poll(p.data(), p.size(), 5);
            if (p[0].revents & POLLIN) {
                const auto n = read(console_, buf.data(), buf.size());
                if (n > 0) (void)!write(sim_, buf.data(), static_cast<std::size_t>(n));
            }
            if (p[1].revents & POLLIN) {
                const auto n = read(sim_, buf.data(), buf.size());
                if (n > 0) {
                    fromSim.insert(fromSim.end(), buf.begin(), buf.begin() + n);
                    lastFromSim = Clock::now();
                }
            }
            if (!fromSim.empty() && Clock::now() - lastFromSim > 15ms) {
                reply(fromSim);
                fromSim.clear();
            }
            if (noise_.exchange(false)) {
                toConsole(kNoise);
                ++spoiled;
            }
        }
    }

    int console_ = -1;
    int sim_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> noise_{false};
    ByteArray held_;
    const ByteArray kNoise = {0x55, 0x01, 0xFF, 0x03, 0x00, 0x7E};
};

class LineFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(dir.isValid());
        link = dir.filePath("line").toStdString();
    }
    void TearDown() override {
        if (core) core->Unload();
        if (HasFailure())
            for (const auto& l : host.lines) std::printf("monitor: %s\n", l.c_str());
    }

    // A simulator at `baud` on the test's link, replacing the link's target.
    std::unique_ptr<sim::SimProgram> StartSim(int baud) {
        auto s = std::make_unique<sim::SimProgram>(TK52_SIM_PROGRAM);
        const std::string error =
            s->Start({"--baud", std::to_string(baud), "--no-drift", "--temps", kTemps});
        EXPECT_EQ(error, "");
        std::filesystem::remove(link);
        std::filesystem::create_symlink(s->Path(), link);
        return s;
    }

    // The core on COM1 = `device`, opened at `baud`.
    void OpenConsole(const std::string& device, int baud) {
        lib = std::make_unique<QtSerialLibrary>(QtSerialLibrary::PortMap{{1, device}});
        core = std::make_unique<ConsoleCore>(loop, *lib, settings, host);
        core->Load();
        for (int i = 0; i < host.PanelCount(PanelList::Combt); ++i)
            if (host.PanelText(PanelList::Combt, i) == std::to_string(baud))
                host.SetPanelIndex(PanelList::Combt, i);
        core->OpenPortClick();
        ASSERT_TRUE(core->Port()->PortOpen());
    }

    static void RunFor(int ms) { test::RunFor(ms); }

    // "读取CH1", until the value shows or the transaction ends another way.
    std::string ReadCh1() {
        const std::size_t lines = host.lines.size();
        core->RunCommand("Command8");
        test::RunUntil(
            [&] {
                if (host.Text(Field::CH1) != " ") return true;
                for (std::size_t i = lines; i < host.lines.size(); ++i)
                    for (auto end :
                         {kMonitorNoReply, kMonitorBadCrc, kMonitorMismatch, kMonitorSendFailed})
                        if (host.lines[i].find(end) != std::string::npos) return true;
                return false;
            },
            5000);
        return host.Text(Field::CH1);
    }
    bool Logged(std::string_view text) const {
        return std::any_of(host.lines.begin(), host.lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    // CPU share of the process over `ms` of the loop running idle.
    double IdleCpuShare(int ms) {
        const double before = CpuSeconds();
        RunFor(ms);
        return (CpuSeconds() - before) / (ms / 1000.0);
    }

    QTemporaryDir dir;
    std::string link;
    RecordingLoop loop;
    MemorySettingsStore settings;
    test::HostRecord host;
    std::unique_ptr<QtSerialLibrary> lib;
    std::unique_ptr<ConsoleCore> core;
};

TEST_F(LineFaults, SimulatorKilledMidReplyThenBackOnTheSameLinkAndThePortReopened) {
    // At 300 bit/s the request takes 267 ms and the reply 233 ms after it.
    auto sim = StartSim(300);
    OpenConsole(link, 300);
    ASSERT_EQ(ReadCh1(), kCh1);

    host.SetText(Field::CH1, "old");
    core->RunCommand("Command8");
    ASSERT_EQ(host.Text(Field::CH1), " ");
    RunFor(420);  // the reply is half out (its characters come from 303 to 536 ms)
    ASSERT_EQ(sim->Stop(SIGKILL), -1);  // died of the signal
    EXPECT_LT(IdleCpuShare(1500), 0.3);
    EXPECT_EQ(host.Text(Field::CH1), " ");  // the part that came is no value

    auto back = StartSim(300);
    core->ClosePortClick();
    core->OpenPortClick();
    ASSERT_TRUE(core->Port()->PortOpen());
    EXPECT_EQ(ReadCh1(), kCh1);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(LineFaults, LinkRemovedWhileOpenThenBack) {
    auto sim = StartSim(9600);
    OpenConsole(link, 9600);
    ASSERT_EQ(ReadCh1(), kCh1);

    EXPECT_EQ(sim->Stop(SIGTERM), 0);
    std::filesystem::remove(link);
    EXPECT_LT(IdleCpuShare(1000), 0.3);
    EXPECT_EQ(ReadCh1(), " ");  // nothing to read it from, and nothing shown
    EXPECT_LT(IdleCpuShare(1000), 0.3);

    core->ClosePortClick();
    core->OpenPortClick();  // the device is gone
    EXPECT_FALSE(core->Port()->PortOpen());

    auto back = StartSim(9600);
    core->OpenPortClick();
    ASSERT_TRUE(core->Port()->PortOpen());
    EXPECT_EQ(ReadCh1(), kCh1);
}

struct SpoilCase {
    const char* name;
    Relay::Mode mode;
    bool noiseBetween;  // stray bytes a second before each read
    int stallMs;
    std::vector<std::string> shown;  // CH1 after each of the reads
};

void PrintTo(const SpoilCase& c, std::ostream* os) {
    *os << c.name;
}

class SpoiledReplies : public LineFaults, public ::testing::WithParamInterface<SpoilCase> {};

// Each read of CH1 through the relay shows the module's value or nothing;
// then, with the relay passing replies again, the value shows.
TEST_P(SpoiledReplies, ShowNothingButTheModulesValueAndTheConsoleCarriesOn) {
    const SpoilCase& c = GetParam();
    auto sim = StartSim(9600);
    Relay relay;
    ASSERT_TRUE(relay.Start(sim->Path()));
    OpenConsole(relay.consolePath, 9600);
    ASSERT_EQ(ReadCh1(), kCh1);

    relay.mode = c.mode;
    relay.stallMs = c.stallMs;
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = Clock::now();
    for (const auto& want : c.shown) {
        if (c.noiseBetween) {
            relay.InjectNoise();
            RunFor(1000);
            EXPECT_EQ(host.Text(Field::CH1), kCh1);  // noise is no value
        }
        EXPECT_EQ(ReadCh1(), want);
        RunFor(500);  // late pieces and noise arrive, and show nothing
        EXPECT_EQ(host.Text(Field::CH1), want);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    EXPECT_LT((CpuSeconds() - cpuBefore) / wall, 0.3);
    EXPECT_GE(relay.spoiled, 2);  // the fault did happen
    if (c.shown.front() == " ") {
        EXPECT_TRUE(Logged(kMonitorBadCrc) || Logged(kMonitorNoReply));  // and says why
    }

    relay.mode = Relay::Mode::Pass;
    RunFor(1000);
    EXPECT_EQ(ReadCh1(), kCh1);
    EXPECT_TRUE(host.boxes.empty());
}

using M = Relay::Mode;
INSTANTIATE_TEST_SUITE_P(
    Line, SpoiledReplies,
    ::testing::Values(SpoilCase{"NoiseBetweenRequests", M::Pass, true, 0, {kCh1, kCh1}},
                      // the noise is dropped and the whole reply after it is the answer
                      SpoilCase{"NoiseRightBeforeTheReply", M::NoiseBefore, false, 0, {kCh1, kCh1}},
                      SpoilCase{"ReplyCutShort", M::Cut, false, 0, {" ", " "}},
                      // the first gets no answer; of the two that then come together the
                      // later is the answer to the second read
                      SpoilCase{"TwoRepliesJoined", M::Join, false, 0, {" ", kCh1}},
                      SpoilCase{"ABitFlipped", M::Flip, false, 0, {" ", " "}},
                      // a reply in pieces waits for its end, however long the pause
                      SpoilCase{"Pause150msInMidReply", M::Stall, false, 150, {kCh1, kCh1}},
                      SpoilCase{"Pause700msInMidReply", M::Stall, false, 700, {kCh1, kCh1}}),
    [](const ::testing::TestParamInfo<SpoilCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tk52
