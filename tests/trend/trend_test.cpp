// The trend window on the offscreen platform, over a history made by hand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/test/BoxRecorder.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/TrendWindow.h"

namespace tk52 {
namespace {

namespace fs = std::filesystem;

constexpr std::int16_t O = Reading::kOpen;
constexpr std::int16_t M = Reading::kMissing;
constexpr std::int64_t kT0 = 1'798'708'502'000;  // 2026-12-31 09:15:02 UTC

Reading At(std::int64_t ms, std::array<std::int16_t, 4> t) {
    Reading r;
    r.atMs = ms;
    r.tenths = t;
    return r;
}

class TrendTest : public ::testing::Test {
  protected:
    QString Cell(int ch, const char* column) const {
        auto* table = window.findChild<QTableWidget*>("statsTable");
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->horizontalHeaderItem(c)->text() == QString::fromUtf8(column))
                return table->item(ch, c)->text();
        ADD_FAILURE() << "no column " << column;
        return {};
    }
    std::size_t Points(int ch) const {
        std::size_t n = 0;
        for (QLineSeries* s : window.Runs(ch)) n += static_cast<std::size_t>(s->count());
        return n;
    }
    qint64 AxisSpanMs() const {
        auto* x = qobject_cast<QDateTimeAxis*>(window.Chart()->axes(Qt::Horizontal).at(0));
        return x->min().msecsTo(x->max());
    }
    QValueAxis* AxisY() const {
        return qobject_cast<QValueAxis*>(window.Chart()->axes(Qt::Vertical).at(0));
    }
    void Show() {
        window.show();
        QApplication::processEvents();
    }

