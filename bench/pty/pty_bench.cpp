// "读取CH1" from the click to the value shown, in real time, through the
// console's own stack: Qt event loop, Qt serial library and the console core
// the window runs (port object, timers, transactions), against tk52-sim on a
// pseudo-terminal mapped as COM1 at 9600 bit/s.
//
// The timers set a floor: the request (8 characters) and the reply (7) at
// 10 bits each and the module's 3 ms turnaround; then, from the poll that
// reads the reply's last byte, 150 ms until a poll sees more than 100 ms of
// silence; then 300 ms of Timer1: 468.6 ms. On top of it comes the wait for
// the first poll after the last byte (0 to 50 ms, the click's phase against
// the poll). Everything beyond that is what the stack itself adds.
//
// In real time the second poll after the read is about as often 100.3 ms as
// 99.7 ms later; when the tick counter has moved on by 101 ms it already sees
// more than 100 ms of silence, and the value comes one poll (50 ms) earlier.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/serial/cComm.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/test/HostRecord.h"
#include "tk52/test/QtApp.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBitsPerChar = 10.0;
constexpr double kRate = 9600.0;
constexpr double kRequestChars = 8.0;
constexpr double kReplyChars = 7.0;  // 01 03 02 hi lo CRC
constexpr double kTurnaroundMs = 3.0;
constexpr double kWireMs =
    (kRequestChars + kReplyChars) * kBitsPerChar * 1000.0 / kRate + kTurnaroundMs;
constexpr double kPollMs = tk52::cComm::kPollIntervalMs;
constexpr double kSilenceSeenMs = 3 * kPollMs;  // the first poll with more than 100 ms of silence
constexpr int kTimer1Ms = tk52::ConsoleCore::kTimer1IntervalMs;
constexpr double kFloorMs = kWireMs + kSilenceSeenMs + kTimer1Ms;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The Qt serial library with the moment of the last write and of the last
// read that returned bytes. Every call goes straight through.
class StampedLibrary : public tk52::SerialLibrary {
  public:
    std::int32_t sio_open(std::int32_t p) override { return lib.sio_open(p); }
    std::int32_t sio_close(std::int32_t p) override { return lib.sio_close(p); }
    std::int32_t sio_ioctl(std::int32_t p, std::int32_t b, std::int32_t m) override {
        return lib.sio_ioctl(p, b, m);
    }
    std::int32_t sio_flowctrl(std::int32_t p, std::int32_t m) override {
        return lib.sio_flowctrl(p, m);
    }
    std::int32_t sio_DTR(std::int32_t p, std::int32_t s) override { return lib.sio_DTR(p, s); }
    std::int32_t sio_RTS(std::int32_t p, std::int32_t s) override { return lib.sio_RTS(p, s); }
    std::int32_t sio_getbaud(std::int32_t p) override { return lib.sio_getbaud(p); }
    std::int32_t sio_GetWriteTimeouts(std::int32_t p, std::int32_t* ms) override {
        return lib.sio_GetWriteTimeouts(p, ms);
    }
    std::int32_t sio_SetWriteTimeouts(std::int32_t p, std::int32_t ms) override {
        return lib.sio_SetWriteTimeouts(p, ms);
    }
    std::int32_t sio_write(std::int32_t p, const std::uint8_t* buf, std::int32_t len) override {
        const std::int32_t r = lib.sio_write(p, buf, len);
        lastWrite = Clock::now();
        return r;
    }
    std::int32_t sio_read(std::int32_t p, std::uint8_t* buf, std::int32_t len) override {
        const std::int32_t r = lib.sio_read(p, buf, len);
        if (r > 0) lastRead = Clock::now();
        return r;
    }

    tk52::QtSerialLibrary lib;
    Clock::time_point lastWrite{}, lastRead{};
};

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const auto sec = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

struct Stats {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double sum = 0;
    int n = 0;
    void Add(double v) {
        min = std::min(min, v);
        max = std::max(max, v);
        sum += v;
        ++n;
    }
    double Mean() const { return n > 0 ? sum / n : 0; }
};

