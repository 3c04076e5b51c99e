// tk52-gateway's figures:
//  wire     one line of 32 tk52-sim modules at 9600 bit/s on a pseudo-terminal,
//           read by the tk52-gateway program as fast as the line allows, into
//           a local Mosquitto: readings a second against the wire's bound
//           (bytes x 10 / rate and the module's turnaround), the program's
//           CPU per 1,000 readings and its memory;
//  memory   10^6 readings of 32 simulated modules in virtual time through the
//           whole path (poller, client, JSON, journal, MQTT to a local
//           Mosquitto): the resident memory every 10^5 readings;
//  backlog  10^5 readings journalled while the broker is away, then the
//           time until a local Mosquitto has acknowledged them all.
//  rates    the same line in virtual time at each rate of the module.
// Run: tk52_gateway_bench [wire SECONDS | rates | memory | backlog] (all by default).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tk52/gateway/LinePoller.h"
#include "tk52/gateway/Publisher.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/ListTexts.h"
#include "tk52/sim/Module.h"
#include "tk52/sim/SimLine.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/test/Mosquitto.h"
#include "tk52/test/SimBus.h"

// Compares the gateway's throughput, memory and catch-up time with what the serial line and a
// broker allow. Wire runs the real programs as child processes and takes its counts from the stats
// messages the gateway publishes. Rates and Memory run the poller inside this process on a virtual
// event loop, where time moves only through Advance, so hours of line traffic take far less real
// time. Memory and Backlog both send through a Journal and a Publisher, which must be stopped
// before their temporary directory is removed. Each run returns 0 or 1, and main joins the results
// into the exit code.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tk52::gateway::Config;

// Stations are numbered from 1 to this value in the wire, virtual-time and memory runs alike, so
// their figures describe the same load.
constexpr int kModules = 32;

std::string TempDir() {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/tk52-gateway-bench-XXXXXX";
    return ::mkdtemp(tmpl) ? tmpl : "/tmp";
}

