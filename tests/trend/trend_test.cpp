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
    live.Add(At(kT0, {253, 248, 261, 239}));
    EXPECT_EQ(Points(0), 1u);
    for (int i = 1; i < 30; ++i) {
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
             Row{TrendWindow::Span::All, 7'199'000, 0, "0.0", "359.95"},
         }) {
        SCOPED_TRACE(static_cast<int>(r.span));
        window.SetSpan(r.span);
        EXPECT_EQ(window.CurrentSpan(), r.span);
        EXPECT_EQ(AxisSpanMs(), r.axisMs);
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
