// The device search under the real Qt event loop, against the schedule that
// its waits add up to (the same scenario run in virtual time).
//
// Counters:
//   schedule_ms  click to "检测完成!" in virtual time: the waits alone
//   real_ms      the same under the Qt loop
//   overhead_pct (real - schedule) / schedule
//   step_max_ms  the longest step of the search (one tick of Timer1, its
//                yields included)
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

#include "ScriptedLine.h"
#include "SearchRig.h"
#include "tk52/loop/QtEventLoop.h"
#include "tk52/loop/VirtualEventLoop.h"

namespace {

using tk52::ByteArray;
using tk52::EventLoop;
using tk52::test::FakeWindow;
using tk52::test::ScriptedLine;

const ByteArray kProbe = {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};

// Ports 1 to 16: absent (0), silent (1), or answering at 600 bit/s (2).
using Layout = std::vector<int>;

void Wire(ScriptedLine& line, const Layout& layout) {
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const auto port = static_cast<std::int32_t>(i + 1);
        if (layout[i] == 1) line.Silent(port);
        if (layout[i] == 2) {
            line.Answer(port, [](const ByteArray& written, std::int32_t rate) {
                std::vector<ScriptedLine::Chunk> out;
                if (rate == 600 && written == kProbe)
                    out.push_back(
                        {100, tk52::BuildFrame("00 03 0A 00 34 01 03 3A 7C 00 01 00 05").value()});
                return out;
            });
        }
    }
}

std::uint64_t ScheduleMs(const Layout& layout) {
    tk52::VirtualEventLoop loop;
    ScriptedLine line(loop);
    Wire(line, layout);
    FakeWindow win(loop, line, {"COM1", "COM2", "COM3"});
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
    tk52::QtEventLoop loop;
    ScriptedLine line(loop);
    Wire(line, layout);
    FakeWindow win(loop, line, {"COM1", "COM2", "COM3"});

    QElapsedTimer clock;
    RealRun run;
    // Timer1's listeners: the window's handler, then `pre`, then (from the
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
    run.found = win.CombtSelected() == "600" && win.ComboPortSelected() == "COM3";
    return run;
}

void Search(benchmark::State& state, Layout layout) {
    const double schedule = static_cast<double>(ScheduleMs(layout));
    RealRun worst;
    double total = 0;
    for (auto _ : state) {
        const RealRun run = RunReal(layout);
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
    return Layout(16, 0);
}
Layout AllSilent() {
    return Layout(16, 1);
}
Layout HitAtCom3() {
    Layout l(16, 0);
    l[0] = 1;
    l[1] = 1;
    l[2] = 2;
    return l;
}

}  // namespace

BENCHMARK_CAPTURE(Search, NoPortAtAll, NoPort())
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, HitAtCom3At600, HitAtCom3())
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, SixteenSilentPorts, AllSilent())
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