// Resident memory of `pid` ("self" for this process) in kB, from /proc.
long RssKb(const std::string& pid = "self") {
    std::ifstream in("/proc/" + pid + "/status");
    // For a line such as "VmRSS:   12345 kB", substr(6) drops the label and stol skips the blanks
    // and stops at the unit, giving 12345. A status without that line, as for a process that has
    // exited, gives -1.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// User and system CPU seconds of `pid`, from /proc.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold blanks or
    // brackets, so the text is cut after the last ')' and the blank behind it. What remains starts
    // at field 3, which is why the loop counts from 3 up to user time (14) and system time (15).
    std::istringstream rest(s.substr(s.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    // The kernel counts both in clock ticks; with 100 ticks a second, 150 + 50 ticks give 2.0 s.
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One reading: a request of 8 characters, an answer of 13, 10 bits each,
// and the module's turnaround.
double WireBoundPerSecond(int rate) {
    // The turnaround is kept in microseconds, hence the division by 1000. At 9600 bit/s the 21
    // characters alone take 210000 / 9600 = 21.875 ms, so even without turnaround there could be
    // no more than 45.7 readings a second.
    const double ms = (8 + 13) * 10.0 * 1000.0 / rate + tk52::sim::kProcessingDelay / 1000.0;
    return 1000.0 / ms;
}

// The same line in virtual time, on the simulated modules with their exact
// timing: what the engine itself leaves of the wire, apart from the
// machine's scheduling.
double VirtualReadingsPerSecond(int rate = 9600) {
    // The objects are declared in order of dependence: loop, line, bus, listener, poller. They are
    // destroyed in reverse, so the poller goes before everything it refers to.
    tk52::VirtualEventLoop loop;
    tk52::sim::SimLine line(loop);
    std::vector<std::int32_t> ports;
    tk52::gateway::LineConfig lc;
    lc.port = "/dev/ttyUSB0";
    for (int a = 1; a <= kModules; ++a) {
        tk52::sim::ModuleConfig mc;
        mc.address = static_cast<std::uint8_t>(a);
        // The module takes its rate as an index into the list of rates, so the number is looked up
        // by its text. A rate that is not in the list leaves the default index, and the module
        // would then not follow lc.baud.
        for (std::size_t i = 0; i < tk52::kDeviceBaudList.size(); ++i)
            if (tk52::kDeviceBaudList[i] == std::to_string(rate)) mc.baudIndex = static_cast<int>(i);
        line.Attach(a, mc);
        ports.push_back(a);
        tk52::gateway::ModuleConfig m;
        m.station = a;
        m.name = "m" + std::to_string(a);
        // 32 modules every 0.05 s ask for 640 readings a second. Even at 115200 bit/s the wire
        // carries fewer than 549, so the line, not the interval, sets the pace.
        m.intervalSeconds = 0.05;
        lc.modules.push_back(m);
    }
    lc.baud = rate;
    tk52::test::SimBus bus(line, ports);
    struct Count : tk52::gateway::LinePoller::Listener {
        void OnReading(std::size_t, const tk52::gateway::Reading&) override { ++n; }
        void OnAvailability(std::size_t, bool) override {}
        void OnLog(const std::string&) override {}
        long n = 0;
    } count;
    tk52::gateway::LinePoller poller(loop, bus, 1, lc, count, [] { return std::chrono::system_clock::now(); });
    poller.Start();
    loop.Advance(5'000);  // past the IDs read at the start
    // Only the difference from this count is used, over 60 virtual seconds: 2700 more readings
    // would give 45.0 a second.
    const long n0 = count.n;
    loop.Advance(60'000);
    return static_cast<double>(count.n - n0) / 60.0;
}

int Rates() {
    std::printf("rates: one line of %d simulated modules in virtual time, read as fast as it allows\n", kModules);
    std::printf("  %7s %16s %16s %8s\n", "bit/s", "wire's bound /s", "readings /s", "of it");
    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        const double bound = WireBoundPerSecond(rate), got = VirtualReadingsPerSecond(rate);
        std::printf("  %7d %16.1f %16.1f %7.1f%%\n", rate, bound, got, 100.0 * got / bound);
    }
    return 0;
}

// Each step needs the one before: the configuration file names the broker's port and the
// simulator's link, and the gateway is spawned only once both are up and the subscriber is
// listening.
int Wire(int seconds) {
    tk52::test::Mosquitto broker;
    if (const auto why = broker.Start(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    tk52::sim::SimProgram sim(TK52_SIM_PROGRAM);
    std::string addresses;
    for (int a = 1; a <= kModules; ++a) addresses += (a > 1 ? "," : "") + std::to_string(a);
    if (const auto why = sim.Start({"--address", addresses}); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const std::string dir = TempDir();
    {
        // The enclosing braces close the stream, so the file is fully written before the gateway
        // is started to read it. The name "bench" set here is also part of the stats topic
        // subscribed to below.
        std::ofstream c(dir + "/g.toml");
        c << "name = \"bench\"\nstats_interval = 1\n[broker]\nhost = \"127.0.0.1\"\nport = " << broker.Port()
          << "\njournal = \"" << dir << "/journal\"\n[[line]]\nport = \"" << sim.Link() << "\"\n";
        for (int a = 1; a <= kModules; ++a)
            c << "[[line.module]]\nstation = " << a << "\nname = \"m" << a << "\"\ninterval = 0.05\n";
    }
    tk52::test::Subscriber stats(broker.Port(), {"tk52/bench/stats"});
    stats.WaitReady();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptor 2 of the child goes to a file, so the gateway's log does not mix with the printed
    // table.
    posix_spawn_file_actions_addopen(&fa, 2, (dir + "/log").c_str(), O_WRONLY | O_CREAT, 0644);
    std::vector<std::string> argv = {TK52_GATEWAY_PROGRAM, dir + "/g.toml"};
    // These pointers lead into the strings of argv, which must stay alive and unchanged until the
    // spawn; the null pointer ends the list.
    std::vector<char*> args = {argv[0].data(), argv[1].data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) return 1;
    posix_spawn_file_actions_destroy(&fa);

    // Adds up the readings of every module in the newest stats message, or gives -1 if none has
    // come. The counts are treated as running totals, so the caller subtracts two results.
    const auto total = [&stats] {
        long n = 0;
        const auto all = stats.Messages();
        if (all.empty()) return -1L;
        const auto modules = QJsonDocument::fromJson(QByteArray::fromStdString(all.back().payload))
                                 .object()["modules"]
                                 .toObject();
        for (const auto& m : modules) n += m.toObject()["readings"].toInt();
        return n;
    };
    // Past the start (the IDs read once), then measured over `seconds`.
    std::this_thread::sleep_for(5s);
    // Waits for a message newer than this moment, so that the count, the CPU time and the clock
    // are taken together. Otherwise the count could be nearly a whole stats period older than the
    // clock.
    const std::size_t before = stats.Messages().size();
    stats.WaitFor([&](auto& m) { return m.size() > before; }, 5s);
    const long n0 = total();
    const double cpu0 = CpuSeconds(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::size_t mid = stats.Messages().size();
    stats.WaitFor([&](auto& m) { return m.size() > mid; }, 5s);
    const long n1 = total();
    const double cpu1 = CpuSeconds(pid);
    // Measured after the wait for the last message, so it is usually a little more than the
    // seconds asked for; the rates divide by this real span.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Read before the signal below, since an exited process no longer reports resident memory.
    const long rss = RssKb(std::to_string(pid));
    ::kill(pid, SIGTERM);
    // The child is reaped before its directory is removed, because its journal and log lie in
    // there.
    int status = 0;
    ::waitpid(pid, &status, 0);
    fs::remove_all(dir);

    const double perSecond = static_cast<double>(n1 - n0) / wall;
    const double bound = WireBoundPerSecond(9600);
    std::printf("wire: %d modules on one line at 9600 bit/s, %.0f s\n", kModules, wall);
    std::printf("  readings a second      %7.2f\n", perSecond);
    std::printf("  wire's bound           %7.2f  (%.3f ms a reading)\n", bound, 1000.0 / bound);
    std::printf("  of the bound           %7.1f %%\n", 100.0 * perSecond / bound);
    const double virt = VirtualReadingsPerSecond();
    std::printf("  in virtual time        %7.2f  (%.1f %%: the engine alone, exact line timing)\n", virt,
                100.0 * virt / bound);
    // For example, 0.6 s of CPU for 1200 readings in 30 s prints 500.0 ms per 1000 readings and
    // 2.00 % of a core.
    std::printf("  CPU per 1000 readings  %7.1f ms (%.2f %% of a core)\n",
                1000.0 * (cpu1 - cpu0) / static_cast<double>(n1 - n0) * 1000.0, 100.0 * (cpu1 - cpu0) / wall);
    std::printf("  resident memory        %7.1f MB\n", rss / 1024.0);
    return 0;
}

// The modules of the memory run: a line that answers every read of station
// 1 to 32 with fixed values after the wire's time at 9600 bit/s, keeping
// nothing (the simulated line records every byte, which is no part of the
// gateway's memory).
class Responder final : public tk52::SerialLibrary {
  public:
    // The timer serves as a one-shot: its tick stops it, makes the waiting answer readable and
    // notifies port 1. Bytes of an earlier answer still unread at that moment are replaced.
    explicit Responder(tk52::VirtualEventLoop& loop) : loop_(loop), timer_(loop.CreateTimer()) {
        conn_ = timer_->Tick().connect([this] {
            timer_->stop();
            ready_ = std::move(pending_);
            pending_.clear();
            NotifyReadyRead(1);
        });
    }
    // This and the other control calls just report success, as there is no device behind them.
    std::int32_t sio_open(std::int32_t) override { return 0; }
    std::int32_t sio_close(std::int32_t) override { return 0; }
    std::int32_t sio_ioctl(std::int32_t, std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_flowctrl(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_DTR(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_RTS(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_getbaud(std::int32_t) override { return 9600; }
    std::int32_t sio_GetWriteTimeouts(std::int32_t, std::int32_t* ms) override {
        *ms = 100;
        return 0;
    }
    std::int32_t sio_SetWriteTimeouts(std::int32_t, std::int32_t) override { return 0; }
    // Builds the answer at once but holds it back until the timer ticks. Anything shorter than 8
    // bytes or with a function other than 03 is accepted and gets no answer, which the caller sees
    // as silence.
    std::int32_t sio_write(std::int32_t, const std::uint8_t* buf, std::int32_t len) override {
        if (len < 8 || buf[1] != 0x03) return len;
        // The low byte of the register count. A request for 4 gives station, 03, 08, then the
        // values 200 to 203 high byte first, then the CRC low byte first: 13 bytes in all.
        const int n = buf[5];
        tk52::ByteArray reply = {buf[0], 0x03, static_cast<std::uint8_t>(2 * n)};
        for (int i = 0; i < n; ++i) {
            reply.push_back(0x00);
            reply.push_back(static_cast<std::uint8_t>(200 + i));
        }
        std::uint8_t lo = 0, hi = 0;
        tk52::GetCRC(reply, static_cast<std::int16_t>(reply.size()), lo, hi);
        reply.push_back(lo);
        reply.push_back(hi);
        pending_ = std::move(reply);
        // The request and the answer on the line, and the module's turnaround.
        timer_->setInterval(static_cast<int>((len + pending_.size()) * 10 * 1000 / 9600 + 3));
        // For 8 bytes out and 13 back the interval is 210000 / 9600 = 21 in whole numbers, plus 3,
        // so 24 ms.
        timer_->start();
        return len;
    }
    // Hands out at most len bytes and keeps the rest for the next call; with nothing ready it
    // returns 0.
    std::int32_t sio_read(std::int32_t, std::uint8_t* buf, std::int32_t len) override {
        const auto n = std::min<std::size_t>(ready_.size(), static_cast<std::size_t>(len));
        std::copy_n(ready_.begin(), n, buf);
        ready_.erase(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<std::int32_t>(n);
    }

  private:
    tk52::VirtualEventLoop& loop_;
    std::unique_ptr<tk52::Timer> timer_;
    tk52::Connection conn_;
    // pending_ is the answer still on its way, ready_ what sio_read may give out. Keeping them
    // apart stops the poller from reading an answer before its time.
    tk52::ByteArray pending_, ready_;
};

// The listener of the memory run: each reading through the publisher.
struct ToBroker : tk52::gateway::LinePoller::Listener {
    explicit ToBroker(tk52::gateway::Publisher& p) : pub(p) {}
    void OnReading(std::size_t m, const tk52::gateway::Reading& r) override {
        // The topic carries the index passed by the poller, not the module's configured name.
        pub.Publish("tk52/bench/m" + std::to_string(m) + "/state", tk52::gateway::StateJson(r));
        ++count;
    }
    void OnAvailability(std::size_t, bool) override {}
    void OnLog(const std::string&) override {}
    tk52::gateway::Publisher& pub;
    // Counts readings handed to the publisher, whether or not the broker has acknowledged them
    // yet.
    long count = 0;
};

int Memory(long readings) {
    tk52::test::Mosquitto broker;
    if (const auto why = broker.Start(); !why.empty()) return 1;
    const std::string dir = TempDir();
    Config config;
    config.name = "bench";
    config.broker.host = "127.0.0.1";
    config.broker.port = broker.Port();
    config.broker.journal = dir + "/journal";
    tk52::gateway::Journal journal(config.broker.journal, config.broker.JournalMaxBytes());
    journal.Open();
    tk52::gateway::Publisher pub(config, journal, [](const std::string&) {});
    pub.Start({}, {});

    tk52::VirtualEventLoop loop;
    Responder bus(loop);
    tk52::gateway::LineConfig lc;
    lc.port = "/dev/ttyUSB0";
    for (int a = 1; a <= kModules; ++a) {
        tk52::gateway::ModuleConfig m;
        m.station = a;
        m.name = "m" + std::to_string(a);
        m.intervalSeconds = 0.05;
        lc.modules.push_back(m);
    }
    ToBroker listener(pub);
    tk52::gateway::LinePoller poller(loop, bus, 1, lc, listener, [] { return std::chrono::system_clock::now(); });
    poller.Start();
    std::printf("memory: %ld readings of %d simulated modules through the journal to a local Mosquitto\n", readings,
                kModules);
    std::printf("  %10s %12s %14s\n", "readings", "resident MB", "journal depth");
    const auto t0 = std::chrono::steady_clock::now();
    // Prints eleven rows, the first at 0 before virtual time has moved, as the baseline. The step
    // is a tenth of the total, so readings must be at least 10 or next would never advance.
    for (long next = 0; next <= readings; next += readings / 10) {
        while (listener.count < next) {
            // One virtual second brings about 41 readings at 24 ms each, so a row may show
            // slightly more than its round number. The wait below runs in real time and is checked
            // once per such step, so the depth can pass 2000 only by about that many.
            loop.Advance(1000);
            // The broker keeps up: the journal does not grow.
            while (pub.Journalled().depth > 2000) std::this_thread::sleep_for(1ms);
        }
        std::printf("  %10ld %12.1f %14llu\n", listener.count, RssKb() / 1024.0,
                    static_cast<unsigned long long>(pub.Journalled().depth));
        std::fflush(stdout);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Now() is in milliseconds, hence 3.6e6 to the hour. A million readings at 24 ms are at least
    // 6.7 hours of line time.
    std::printf("  %.1f s of this machine for %.1f h of the line\n", wall, static_cast<double>(loop.Now()) / 3.6e6);
    pub.Stop();
    fs::remove_all(dir);
    return 0;
}

int Backlog(long readings) {
    tk52::test::Mosquitto broker;  // not started yet
    const std::string dir = TempDir();
    Config config;
    config.name = "bench";
    config.broker.host = "127.0.0.1";
    config.broker.port = broker.Port();
    config.broker.retryMaxSeconds = 1;
    config.broker.journal = dir + "/journal";
    {
        // This journal is closed at the end of the block and opened afresh below, so the readings
        // sent are those found on disk.
        tk52::gateway::Journal journal(config.broker.journal, config.broker.JournalMaxBytes());
        journal.Open();
        tk52::gateway::Reading r;
        // The third temperature is left empty, so the stored JSON also covers a channel without a
        // value.
        r.tenths = {253, 248, std::nullopt, 239};
        r.id = 14972;
        r.station = 1;
        r.line = "/dev/ttyUSB0";
        for (long i = 0; i < readings; ++i) {
            r.time = std::chrono::system_clock::now();
            journal.Append("tk52/bench/m1/state", tk52::gateway::StateJson(r));
        }
    }
    if (const auto why = broker.Start(); !why.empty()) return 1;
    tk52::gateway::Journal journal(config.broker.journal, config.broker.JournalMaxBytes());
    journal.Open();
    // Taken before the publisher starts, because the journal empties as the broker acknowledges.
    const auto bytes = journal.Bytes();
    // The clock starts before the publisher is made, so connecting to the broker counts too.
    // 100000 readings in 4.00 s would print 25000 a second.
    const auto t0 = std::chrono::steady_clock::now();
    tk52::gateway::Publisher pub(config, journal, [](const std::string&) {});
    pub.Start({}, {});
    while (pub.Journalled().depth > 0) std::this_thread::sleep_for(1ms);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    pub.Stop();
    std::printf("backlog: %ld journalled readings (%.1f MB on disk) sent and acknowledged in %.2f s (%.0f a second)\n",
                readings, static_cast<double>(bytes) / 1048576.0, s, static_cast<double>(readings) / s);
    fs::remove_all(dir);
    return 0;
}

}  // namespace

// The runs follow one another, so none disturbs another's timing, and a failed one does not stop
// the rest. The second argument matters only to the wire run, also under "all"; the other runs
// have fixed sizes.
int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "all";
    int rc = 0;
    if (what == "wire" || what == "all") rc |= Wire(argc > 2 ? std::atoi(argv[2]) : 30);
    if (what == "rates" || what == "all") rc |= Rates();
    if (what == "memory" || what == "all") rc |= Memory(1'000'000);
    if (what == "backlog" || what == "all") rc |= Backlog(100'000);
    return rc;
}
