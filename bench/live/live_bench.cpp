// Continuous reading with a full 24-hour history (86,400 readings) against an
// empty one: the cost of adding a reading, of one repaint of the trend window
// at each span, and the memory the history holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "tk52/live/LiveReadings.h"

#if TK52_BENCH_WITH_TREND
#include <QApplication>
#include <QLineSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QValueAxis>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/ui/TrendWindow.h"
#endif

namespace {

constexpr std::int64_t kT0 = 1'798'700'000'000;
constexpr std::int64_t kDay = 86'400;

// Heap in use by the process, in bytes.
double HeapBytes() {
    const struct mallinfo2 mi = mallinfo2();
    return static_cast<double>(mi.uordblks + mi.hblkhd);
}

// Reading i of a drifting module at one reading a second; channel 3 opens
// for a minute now and then.
tk52::Reading ReadingAt(std::int64_t i) {
    tk52::Reading r;
    r.atMs = kT0 + i * 1000;
    for (int ch = 0; ch < tk52::kChannelCount; ++ch) {
        const double v = 250 + 10 * ch + 30 * std::sin(static_cast<double>(i) / (600.0 + 97 * ch));
        r.tenths[static_cast<std::size_t>(ch)] = static_cast<std::int16_t>(v);
    }
    if (i % 3600 < 60) r.tenths[2] = tk52::Reading::kOpen;
    r.runStart = i == 0;
    return r;
}

void Fill(tk52::LiveReadings& live, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) live.Add(ReadingAt(i));
}

// Adding one reading; arg 0: readings held (0 or a full day). The empty
// history is emptied again every 1000 readings, so it stays nearly empty.
void BM_AddReading(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    const double before = HeapBytes();
    auto live = std::make_unique<tk52::LiveReadings>();
    if (full) Fill(*live, kDay);
    const double held = HeapBytes() - before;
    std::int64_t i = kDay;
    for (auto _ : state) {
        live->Add(ReadingAt(i++));
        if (!full && live->History().Size() >= 1000) {
            state.PauseTiming();
            live = std::make_unique<tk52::LiveReadings>();
            state.ResumeTiming();
        }
    }
    state.counters["held"] = static_cast<double>(live->History().Size());
    if (full) {
        state.counters["history_MB"] = held / 1e6;
        state.counters["bytes_per_reading"] = held / static_cast<double>(kDay);
    }
}
BENCHMARK(BM_AddReading)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// What a repaint asks of the history over the whole day: the four lines in
// 1,500 points each and the figures. arg 0: span in seconds.
void BM_LinesAndFigures(benchmark::State& state) {
    tk52::LiveReadings live;
    Fill(live, kDay);
    const std::int64_t to = live.History().Latest().atMs;
    const std::int64_t from = to - state.range(0) * 1000;
    std::size_t points = 0;
    for (auto _ : state) {
        points = 0;
        for (int ch = 0; ch < tk52::kChannelCount; ++ch)
            for (const auto& run : live.History().Line(ch, from, to, 1500)) points += run.size();
        benchmark::DoNotOptimize(live.History().Stats(from, to));
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_LinesAndFigures)
    ->ArgName("span_s")
    ->Arg(60)
    ->Arg(600)
    ->Arg(3600)
    ->Arg(kDay)
    ->Unit(benchmark::kMicrosecond);

#if TK52_BENCH_WITH_TREND
// One repaint of the shown trend window after a reading: the lines and the
// figures from the history, then the paint. arg 0: span (0 1 min, 1 10 min,
// 2 1 h, 3 all); arg 1: a full day held, or only the readings of the span's
// first minute (nearly empty).
void BM_TrendRepaint(benchmark::State& state) {
    using Span = tk52::TrendWindow::Span;
    const Span spans[] = {Span::Minute, Span::TenMinutes, Span::Hour, Span::All};
    const bool full = state.range(1) != 0;
    tk52::VirtualEventLoop loop;
    tk52::LiveReadings live;
    Fill(live, full ? kDay : 60);
    tk52::TrendWindow window(live, loop);
    window.SetSpan(spans[state.range(0)]);
    window.show();
    QApplication::processEvents();
    std::size_t points = 0;
    for (auto _ : state) {
        window.Refresh();
        QApplication::processEvents();
        window.repaint();
    }
    for (int ch = 0; ch < tk52::kChannelCount; ++ch)
        for (auto* s : window.Runs(ch)) points += static_cast<std::size_t>(s->count());
    state.counters["points"] = static_cast<double>(points);
    state.counters["max_points_per_line"] = static_cast<double>(window.MaxPoints());
}
BENCHMARK(BM_TrendRepaint)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"span", "full"})
    ->Unit(benchmark::kMillisecond);