// One iteration: "读取CH1" clicked, the event loop run until CH1 is no longer
// blank; the manual time is the wall time between. Before each click the loop
// runs for 100 to 150 ms more (untimed) so that clicks fall at every phase of
// the poll. Counters, in ms unless named otherwise: the click-to-value time
// and its excess over the floor; the excess over the floor of the poll that
// did raise OnComm (second or third after the read; early_oncomm counts the
// second); the wait for the first poll after the reply; the read-to-OnComm
// and OnComm-to-value legs; `late`, what the timers and the write add beyond
// whole poll periods and the 300 ms; and the CPU time of this process per
// round trip, in us.
void BM_ReadCh1OverPty(benchmark::State& state) {
    tk52::sim::SimProgram sim(TK52_SIM_PROGRAM);
    const std::string error =
        sim.Start({"--baud", "9600", "--no-drift", "--temps", "25.3,24.8,-5.1,0"});
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    setenv("TK52_PORTS", ("1=" + sim.Link()).c_str(), 1);

    tk52::QtCoreEventLoop loop;
    StampedLibrary lib;
    tk52::MemorySettingsStore settings;
    tk52::test::HostRecord host;
    tk52::ConsoleCore core(loop, lib, settings, host);
    core.Load();
    host.SetText(tk52::Field::Slaveaddr, "1");
    host.SetPanelIndex(tk52::PanelList::Combt, 5);  // 9600
    core.OpenPortClick();
    // After the transactions' listener, as a second listener would be.
    Clock::time_point onCommAt{};
    auto stamp = core.Port()->OnComm.connect([&] { onCommAt = Clock::now(); });

    if (host.Selected(tk52::PanelList::ComboPort) != "COM1" || !core.Port()->PortOpen()) {
        state.SkipWithError("COM1 did not open");
        unsetenv("TK52_PORTS");
        return;
    }
    const auto valueShown = [&] { return host.Text(tk52::Field::CH1) != " "; };

    // One untimed round trip first: the line and the module are awake, and
    // the value is the one the module holds.
    core.RunCommand("Command8");
    if (!tk52::test::RunUntil(valueShown, 3000) || host.Text(tk52::Field::CH1) != "25.3") {
        state.SkipWithError("no reading of 25.3 on COM1");
        unsetenv("TK52_PORTS");
        return;
    }

    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> phase(0, static_cast<int>(kPollMs) - 1);
    Stats total, pollWait, silence, timer1Leg, late, ownExcess;
    int early = 0;
    double cpu = 0;
    for (auto _ : state) {
        tk52::test::RunFor(100 + phase(rng));

        const double cpu0 = CpuSeconds();
        const Clock::time_point t0 = Clock::now();
        core.RunCommand("Command8");
        const bool shown = tk52::test::RunUntil(valueShown, 3000);
        const Clock::time_point t1 = Clock::now();
        cpu += CpuSeconds() - cpu0;
        if (!shown || host.Text(tk52::Field::CH1) != "25.3") {
            state.SkipWithError("CH1 not shown within 3 s, or not 25.3");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());

        const double ms = Ms(t1 - t0);
        const double wait = Ms(lib.lastRead - t0) - kWireMs;
        const double quiet = Ms(onCommAt - lib.lastRead);
        const double decode = Ms(t1 - onCommAt);
        // The silence test counts whole milliseconds of the tick counter: the
        // poll 100 ms after the read sees 101 when the count ticked over in
        // between, and OnComm comes one poll early.
        const double quietPolls = std::round(quiet / kPollMs) * kPollMs;
        if (quietPolls < kSilenceSeenMs) ++early;
        const double lateness =
            (quiet - quietPolls) + (decode - kTimer1Ms) + Ms(lib.lastWrite - t0);
        total.Add(ms);
        pollWait.Add(wait);
        silence.Add(quiet);
        timer1Leg.Add(decode);
        late.Add(lateness);
        ownExcess.Add(ms - (kWireMs + quietPolls + kTimer1Ms));
        std::fprintf(stderr,
                     "round trip %2d: %6.1f ms, %+5.1f on the floor; poll wait %4.1f, "
                     "read to OnComm %5.1f, OnComm to value %5.1f\n",
                     total.n, ms, ms - kFloorMs, wait, quiet, decode);
    }
    unsetenv("TK52_PORTS");

    state.counters["floor_ms"] = kFloorMs;
    state.counters["click_ms_min"] = total.min;
    state.counters["click_ms_mean"] = total.Mean();
    state.counters["click_ms_max"] = total.max;
    state.counters["excess_ms_max"] = total.max - kFloorMs;
    // Over the floor of the poll that raised OnComm, second or third.
    state.counters["own_excess_ms_min"] = ownExcess.min;
    state.counters["own_excess_ms_max"] = ownExcess.max;
    state.counters["poll_wait_ms_min"] = pollWait.min;
    state.counters["poll_wait_ms_max"] = pollWait.max;
    state.counters["silence_ms_min"] = silence.min;
    state.counters["silence_ms_max"] = silence.max;
    state.counters["early_oncomm"] = early;
    state.counters["timer1_ms_max"] = timer1Leg.max;
    state.counters["late_ms_max"] = late.max;
    state.counters["cpu_us"] = total.n > 0 ? cpu / total.n * 1e6 : 0;
}
BENCHMARK(BM_ReadCh1OverPty)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