    QApplication& app = test::EnsureApp();
    VirtualEventLoop loop;
    test::BoxRecorder shown;
    LiveReadings live;
    TrendWindow window{live, loop};
};

TEST_F(TrendTest, OneLinePerChannelAndTenMinutesAtFirst) {
    EXPECT_EQ(window.windowTitle(), "曲线");
    Show();
    QStringList legend;
    for (QLegendMarker* m : window.Chart()->legend()->markers())
        if (m->isVisible()) legend << m->label();
    EXPECT_EQ(legend, (QStringList{"CH1", "CH2", "CH3", "CH4"}));
    EXPECT_EQ(window.CurrentSpan(), TrendWindow::Span::TenMinutes);
    auto* spans = window.findChild<QComboBox*>("spanList");
    QStringList items;
    for (int i = 0; i < spans->count(); ++i) items << spans->itemText(i);
    EXPECT_EQ(items, (QStringList{"1 分钟", "10 分钟", "1 小时", "全部"}));
    EXPECT_EQ(window.findChild<QPushButton*>("cmdLog")->text(), "记录到文件…");
    EXPECT_EQ(window.findChild<QPushButton*>("cmdExport")->text(), "导出CSV…");
    for (int ch = 0; ch < kChannelCount; ++ch) EXPECT_TRUE(window.Runs(ch).empty());
}

TEST_F(TrendTest, EachReadingIsDrawnAsItArrivesAndAnOpenSensorIsAGap) {
    Show();
    loop.Advance(1000);
    live.Add(At(kT0, {253, 248, 261, 239}));
    EXPECT_EQ(Points(0), 1u);
    for (int i = 1; i < 30; ++i) {
        loop.Advance(1000);
        const std::int16_t ch2 = i >= 10 && i < 15 ? O : static_cast<std::int16_t>(248 + i % 3);
        live.Add(At(kT0 + i * 1000, {static_cast<std::int16_t>(253 + i % 2), ch2, 261, 239}));
    }
    ASSERT_EQ(window.Runs(0).size(), 1u);
    EXPECT_EQ(window.Runs(0)[0]->count(), 30);
    EXPECT_EQ(window.Runs(0)[0]->at(29), QPointF(static_cast<double>(kT0 + 29'000), 25.4));

    const auto ch2 = window.Runs(1);
    ASSERT_EQ(ch2.size(), 2u);
    EXPECT_EQ(ch2[0]->count(), 10);
    EXPECT_EQ(ch2[1]->count(), 15);
    EXPECT_EQ(ch2[0]->color(), ch2[1]->color());  // one line, broken
    EXPECT_NE(window.Runs(0)[0]->color(), ch2[0]->color());
    EXPECT_EQ(Cell(1, "错误"), "5");
    for (QLegendMarker* m : window.Chart()->legend()->markers(ch2[1])) EXPECT_FALSE(m->isVisible());
}

// A gap that scrolls out of the span takes its extra line with it: the chart
// holds no series beyond the runs it shows.
TEST_F(TrendTest, ALineBrokenByAGapIsOneAgainOnceTheGapScrollsOut) {
    Show();
    window.findChild<QComboBox*>("spanList")->setCurrentIndex(0);  // 1 minute
    for (int i = 0; i < 200; ++i) {
        loop.Advance(1000);
        const std::int16_t ch2 = i >= 10 && i < 15 ? O : 248;
        live.Add(At(kT0 + i * 1000, {253, ch2, 261, 239}));
        if (i == 20) {
            ASSERT_EQ(window.Runs(1).size(), 2u);
            EXPECT_EQ(window.Chart()->series().size(), 5);
        }
    }
    EXPECT_EQ(window.Runs(1).size(), 1u);
    EXPECT_EQ(window.Chart()->series().size(), 4);
}

TEST_F(TrendTest, FiguresOfAKnownHistory) {
    live.Add(At(kT0, {253, O, M, -15}));
    live.Add(At(kT0 + 1000, {M, M, M, M}));
    live.Add(At(kT0 + 2000, {251, O, M, -5}));
    live.Add(At(kT0 + 3000, {258, O, M, O}));
    Show();
    struct Row {
        int ch;
        const char *latest, *min, *max, *mean, *open, *missing;
    };
    for (const Row& r : {
             Row{0, "25.8", "25.1", "25.8", "25.40", "0", "1"},
             Row{1, "错误", "-", "-", "-", "3", "1"},
             Row{2, "-", "-", "-", "-", "0", "4"},
             Row{3, "错误", "-1.5", "-0.5", "-1.00", "1", "1"},
         }) {
        SCOPED_TRACE(r.ch);
        EXPECT_EQ(Cell(r.ch, "最新"), r.latest);
        EXPECT_EQ(Cell(r.ch, "最小"), r.min);
        EXPECT_EQ(Cell(r.ch, "最大"), r.max);
        EXPECT_EQ(Cell(r.ch, "平均"), r.mean);
        EXPECT_EQ(Cell(r.ch, "错误"), r.open);
        EXPECT_EQ(Cell(r.ch, "无应答"), r.missing);
    }
    // The y axis fits the values, not the error value nor a zero, from one
    // round tick to another (-5, 0, 5 ... 30).
    EXPECT_LE(AxisY()->min(), -1.5);
    EXPECT_GE(AxisY()->max(), 25.8);
    EXPECT_GT(AxisY()->min(), -10.0);
    EXPECT_LT(AxisY()->max(), 35.0);
    const double step = (AxisY()->max() - AxisY()->min()) / (AxisY()->tickCount() - 1);
    EXPECT_DOUBLE_EQ(step, 5.0);
    EXPECT_DOUBLE_EQ(std::fmod(AxisY()->min(), step), 0.0);
}

// Two hours at one reading a second, received while the window was closed;
// CH1 climbs a tenth a second, so each span has its own figures.
TEST_F(TrendTest, EachSpanShowsItsOwnStretchOfTheHistory) {
    for (std::int16_t i = 0; i < 7200; ++i) live.Add(At(kT0 + i * 1000, {i, 250, 250, 250}));
    Show();
    EXPECT_EQ(Points(0), 601u);  // ten minutes, both ends included

    struct Row {
        TrendWindow::Span span;
        qint64 axisMs;
        std::size_t points;  // 0: thinned to what the chart can draw
        const char *min, *mean;
    };
    for (const Row& r : {
             Row{TrendWindow::Span::Minute, 60'000, 61, "713.9", "716.90"},
             Row{TrendWindow::Span::TenMinutes, 600'000, 601, "659.9", "689.90"},
             Row{TrendWindow::Span::Hour, 3'600'000, 0, "359.9", "539.90"},
             Row{TrendWindow::Span::All, 0, 0, "0.0", "359.95"},
         }) {
        SCOPED_TRACE(static_cast<int>(r.span));
        window.SetSpan(r.span);
        EXPECT_EQ(window.CurrentSpan(), r.span);
        if (r.axisMs > 0) {
            EXPECT_EQ(AxisSpanMs(), r.axisMs);
        } else {
            // the whole history, its ends on the stretches of the thinned line
            const std::int64_t stretch = ReadingHistory::StretchMs(7'199'000, window.MaxPoints());
            EXPECT_GE(AxisSpanMs(), 7'199'000);
            EXPECT_LE(AxisSpanMs(), 7'199'000 + 2 * stretch);
        }
        if (r.points > 0) {
            EXPECT_EQ(Points(0), r.points);
        } else {
            EXPECT_LE(Points(0), window.MaxPoints());
            EXPECT_GE(Points(0), window.MaxPoints() / 2);
        }
        EXPECT_EQ(Cell(0, "最小"), r.min);
        EXPECT_EQ(Cell(0, "最大"), "719.9");
        EXPECT_EQ(Cell(0, "平均"), r.mean);
        EXPECT_LE(AxisY()->min(), QString(r.min).toDouble());
        EXPECT_GE(AxisY()->max(), 719.9);
    }
    // The chart never holds more than it can draw, whatever the span.
    EXPECT_LT(window.MaxPoints(), 7200u);
}

// What a reading changes in the chart, counted from Qt Charts' own signals.
struct ChartChanges {
    std::int64_t points = 0;  // replaced (a whole replacement counts them all), added or removed
    std::int64_t wholeSeries = 0;
    std::int64_t axisSets = 0;
    std::vector<QMetaObject::Connection> connections;

    void Watch(const TrendWindow& window) {
        for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
        connections.clear();
        for (int ch = 0; ch < kChannelCount; ++ch)
            for (QLineSeries* s : window.Runs(ch)) {
                connections.push_back(QObject::connect(s, &QXYSeries::pointReplaced, [this] { ++points; }));
                connections.push_back(QObject::connect(s, &QXYSeries::pointsReplaced, [this, s] {
                    points += s->count();
                    ++wholeSeries;
                }));
                connections.push_back(QObject::connect(s, &QXYSeries::pointAdded, [this] { ++points; }));
                connections.push_back(
                    QObject::connect(s, &QXYSeries::pointsRemoved, [this](int, int n) { points += n; }));
            }
        auto* x = qobject_cast<QDateTimeAxis*>(window.Chart()->axes(Qt::Horizontal).at(0));
        auto* y = qobject_cast<QValueAxis*>(window.Chart()->axes(Qt::Vertical).at(0));
        connections.push_back(QObject::connect(x, &QDateTimeAxis::rangeChanged, [this] { ++axisSets; }));
        connections.push_back(QObject::connect(y, &QValueAxis::rangeChanged, [this] { ++axisSets; }));
    }
    void Reset() { points = wholeSeries = axisSets = 0; }
};

// The points a window shows, line by line, run by run.
std::vector<QList<QPointF>> Shown(const TrendWindow& window) {
    std::vector<QList<QPointF>> lines;
    for (int ch = 0; ch < kChannelCount; ++ch)
        for (QLineSeries* s : window.Runs(ch)) lines.push_back(s->points());
    return lines;
}

// A full day shown whole: a reading changes the lines by its own point only,
// and the axes at most once (mostly not at all); what is drawn is what a
// window drawing it afresh shows.
TEST_F(TrendTest, AReadingAtAFullDayChangesTheLinesByItsOwnPointOnly) {
    LiveReadings day(86'400);
    const auto reading = [](std::int64_t i) {
        std::array<std::int16_t, 4> t{};
        for (int ch = 0; ch < 4; ++ch)
            t[static_cast<std::size_t>(ch)] = static_cast<std::int16_t>(
                250 + 10 * ch + 30 * std::sin(static_cast<double>(i) / (600.0 + 97 * ch)));
        return At(kT0 + i * 1000, t);
    };
    std::int64_t i = 0;
    for (; i < 86'500; ++i) day.Add(reading(i));  // full, the oldest already going
    TrendWindow w(day, loop);
    w.SetSpan(TrendWindow::Span::All);
    w.show();
    QApplication::processEvents();
    ChartChanges changes;
    changes.Watch(w);
    std::int64_t changedReadings = 0, axisMoves = 0;
    constexpr int kReadings = 150;
    for (int n = 0; n < kReadings; ++n, ++i) {
        changes.Reset();
        day.Add(reading(i));
        loop.Advance(1000);
        EXPECT_LE(changes.axisSets, 2) << "reading " << n;
        if (changes.axisSets > 0) ++axisMoves;
        if (changes.axisSets == 0) {
            // The axes stayed put: at most the two points of the stretch the
            // reading fell in changed, a line at a time.
            EXPECT_LE(changes.points, 2 * kChannelCount) << "reading " << n;
            EXPECT_EQ(changes.wholeSeries, 0) << "reading " << n;
        }
        if (changes.points > 0) ++changedReadings;
    }
    EXPECT_GT(changedReadings, 0);  // the lines did follow the readings
    // The time axis moves on a stretch of the thinned line at a time.
    const std::int64_t stretch = ReadingHistory::StretchMs(86'400'000, w.MaxPoints());
    EXPECT_LE(axisMoves, kReadings * 1000 / stretch + 2);
    TrendWindow fresh(day, loop);
    fresh.SetSpan(TrendWindow::Span::All);
    fresh.show();
    QApplication::processEvents();
    EXPECT_EQ(Shown(w), Shown(fresh));
}

// Readings that come faster than the screen refreshes are drawn together,
// once the frame is over.
TEST_F(TrendTest, ReadingsWithinOneFrameAreDrawnTogether) {
    Show();
    loop.Advance(100);
    ChartChanges changes;
    live.Add(At(kT0, {253, 248, 261, 239}));  // drawn at once
    EXPECT_EQ(Points(0), 1u);
    changes.Watch(window);
    for (int i = 1; i <= 5; ++i) live.Add(At(kT0 + i * 100, {253, 248, 261, 239}));
    EXPECT_EQ(Points(0), 1u);  // not yet
    EXPECT_EQ(changes.points, 0);
    loop.Advance(16);
    EXPECT_EQ(Points(0), 6u);
    EXPECT_LE(changes.wholeSeries, kChannelCount);  // one change a line for the five
}

TEST_F(TrendTest, LogsEveryReadingFromTheChosenFileOnAndExportsTheHistory) {
    char tmpl[] = "/tmp/tk52-trend-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const auto lines = [&](const fs::path& p) {
        const std::string t = read(p);
        return std::count(t.begin(), t.end(), '\n');
    };
    QString answer;
    window.chooseFile = [&](const QString&, const QString& suggested) {
        EXPECT_TRUE(suggested.endsWith(".csv"));
        return answer;
    };
    Show();
    auto* cmdLog = window.findChild<QPushButton*>("cmdLog");
    auto* cmdExport = window.findChild<QPushButton*>("cmdExport");

    live.Add(At(kT0, {1, 2, 3, 4}));  // before the log: in the history only
    answer = QString::fromStdString((dir / "log.csv").string());
    cmdLog->click();
    EXPECT_EQ(cmdLog->text(), "停止记录");
    live.Add(At(kT0 + 1000, {253, O, 261, 239}));
    live.Add(At(kT0 + 2000, {254, O, 261, 239}));
    EXPECT_EQ(lines(dir / "log.csv"), 3);
    loop.Advance(16);  // the window shows the readings of a frame at its end
    EXPECT_TRUE(window.findChild<QLabel*>("logStatus")->text().contains("2 行"));
    cmdLog->click();
    EXPECT_EQ(cmdLog->text(), "记录到文件…");
    live.Add(At(kT0 + 3000, {255, O, 261, 239}));
    EXPECT_EQ(lines(dir / "log.csv"), 3);

    answer = QString::fromStdString((dir / "all.csv").string());
    cmdExport->click();
    EXPECT_EQ(lines(dir / "all.csv"), 5);  // header and four readings
    EXPECT_TRUE(shown.boxes.empty());

    // Cancelled dialogs do nothing; a file that cannot be made says so.
    answer.clear();
    cmdLog->click();
    cmdExport->click();
    EXPECT_TRUE(shown.boxes.empty());
    answer = QString::fromStdString((dir / "none" / "x.csv").string());
    cmdLog->click();
    EXPECT_EQ(cmdLog->text(), "记录到文件…");
    cmdExport->click();
    ASSERT_EQ(shown.boxes.size(), 2u);
    EXPECT_EQ(shown.boxes[0].text,
              "无法创建记录文件:\r\n" + answer.toStdString() + "\r\nNo such file or directory");
    EXPECT_EQ(shown.boxes[1].text.rfind("导出失败:\r\n", 0), 0u);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tk52