// The worst repaint: everything drawn again, as when the operator resizes
// the window. Each time the window is a pixel wider or narrower, so every
// line is thinned again for the new width, every series replaced whole and
// laid out again, then painted. arg 0: a full day held, or one minute.
void BM_TrendRedrawAll(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    tk52::VirtualEventLoop loop;
    tk52::LiveReadings live;
    Fill(live, full ? kDay : 60);
    tk52::TrendWindow window(live, loop);
    window.SetSpan(tk52::TrendWindow::Span::All);
    window.resize(900, 620);
    window.show();
    QApplication::processEvents();
    int width = 900;
    for (auto _ : state) {
        width = width == 900 ? 901 : 900;
        window.resize(width, 620);
        QApplication::processEvents();
        window.repaint();
    }
    std::size_t points = 0;
    for (int ch = 0; ch < tk52::kChannelCount; ++ch)
        for (auto* s : window.Runs(ch)) points += static_cast<std::size_t>(s->count());
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_TrendRedrawAll)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Adding one reading while the trend window shows the whole history, as
// continuous reading does once a second: the add, the window's update and
// its repaint. arg 0: a full day held, or an empty history (emptied again
// every 1000 readings, untimed). Counts what each reading changed in the
// chart: points replaced, added and removed over the four lines, and ranges
// set on the two axes.
void BM_AddReadingShown(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    tk52::VirtualEventLoop loop;
    auto live = std::make_unique<tk52::LiveReadings>();
    if (full) Fill(*live, kDay);
    auto window = std::make_unique<tk52::TrendWindow>(*live, loop);
    window->SetSpan(tk52::TrendWindow::Span::All);
    window->show();
    QApplication::processEvents();
    std::int64_t replaced = 0, added = 0, removed = 0, axisSets = 0, readings = 0;
    std::vector<QMetaObject::Connection> counted;
    const auto count = [&] {
        for (const QMetaObject::Connection& c : counted) QObject::disconnect(c);
        counted.clear();
        for (int ch = 0; ch < tk52::kChannelCount; ++ch)
            for (QLineSeries* s : window->Runs(ch)) {
                counted.push_back(QObject::connect(s, &QXYSeries::pointReplaced, [&] { ++replaced; }));
                counted.push_back(QObject::connect(s, &QXYSeries::pointsReplaced,
                                                   [&, s] { replaced += s->count(); }));
                counted.push_back(QObject::connect(s, &QXYSeries::pointAdded, [&] { ++added; }));
                counted.push_back(QObject::connect(s, &QXYSeries::pointsRemoved,
                                                   [&](int, int n) { removed += n; }));
            }
        for (QAbstractAxis* a : window->Chart()->axes()) {
            if (auto* t = qobject_cast<QDateTimeAxis*>(a))
                counted.push_back(QObject::connect(t, &QDateTimeAxis::rangeChanged, [&] { ++axisSets; }));
            if (auto* v = qobject_cast<QValueAxis*>(a))
                counted.push_back(QObject::connect(v, &QValueAxis::rangeChanged, [&] { ++axisSets; }));
        }
    };
    count();
    std::int64_t i = full ? kDay : 0;
    for (auto _ : state) {
        live->Add(ReadingAt(i++));
        loop.Advance(1000);  // the reading's second, in which the window's update falls
        QApplication::processEvents();
        window->repaint();
        ++readings;
        if (!full && live->History().Size() >= 1000) {
            state.PauseTiming();
            window.reset();
            live = std::make_unique<tk52::LiveReadings>();
            window = std::make_unique<tk52::TrendWindow>(*live, loop);
            window->SetSpan(tk52::TrendWindow::Span::All);
            window->show();
            QApplication::processEvents();
            i = 0;
            state.ResumeTiming();
        }
        if (readings % 64 == 0) count();  // series come and go with the gaps
    }
    const double n = static_cast<double>(std::max<std::int64_t>(readings, 1));
    state.counters["replaced_per_reading"] = static_cast<double>(replaced) / n;
    state.counters["added_per_reading"] = static_cast<double>(added) / n;
    state.counters["removed_per_reading"] = static_cast<double>(removed) / n;
    state.counters["axis_sets_per_reading"] = static_cast<double>(axisSets) / n;
}
BENCHMARK(BM_AddReadingShown)->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The worst case of gaps: a loose wire, every other reading of each channel
// an open sensor, so that every value is a run of its own (ten minutes: 300
// runs a line, 1,200 series).
void BM_TrendRepaintLooseWire(benchmark::State& state) {
    tk52::VirtualEventLoop loop;
    tk52::LiveReadings live;
    for (std::int64_t i = 0; i < 600; ++i) {
        tk52::Reading r = ReadingAt(i);
        if (i % 2 == 1) r.tenths.fill(tk52::Reading::kOpen);
        live.Add(r);
    }
    tk52::TrendWindow window(live, loop);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.Refresh();
        QApplication::processEvents();
        window.repaint();
    }
    std::size_t runs = 0;
    for (int ch = 0; ch < tk52::kChannelCount; ++ch) runs += window.Runs(ch).size();
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_TrendRepaintLooseWire)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
#if TK52_BENCH_WITH_TREND
    // The offscreen platform says this at every show; it is no finding.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (!m.contains(QLatin1String("propagateSizeHints")))
            fprintf(stderr, "%s\n", qPrintable(m));
    });
    QApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
