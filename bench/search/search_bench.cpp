// The device search under the real Qt event loop, against the schedule that
// its waits add up to (the same scenario run in virtual time).
//
// Scenarios: no port at all; a silent COM1 and the simulated module on COM2
// at each rate of the list, answering at the line's own pace (the search
// ends at the hit, when the found port and rate are shown); all 16 ports
// open and silent.
//
// Counters:
//   schedule_ms  click to "检测完成!" in virtual time: the waits alone
//   real_ms      the same under the Qt loop (for a hit: click to the found
//                port and rate shown, which happens in the same step)
//   overhead_pct (real - schedule) / schedule
//   step_max_ms  the longest step of the search (one tick of Timer1; the
//                parts it posts for later are events of their own)
//   stall_max_ms the longest the loop went without serving a 1 ms heartbeat
//                timer: how long the window could not respond
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Registers.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/SearchRig.h"

namespace {

using tk52::EventLoop;
using tk52::test::ConsoleRig;

// Ports 1 to 16: absent, open with nothing on it, or the simulated module
// answering at the line's own pace at `moduleRate`.
enum class PortIs { Absent, Silent, Module };
struct Layout {
    std::vector<PortIs> ports = std::vector<PortIs>(16, PortIs::Absent);
    int moduleRate = 0;  // bit/s; 0: no module
};

const std::vector<std::string> kComboPorts = {"COM1", "COM2", "COM3"};

int DeviceBaudIndex(int rate) {
    for (std::size_t i = 0; i < tk52::kDeviceBaudList.size(); ++i)
        if (std::string(tk52::kDeviceBaudList[i]) == std::to_string(rate))
            return static_cast<int>(i);
    return -1;
}

void Wire(tk52::sim::SimLine& line, const Layout& layout) {
    for (std::size_t i = 0; i < layout.ports.size(); ++i) {
        const auto port = static_cast<std::int32_t>(i + 1);
        if (layout.ports[i] == PortIs::Silent) line.AttachNothing(port);
        if (layout.ports[i] == PortIs::Module)
            line.Attach(port, {.baudIndex = DeviceBaudIndex(layout.moduleRate)});
    }
}

std::uint64_t ScheduleMs(const Layout& layout) {
    tk52::VirtualEventLoop loop;
    tk52::sim::SimLine line(loop);
    Wire(line, layout);
    ConsoleRig win(loop, line, kComboPorts);
    win.search->Command1_Click();
    loop.RunUntil([&] { return win.search->oAC() == nullptr; }, 3'600'000);
    return win.lines.back().at;
}

struct RealRun {
    double totalMs = 0;
    double stepMaxMs = 0;
    double stallMaxMs = 0;
    bool found = false;
};

RealRun RunReal(const Layout& layout) {
    tk52::QtCoreEventLoop loop;  // no window: message boxes to standard error
    tk52::sim::SimLine line(loop);
    Wire(line, layout);
    ConsoleRig win(loop, line, kComboPorts);

    QElapsedTimer clock;
    RealRun run;
    // Timer1's listeners: the core's transactions, then `pre`, then (from the
    // click) the search's step, then `post`.
    qint64 tickStart = 0;
    tk52::Connection pre = win.Timer1->Tick().connect([&] { tickStart = clock.nsecsElapsed(); });
    auto heartbeat = loop.CreateTimer();
    qint64 lastBeat = 0;
    tk52::Connection beat = heartbeat->Tick().connect([&] {
        const qint64 now = clock.nsecsElapsed();
        run.stallMaxMs = std::max(run.stallMaxMs, (now - lastBeat) / 1e6);
        lastBeat = now;
    });
    heartbeat->setInterval(1);

    clock.start();
    heartbeat->start();
    win.search->Command1_Click();
    tk52::Connection post = win.Timer1->Tick().connect(
        [&] { run.stepMaxMs = std::max(run.stepMaxMs, (clock.nsecsElapsed() - tickStart) / 1e6); });
    while (win.search->oAC() != nullptr)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.totalMs = clock.nsecsElapsed() / 1e6;
    if (layout.moduleRate != 0) {
        std::size_t at = 0;
        while (layout.ports[at] != PortIs::Module) ++at;
        run.found = win.CombtSelected() == std::to_string(layout.moduleRate) &&
                    win.ComboPortSelected() == "COM" + std::to_string(at + 1);
    }
    return run;
}

void Search(benchmark::State& state, Layout layout) {
    const double schedule = static_cast<double>(ScheduleMs(layout));
    RealRun worst;
    double total = 0;
    for (auto _ : state) {
        const RealRun run = RunReal(layout);
        if (layout.moduleRate != 0 && !run.found) {
            state.SkipWithError("the module was not found at its own port and rate");
            return;
        }
        total += run.totalMs;
        worst.stepMaxMs = std::max(worst.stepMaxMs, run.stepMaxMs);
        worst.stallMaxMs = std::max(worst.stallMaxMs, run.stallMaxMs);
        state.SetIterationTime(run.totalMs / 1e3);
    }
    const double real = total / static_cast<double>(state.iterations());
    state.counters["schedule_ms"] = schedule;
    state.counters["real_ms"] = real;
    state.counters["overhead_pct"] = (real - schedule) / schedule * 100.0;
    state.counters["step_max_ms"] = worst.stepMaxMs;
    state.counters["stall_max_ms"] = worst.stallMaxMs;
}

Layout NoPort() {
    return {};
}
Layout AllSilent() {
    return {std::vector<PortIs>(16, PortIs::Silent), 0};
}
// A silent COM1, the module on COM2 at `rate`.
Layout HitOnCom2(int rate) {
    Layout l;
    l.ports[0] = PortIs::Silent;
    l.ports[1] = PortIs::Module;
    l.moduleRate = rate;
    return l;
}

void Register() {
    benchmark::RegisterBenchmark("Search/NoPortAtAll", Search, NoPort())
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    for (int rate : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        benchmark::RegisterBenchmark(("Search/HitOnCom2At/" + std::to_string(rate)).c_str(), Search,
                                     HitOnCom2(rate))
            ->UseManualTime()
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Search/SixteenSilentPorts", Search, AllSilent())
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
