// The monitor's append with few and with very many lines in the pane, at its
// cap and beyond it, and the processing cost of one command round trip
// through the console core (request, reply, decode, log).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>
#include <QApplication>
#include <QClipboard>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/FakeSerialLibrary.h"
#include "tk52/test/HostRecord.h"
#include "tk52/ui/TrafficMonitor.h"

namespace {

const std::string kSent = "发送: \r\n01 03 00 28 00 01 04 02";

// Heap in use by the process, in bytes.
double HeapBytes() {
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<double>(mi.uordblks + mi.hblkhd);
}

// CPU time of the calling thread, in ms.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Text of `lines` display lines (frame entries of two lines each).
std::string FillText(long lines) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 18);
    for (long i = 0; i < lines / 2; ++i) text += kSent + "\r\n";
    return text;
}

// One append below the cap; arg 0 the lines already in the pane, arg 1
// whether the pane is repainted after each append. The pane is refilled now
// and then (untimed) so that it holds about arg 0 lines throughout.
void BM_MonitorAppend(benchmark::State& state) {
    const long lines = state.range(0);
    const bool repaint = state.range(1) != 0;
    const std::string fill = FillText(lines);
    const int limit = static_cast<int>(lines + std::max(2000L, lines / 20));

    tk52::TrafficMonitor m;
    m.resize(630, 107);
    m.show();
    QApplication::processEvents();
    const double before = HeapBytes();
    m.SetText(fill);
    QApplication::processEvents();
    const double held = HeapBytes() - before;

    for (auto _ : state) {
        m.AddMonitorLine(kSent);
        if (repaint) QApplication::processEvents();
        if (m.document()->blockCount() > limit) {
            state.PauseTiming();
            m.SetText(fill);
            QApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.counters["pane_MB"] = held / 1e6;
    state.counters["bytes_per_line"] = lines > 0 ? held / static_cast<double>(lines) : 0;
}
BENCHMARK(BM_MonitorAppend)
    ->ArgsProduct({{10, 1000, 100000}, {0, 1}})
    ->ArgNames({"lines", "repaint"})
    ->Unit(benchmark::kMicrosecond);

// The pane at its cap as a long run of continuous reading leaves it: filled
// to the cap, with arg 0 lines more pasted at its end by the operator, then
// as many appends of two lines, each repainted as the window's event loop
// would, as replace the whole pane. Each append is timed on its own: the slowest is the
// longest the window stood still; the mean is the steady append at the cap.
// The heap is what the pane holds at the end, every line having been drawn.
void BM_MonitorAtCap(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const long pasted = state.range(0);
    double worstAppend = 0, worstWithPaint = 0, total = 0;
    double worstAppendCpu = 0, worstWithPaintCpu = 0;
    long over16 = 0;
    double held = 0;
    int blocks = 0;
    long appends = 0;
    for (auto _ : state) {
        const double before = HeapBytes();
        auto m = std::make_unique<tk52::TrafficMonitor>();
        m->resize(630, 107);
        m->show();
        m->SetText(FillText(tk52::TrafficMonitor::kMaxLines));
        if (pasted > 0) {
            QApplication::clipboard()->setText(QString::fromStdString(FillText(pasted)));
            m->moveCursor(QTextCursor::End);
            m->paste();
        }
        QApplication::processEvents();
        for (long i = 0; i < tk52::TrafficMonitor::kMaxLines / 2; ++i) {
            const double c0 = ThreadCpuMs();
            const auto t0 = Clock::now();
            m->AddMonitorLine(kSent);
            const auto t1 = Clock::now();
            const double c1 = ThreadCpuMs();
            QApplication::processEvents();
            const auto t2 = Clock::now();
            const double c2 = ThreadCpuMs();
            const double append = std::chrono::duration<double, std::milli>(t1 - t0).count();
            const double withPaint = std::chrono::duration<double, std::milli>(t2 - t0).count();
            worstAppend = std::max(worstAppend, append);
            worstWithPaint = std::max(worstWithPaint, withPaint);
            worstAppendCpu = std::max(worstAppendCpu, c1 - c0);
            worstWithPaintCpu = std::max(worstWithPaintCpu, c2 - c0);
            if (withPaint > 16) ++over16;
            total += withPaint;
            ++appends;
        }
        held = HeapBytes() - before;
        blocks = m->document()->blockCount();
    }
    state.counters["worst_append_ms"] = worstAppend;
    state.counters["worst_append_paint_ms"] = worstWithPaint;
    // The same in CPU time of the thread, which a busy machine does not
    // stretch, and how many appends with their repaint took over 16 ms.
    state.counters["worst_append_cpu_ms"] = worstAppendCpu;
    state.counters["worst_append_paint_cpu_ms"] = worstWithPaintCpu;
    state.counters["over_16ms"] = static_cast<double>(over16);
    state.counters["mean_append_paint_us"] = appends > 0 ? 1000 * total / static_cast<double>(appends) : 0;
    state.counters["lines_at_end"] = blocks;
    state.counters["pane_MB"] = held / 1e6;
    state.counters["bytes_per_line"] = blocks > 0 ? held / blocks : 0;
}
BENCHMARK(BM_MonitorAtCap)
    ->ArgName("pasted")
    ->Arg(0)
    ->Arg(4 * tk52::TrafficMonitor::kMaxLines)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The console core with the monitor pane as its monitor: the window's core
// without the window.
class MonitorHost : public tk52::test::HostRecord {
  public:
    void AddMonitorLine(const std::string& line) override { monitor.AddMonitorLine(line); }
    tk52::TrafficMonitor monitor;
};

// Clicks "读取CH1" and runs the virtual loop until CH1 shows a value.
bool ReadChannelOne(tk52::VirtualEventLoop& loop, tk52::ConsoleCore& core, MonitorHost& host) {
    core.RunCommand("Command8");
    return loop.RunUntil([&] { return host.Text(tk52::Field::CH1) != " "; }, 2000);
}

// A reading of channel 1 through the console core, the module answering at
// once: click, frame out, reply in on the library's ready-read, the client's
// framing, decode and both monitor lines.
void BM_CommandRoundTrip(benchmark::State& state) {
    tk52::VirtualEventLoop loop;
    tk52::FakeSerialLibrary lib;
    lib.AddPort(1);
    const tk52::ByteArray reply = *tk52::BuildFrame("01 03 02 00 FD");
    lib.onWrite = [&](std::int32_t port, const tk52::ByteArray&) { lib.Deliver(port, reply); };
    tk52::MemorySettingsStore settings;
    MonitorHost host;
    tk52::ConsoleCore core(loop, lib, settings, host);
    core.Load();
    host.SetText(tk52::Field::Slaveaddr, "1");
    host.SetPanelIndex(tk52::PanelList::Combt, 5);
    core.OpenPortClick();
    for (auto _ : state) {
        if (!ReadChannelOne(loop, core, host)) {
            state.SkipWithError("no value");
            break;
        }
        benchmark::DoNotOptimize(host.Text(tk52::Field::CH1));
    }
    if (host.Text(tk52::Field::CH1) != "25.3") state.SkipWithError("reply not decoded");
}
BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMicrosecond);

// The same reading from the simulated module at 9600 bit/s: CPU per round
// trip, and the virtual time from click to value.
void BM_CommandRoundTripOverLine(benchmark::State& state) {
    tk52::VirtualEventLoop loop(1000);
    tk52::sim::SimLine line(loop);
    tk52::sim::ModuleConfig config;
    config.drift = false;
    line.Attach(3, config);
    tk52::MemorySettingsStore settings;
    MonitorHost host;
    tk52::ConsoleCore core(loop, line, settings, host);
    core.Load();
    host.SetText(tk52::Field::Slaveaddr, "1");
    host.SetPanelIndex(tk52::PanelList::Combt, 5);
    core.OpenPortClick();
    if (!core.Port()->PortOpen()) state.SkipWithError("port did not open");

    double totalMs = 0, worstMs = 0, bestMs = 1e9;
    std::int64_t n = 0;
    std::uint32_t phase = 1;
    for (auto _ : state) {
        const std::uint64_t t0 = loop.Now();
        if (!ReadChannelOne(loop, core, host)) {
            state.SkipWithError("no value");
            break;
        }
        const double ms = static_cast<double>(loop.Now() - t0);
        totalMs += ms;
        worstMs = std::max(worstMs, ms);
        bestMs = std::min(bestMs, ms);
        ++n;
        phase = (phase * 1103515245u + 12345u) % 2147483648u;
        loop.Advance(1000 + (phase >> 8) % 50);  // the next click at another phase
    }
    state.counters["virtual_ms_mean"] = n > 0 ? totalMs / static_cast<double>(n) : 0;
    state.counters["virtual_ms_max"] = worstMs;
    state.counters["virtual_ms_min"] = n > 0 ? bestMs : 0;
}
BENCHMARK(BM_CommandRoundTripOverLine)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
