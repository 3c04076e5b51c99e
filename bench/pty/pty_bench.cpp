// The console's reads in real time, side by side in one run, against tk52-sim
// on a pseudo-terminal:
//  1. click to value of "读取CH1" and "读取所有" through the console's own stack
//     (Qt event loop, Qt serial library, the console core the window runs:
//     port object, request/reply client, transactions), at 9600 and 115200
//     bit/s;
//  2. the same reads by tk52ctl (`read temp1`, `read temps`) and by mbpoll
//     (`-1`, the same registers), each the whole process;
//  3. the wire time of each exchange: request and reply at 10 bits a
//     character and the module's 3 ms;
//  4. continuous reading at a 0.2 s interval at 9600 bit/s: the periods
//     between the readings' times and their spread.
// Figures go to standard output; bench/README.md keeps them.
//
//   tk52_pty_bench [clicks]        (20 by default)
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tk52/bench/Process.h"
#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/sim/Module.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/test/HostRecord.h"
#include "tk52/test/QtApp.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    double min = 0, median = 0, mean = 0, max = 0;
};

Stats Of(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2],
            std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size()), v.back()};
}

// One read of the bench: the console's button, the field its answer fills
// last, tk52ctl's name, mbpoll's registers, the reply's characters.
struct Read {
    const char* caption;
    const char* button;
    tk52::Field last;
    const char* ctlName;
    int registers;
};

constexpr Read kReads[] = {
    {"读取CH1", "Command8", tk52::Field::CH1, "temp1", 1},
    {"读取所有", "Command12", tk52::Field::CH4, "temps", 4},
};

double WireMs(int rate, int registers) {
    const double chars = 8 + 5 + 2 * registers;
    return chars * 10 * 1000.0 / rate + static_cast<double>(tk52::sim::kProcessingDelay) / 1000.0;
}

// The console core on COM1 (the simulator's link) at `rate`; nullptr and a
// message when it does not open.
struct Console {
    tk52::QtCoreEventLoop loop;
    tk52::QtSerialLibrary lib;
    tk52::MemorySettingsStore settings;
    tk52::test::HostRecord host;
    tk52::ConsoleCore core{loop, lib, settings, host};
};

bool Open(Console& c, int rate) {
    c.core.Load();
    c.host.SetText(tk52::Field::Slaveaddr, "1");
    for (int i = 0; i < c.host.PanelCount(tk52::PanelList::Combt); ++i)
        if (c.host.PanelText(tk52::PanelList::Combt, i) == std::to_string(rate))
            c.host.SetPanelIndex(tk52::PanelList::Combt, i);
    c.core.OpenPortClick();
    return c.core.Port() && c.core.Port()->PortOpen();
}

// Click to value of `read`, `clicks` times, each click 20 to 120 ms after the
// last value; -1s when a value did not show.
std::vector<double> Clicks(Console& c, const Read& read, int clicks, std::mt19937& rng) {
    std::uniform_int_distribution<int> pause(20, 120);
    std::vector<double> out;
    const auto shown = [&] { return c.host.Text(read.last) != " "; };
    for (int i = 0; i < clicks + 1; ++i) {
        tk52::test::RunFor(pause(rng));
        const auto t0 = Clock::now();
        c.core.RunCommand(read.button);
        if (!tk52::test::RunUntil(shown, 3000)) return {};
        if (i > 0) out.push_back(Ms(Clock::now() - t0));  // the first wakes the line
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int clicks = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    std::mt19937 rng(12345);

    std::printf("click to value, %d reads each, ms: min / median / mean / max\n", clicks);
    std::printf("%-6s %-9s %7s | %-27s | %-27s | %-27s | %s\n", "rate", "read", "wire", "console",
                "tk52ctl (process)", "mbpoll -1 (process)",
                "console/tk52ctl, console/wire, tk52ctl/mbpoll (medians)");
    for (const int rate : {9600, 115200}) {
        tk52::sim::SimProgram sim(TK52_SIM_PROGRAM);
        if (const std::string e = sim.Start({"--baud", std::to_string(rate), "--no-drift"});
            !e.empty()) {
            std::fprintf(stderr, "tk52-sim: %s\n", e.c_str());
            return 1;
        }
        setenv("TK52_PORTS", ("1=" + sim.Link()).c_str(), 1);
        for (const Read& read : kReads) {
            Stats console;
            {
                Console c;
                if (!Open(c, rate)) {
                    std::fprintf(stderr, "COM1 did not open at %d\n", rate);
                    return 1;
                }
                const std::vector<double> v = Clicks(c, read, clicks, rng);
                if (v.empty()) {
                    std::fprintf(stderr, "%s: no value at %d\n", read.button, rate);
                    return 1;
                }
                console = Of(v);
                c.core.ClosePortClick();
            }
            std::vector<double> ctl, mb;
            for (int i = 0; i < clicks; ++i) {
                const double a =
                    tk52::bench::TimedRun({TK52CTL_PROGRAM, "--port", sim.Link(), "--baud",
                                           std::to_string(rate), "read", read.ctlName});
                const double b = tk52::bench::TimedRun(
                    {"mbpoll", "-m", "rtu", "-a", "1", "-b", std::to_string(rate), "-P", "none",
                     "-0", "-r", "40", "-c", std::to_string(read.registers), "-1", sim.Link()});
                if (a < 0) {
                    std::fprintf(stderr, "tk52ctl read %s failed at %d\n", read.ctlName, rate);
                    return 1;
                }
                ctl.push_back(a);
                if (b >= 0) mb.push_back(b);
            }
            const Stats t = Of(ctl), m = Of(mb);
            const double wire = WireMs(rate, read.registers);
            std::printf(
                "%-6d %-9s %7.1f | %5.1f %5.1f %5.1f %6.1f | %5.1f %5.1f %5.1f %6.1f | %5.1f %5.1f "
                "%5.1f %6.1f | %.2f, %.2f, %.2f\n",
                rate, read.ctlName, wire, console.min, console.median, console.mean, console.max,
                t.min, t.median, t.mean, t.max, m.min, m.median, m.mean, m.max,
                console.median / t.median, console.median / wire,
                m.median > 0 ? t.median / m.median : 0.0);
        }
        unsetenv("TK52_PORTS");
    }

    // Continuous reading at 0.2 s, 9600 bit/s: the times of the readings.
    tk52::sim::SimProgram sim(TK52_SIM_PROGRAM);
    if (const std::string e = sim.Start({"--baud", "9600", "--no-drift"}); !e.empty()) {
        std::fprintf(stderr, "tk52-sim: %s\n", e.c_str());
        return 1;
    }
    setenv("TK52_PORTS", ("1=" + sim.Link()).c_str(), 1);
    Console c;
    if (!Open(c, 9600)) {
        std::fprintf(stderr, "COM1 did not open at 9600\n");
        return 1;
    }
    constexpr int kIntervalMs = 200;
    constexpr int kRunMs = 20'000;
    c.core.StartReadingClick(kIntervalMs);
    tk52::test::RunFor(kRunMs);
    c.core.StopReadingClick();
    const auto& history = c.core.Live().History();
    std::vector<double> periods;
    int unanswered = 0;
    for (std::size_t i = 0; i < history.Size(); ++i) {
        if (history.At(i).Unanswered()) ++unanswered;
        if (i > 0)
            periods.push_back(static_cast<double>(history.At(i).atMs - history.At(i - 1).atMs));
    }
    const Stats p = Of(periods);
    double var = 0;
    for (double v : periods) var += (v - p.mean) * (v - p.mean);
    const double sd = periods.empty() ? 0 : std::sqrt(var / static_cast<double>(periods.size()));
    double worst = 0;
    for (double v : periods) worst = std::max(worst, std::abs(v - kIntervalMs));
    std::printf(
        "\ncontinuous reading at %d ms, 9600 bit/s, %d s: %zu readings (%d without an "
        "answer)\n",
        kIntervalMs, kRunMs / 1000, history.Size(), unanswered);
    std::printf(
        "  period ms: min %.0f / median %.0f / mean %.1f / max %.0f; sd %.1f ms (%.1f %%), "
        "worst %.0f ms off (%.1f %%)\n",
        p.min, p.median, p.mean, p.max, sd, 100 * sd / kIntervalMs, worst,
        100 * worst / kIntervalMs);
    unsetenv("TK52_PORTS");
    return 0;
}
