#include "tk52/ui/TrendWindow.h"

#include "tk52/ui/MessageBoxes.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "tk52/loop/Translate.h"
#include "tk52/ui/AxisTicks.h"
#include "tk52/ui/ListName.h"
#include "tk52/ui/SongFont.h"

namespace tk52 {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;
// One frame of the screen at 60 Hz: the window draws at most once in it.
constexpr int kFrameMs = 16;

struct SpanDef {
    TrendWindow::Span span;
    const char* caption;
    std::int64_t ms;  // 0: the whole history
};
constexpr SpanDef kSpans[] = {
    {TrendWindow::Span::Minute, QT_TRANSLATE_NOOP("TrendWindow", "1 分钟"), kMinuteMs},
    {TrendWindow::Span::TenMinutes, QT_TRANSLATE_NOOP("TrendWindow", "10 分钟"), 10 * kMinuteMs},
    {TrendWindow::Span::Hour, QT_TRANSLATE_NOOP("TrendWindow", "1 小时"), 60 * kMinuteMs},
    {TrendWindow::Span::All, QT_TRANSLATE_NOOP("TrendWindow", "全部"), 0},
};

// The time labels: seconds up to ten minutes shown, then minutes, and the
// date once the span is longer than a day.
QString timeFormat(std::int64_t shownMs) {
    if (shownMs <= 10 * kMinuteMs) return QStringLiteral("HH:mm:ss");
    if (shownMs <= 24 * 60 * kMinuteMs) return QStringLiteral("HH:mm");
    return QStringLiteral("MM-dd HH:mm");
}
constexpr int kDefaultSpan = 1;

// One colour a channel, shared by all the runs of its line.
const QColor kChannelColours[kChannelCount] = {QColor(220, 40, 40), QColor(30, 90, 220),
                                               QColor(20, 150, 60), QColor(230, 140, 0)};

const char* const kColumns[] = {
    QT_TRANSLATE_NOOP("TrendWindow", "最新"), QT_TRANSLATE_NOOP("TrendWindow", "最小"),
    QT_TRANSLATE_NOOP("TrendWindow", "最大"), QT_TRANSLATE_NOOP("TrendWindow", "平均"),
    QT_TRANSLATE_NOOP("TrendWindow", "错误"), QT_TRANSLATE_NOOP("TrendWindow", "无应答")};

QString LogCaption() {
    return QCoreApplication::translate("TrendWindow", "记录到文件…");
}
QString StopLogCaption() {
    return QCoreApplication::translate("TrendWindow", "停止记录");
}

QString degrees(std::optional<double> v, int decimals = 1) {
    return v ? QString::number(*v, 'f', decimals) : QStringLiteral("-");
}

QString latestText(std::optional<std::int16_t> t) {
    if (!t || *t == Reading::kMissing) return QStringLiteral("-");
    if (*t == Reading::kOpen) return QCoreApplication::translate("TrendWindow", "错误");
    return QString::number(*t / 10.0, 'f', 1);
}

QString channelName(int ch) {
    return QStringLiteral("CH%1").arg(ch + 1);
}

}  // namespace

struct TrendWindow::Impl {
    Impl(TrendWindow& w, LiveReadings& l, EventLoop& lp) : win(w), live(l), loop(lp) {}

    TrendWindow& win;
    LiveReadings& live;
    EventLoop& loop;

    ReadableList* spanList = nullptr;
    QPushButton* cmdLog = nullptr;
    QPushButton* cmdExport = nullptr;
    QLabel* status = nullptr;
    QChartView* view = nullptr;
    QChart* chart = nullptr;
    QDateTimeAxis* axisX = nullptr;
    QValueAxis* axisY = nullptr;
    QTableWidget* table = nullptr;
    // Per channel: the series of its runs; the first is the one in the legend.
    std::array<std::vector<QLineSeries*>, kChannelCount> series;
    std::array<std::size_t, kChannelCount> used{};

    std::size_t maxPoints = 0;  // of the last drawing
    Connection added, logFailed, frameTick;
    // Readings that come faster than the screen refreshes are drawn together.
    std::unique_ptr<Timer> frame;
    std::uint32_t drawnAt = 0;
    bool drawn = false;

    std::size_t pointsToDraw() const;
    void readingAdded();
    void setRanges(std::int64_t from, std::int64_t to,
                   const std::array<ChannelStats, kChannelCount>& stats);

    void build();
    QLineSeries* newSeries(int ch);
    std::pair<std::int64_t, std::int64_t> visibleRange() const;
    std::pair<std::int64_t, std::int64_t> axisRange(std::int64_t from, std::int64_t to) const;
    void refresh();
    void showLogState();
    void logClicked();
    void exportClicked();
    QString suggestedPath() const;
};

void TrendWindow::Impl::build() {
    win.setObjectName(QStringLiteral("frmTrend"));
    win.setWindowTitle(QCoreApplication::translate("TrendWindow", "曲线"));
    win.setFont(InterfaceFont(10.5));
    win.resize(900, 620);

    spanList = new ReadableList(&win);
    spanList->setObjectName(QStringLiteral("spanList"));
    for (const SpanDef& s : kSpans)
        spanList->addItem(QCoreApplication::translate("TrendWindow", s.caption));
    spanList->setCurrentIndex(kDefaultSpan);
    cmdLog = new QPushButton(LogCaption(), &win);
    cmdLog->setObjectName(QStringLiteral("cmdLog"));
    cmdExport = new QPushButton(QCoreApplication::translate("TrendWindow", "导出CSV…"), &win);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    status = new QLabel(&win);
    status->setObjectName(QStringLiteral("logStatus"));
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    chart = new QChart();
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->setMargins(QMargins(4, 4, 4, 4));
    axisX = new QDateTimeAxis();
    axisX->setTitleText(QCoreApplication::translate("TrendWindow", "时间"));
    axisX->setTickCount(7);
    axisY = new QValueAxis();
    axisY->setTitleText(QCoreApplication::translate("TrendWindow", "温度 (℃)"));
    axisY->setLabelFormat(QStringLiteral("%.1f"));
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    for (int ch = 0; ch < kChannelCount; ++ch) newSeries(ch);
    view = new QChartView(chart, &win);
    view->setObjectName(QStringLiteral("chartView"));
    view->setAccessibleName(QCoreApplication::translate("TrendWindow", "四个通道的温度曲线"));
    view->setRenderHint(QPainter::Antialiasing);

    table = new QTableWidget(kChannelCount, static_cast<int>(std::size(kColumns)), &win);
    table->setObjectName(QStringLiteral("statsTable"));
    table->setAccessibleName(
        QCoreApplication::translate("TrendWindow", "各通道的最新值, 最小值, 最大值, 平均值和次数"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab reaches the table; the arrow keys walk its cells for a screen reader.
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::StrongFocus);
    table->setTabKeyNavigation(false);
    QStringList heads;
    for (const char* c : kColumns) heads << QCoreApplication::translate("TrendWindow", c);
    table->setHorizontalHeaderLabels(heads);
    QStringList rows;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        rows << channelName(ch);
        for (int c = 0; c < table->columnCount(); ++c) {
            auto* item = new QTableWidgetItem(QStringLiteral("-"));
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(ch, c, item);
        }
    }
    table->setVerticalHeaderLabels(rows);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height() +
                          kChannelCount * table->verticalHeader()->defaultSectionSize() + 4);

    auto* top = new QHBoxLayout();
    auto* spanLabel = new QLabel(QCoreApplication::translate("TrendWindow", "显示范围:"), &win);
    NameList(spanList, spanLabel->text(), spanLabel);
    top->addWidget(spanLabel);
    top->addWidget(spanList);
    top->addStretch(1);
    top->addWidget(cmdLog);
    top->addWidget(cmdExport);
    auto* layout = new QVBoxLayout(&win);
    layout->addLayout(top);
    layout->addWidget(view, 1);
    layout->addWidget(table);
    layout->addWidget(status);

    QObject::connect(spanList, &QComboBox::currentIndexChanged, &win, [this] { refresh(); });
    QObject::connect(cmdLog, &QPushButton::clicked, &win, [this] { logClicked(); });
    QObject::connect(cmdExport, &QPushButton::clicked, &win, [this] { exportClicked(); });

    frame = loop.CreateTimer();
    frame->setInterval(kFrameMs);
    frameTick = frame->Tick().connect([this] {
        frame->stop();
        if (win.isVisible()) refresh();
    });
    added = live.Added.connect([this] { readingAdded(); });
    logFailed = live.LogFailed.connect([this](std::string& why) {
        showLogState();
        status->setText(QCoreApplication::translate("TrendWindow", "已停止记录: %1 (%2 行)")
                            .arg(QString::fromStdString(live.Log().Path()))
                            .arg(live.Log().Rows()));
        ShowBox({QCoreApplication::translate("CoreText", "记录文件写入失败, 已停止记录:\r\n") +
                     QString::fromStdString(live.Log().Path() + "\r\n" + why),
                 {}, true});
    });
}

QLineSeries* TrendWindow::Impl::newSeries(int ch) {
    auto* s = new QLineSeries();
    s->setName(channelName(ch));
    QPen pen(kChannelColours[ch]);
    pen.setWidthF(1.5);
    s->setPen(pen);
    s->setColor(kChannelColours[ch]);
    chart->addSeries(s);
    s->attachAxis(axisX);
    s->attachAxis(axisY);
    auto& list = series[static_cast<std::size_t>(ch)];
    if (!list.empty()) {
        for (QLegendMarker* m : chart->legend()->markers(s)) m->setVisible(false);
    }
    list.push_back(s);
    return s;
}

// The readings shown: the span up to the latest reading, or the whole
// history (at least a minute). A full history, which drops its oldest
// reading at each new one, is shown from its first whole stretch of a
// thinned line: the readings that go then change nothing shown until a
// stretch (under two minutes of a day) has gone.
std::pair<std::int64_t, std::int64_t> TrendWindow::Impl::visibleRange() const {
    const ReadingHistory& h = live.History();
    const SpanDef& span = kSpans[std::max(spanList->currentIndex(), 0)];
    const std::int64_t to = h.Empty() ? QDateTime::currentMSecsSinceEpoch() : h.Latest().atMs;
    if (span.ms > 0) return {to - span.ms, to};
    std::int64_t from = h.Empty() ? to - kMinuteMs : h.At(0).atMs;
    const std::int64_t stretch = ReadingHistory::StretchMs(to - from, maxPoints);
    if (h.Dropped() > 0 && stretch > 1) from = (from + stretch - 1) / stretch * stretch;
    return {from, std::max(to, from + kMinuteMs)};
}

// The time axis over `from`..`to`: its ends on the stretches of a thinned
// line (see ReadingHistory::StretchMs), so that over a long span it stays
// put from one reading to the next (a new range lays every series out
// again) and moves on a stretch at a time, less than a pixel.
std::pair<std::int64_t, std::int64_t> TrendWindow::Impl::axisRange(std::int64_t from,
                                                                   std::int64_t to) const {
    const std::int64_t stretch = ReadingHistory::StretchMs(to - from, maxPoints);
    if (stretch <= 1) return {from, to};
    const std::int64_t end = (to / stretch + 1) * stretch;
    const SpanDef& span = kSpans[std::max(spanList->currentIndex(), 0)];
    return {span.ms > 0 ? end - span.ms : from / stretch * stretch, end};
}

void TrendWindow::Impl::readingAdded() {
    if (!win.isVisible() || frame->enabled()) return;
    if (drawn && loop.GetTickCount() - drawnAt < static_cast<std::uint32_t>(kFrameMs)) {
        frame->start();  // the rest of this frame's readings come with it
        return;
    }
    refresh();
}

namespace {

// Brings `s` to `points`. Qt Charts lays a series out again, all of it, at
// every change, so a line changes in one step: nothing when its points are
// the same; a point added at the end, the first points removed, or one point
// replaced when that is all that differs (a reading that came, readings that
// scrolled out, the stretch a reading fell in); else all points at once.
void updateSeries(QLineSeries* s, const QList<QPointF>& points) {
    const QList<QPointF> old = s->points();
    if (old == points) return;
    const qsizetype n = old.size();
    const auto sameAs = [&](qsizetype from, qsizetype count, qsizetype at) {
        return std::equal(old.begin() + from, old.begin() + from + count, points.begin() + at);
    };
    if (points.size() == n + 1 && sameAs(0, n, 0)) {
        s->append(points.back());
        return;
    }
    if (points.size() < n && points.size() > 0 && sameAs(n - points.size(), points.size(), 0)) {
        s->removePoints(0, static_cast<int>(n - points.size()));
        return;
    }
    if (points.size() == n) {
        qsizetype differ = -1, count = 0;
        for (qsizetype i = 0; i < n && count < 2; ++i)
            if (old[i] != points[i]) {
                differ = i;
                ++count;
            }
        if (count == 1) {
            s->replace(static_cast<int>(differ), points[differ]);
            return;
        }
    }
    s->replace(points);
}

}  // namespace

// The ranges before the points: a range set after them would lay every
// series out once more. Each is set only when it changed.
void TrendWindow::Impl::setRanges(std::int64_t from, std::int64_t to,
                                  const std::array<ChannelStats, kChannelCount>& stats) {
    const QString format = timeFormat(to - from);
    if (axisX->format() != format) axisX->setFormat(format);
    const auto [axisFrom, axisTo] = axisRange(from, to);
    const QDateTime min = QDateTime::fromMSecsSinceEpoch(axisFrom);
    const QDateTime max = QDateTime::fromMSecsSinceEpoch(axisTo);
    if (axisX->min() != min || axisX->max() != max) axisX->setRange(min, max);

    std::optional<double> lo, hi;
    for (const ChannelStats& s : stats) {
        if (s.min) lo = lo ? std::min(*lo, *s.min) : *s.min;
        if (s.max) hi = hi ? std::max(*hi, *s.max) : *s.max;
    }
    // The y axis fits the values shown, with a margin and at least a degree,
    // from one round tick to another.
    const AxisTicks ticks = lo && hi ? RoundTicks(*lo - std::max((*hi - *lo) * 0.1, 0.5),
                                                  *hi + std::max((*hi - *lo) * 0.1, 0.5))
                                     : RoundTicks(0, 50);
    if (axisY->min() != ticks.min || axisY->max() != ticks.max)
        axisY->setRange(ticks.min, ticks.max);
    if (axisY->tickCount() != ticks.count) axisY->setTickCount(ticks.count);
    const QString labels = ticks.decimals > 0 ? QStringLiteral("%.1f") : QStringLiteral("%.0f");
    if (axisY->labelFormat() != labels) axisY->setLabelFormat(labels);
}

void TrendWindow::Impl::refresh() {
    const ReadingHistory& h = live.History();
    drawn = true;
    drawnAt = loop.GetTickCount();
    maxPoints = pointsToDraw();
    const auto [from, to] = visibleRange();
    const auto stats = h.Stats(from, to);
    setRanges(from, to, stats);

    for (int ch = 0; ch < kChannelCount; ++ch) {
        const std::vector<ChartRun> runs = h.Line(ch, from, to, maxPoints);
        auto& list = series[static_cast<std::size_t>(ch)];
        while (list.size() < runs.size()) newSeries(ch);
        for (std::size_t i = 0; i < list.size(); ++i) {
            QList<QPointF> points;
            if (i < runs.size()) {
                points.reserve(static_cast<qsizetype>(runs[i].size()));
                for (const ChartPoint& p : runs[i])
                    points.append(QPointF(static_cast<double>(p.atMs), p.degrees));
            }
            // A lone reading between two gaps has no line to show it.
            if (list[i]->pointsVisible() != (points.size() == 1))
                list[i]->setPointsVisible(points.size() == 1);
            updateSeries(list[i], points);
        }
        // Runs that are gone (a shorter span, gaps scrolled out) take their
        // series with them; the first stays, it names the channel.
        while (list.size() > std::max<std::size_t>(runs.size(), 1)) {
            chart->removeSeries(list.back());
            delete list.back();
            list.pop_back();
        }
        used[static_cast<std::size_t>(ch)] = runs.size();
    }

    for (int ch = 0; ch < kChannelCount; ++ch) {
        const ChannelStats& s = stats[static_cast<std::size_t>(ch)];
        const QString cells[] = {latestText(s.latest),    degrees(s.min),
                                 degrees(s.max),          degrees(s.mean, 2),
                                 QString::number(s.open), QString::number(s.missing)};
        for (int c = 0; c < table->columnCount(); ++c) table->item(ch, c)->setText(cells[c]);
    }
    showLogState();
}

void TrendWindow::Impl::showLogState() {
    const CsvLog& log = live.Log();
    cmdLog->setText(log.IsOpen() ? StopLogCaption() : LogCaption());
    if (log.IsOpen())
        status->setText(QCoreApplication::translate("TrendWindow", "正在记录到 %1 (%2 行)")
                            .arg(QString::fromStdString(log.Path()))
                            .arg(log.Rows()));
}

QString TrendWindow::Impl::suggestedPath() const {
    return QDir::home().filePath(
        QStringLiteral("tk52-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

void TrendWindow::Impl::logClicked() {
    if (live.Log().IsOpen()) {
        const std::string path = live.Log().Path();
        const auto rows = live.Log().Rows();
        live.StopLog();
        showLogState();
        status->setText(QCoreApplication::translate("TrendWindow", "已停止记录: %1 (%2 行)")
                            .arg(QString::fromStdString(path))
                            .arg(rows));
        return;
    }
    const QString path =
        win.chooseFile(QCoreApplication::translate("TrendWindow", "记录到文件"), suggestedPath());
    if (path.isEmpty()) return;
    const std::string error = live.StartLog(path.toStdString());
    showLogState();
    if (!error.empty())
        ShowBox({QCoreApplication::translate("CoreText", "无法创建记录文件:\r\n") + path +
                     QStringLiteral("\r\n") + QString::fromStdString(error),
                 {}, true});
}

void TrendWindow::Impl::exportClicked() {
    const QString path =
        win.chooseFile(QCoreApplication::translate("TrendWindow", "导出CSV"), suggestedPath());
    if (path.isEmpty()) return;
    const std::string error = ExportCsv(live.History(), path.toStdString());
    if (!error.empty()) {
        ShowBox({QCoreApplication::translate("CoreText", "导出失败:\r\n") + path +
                     QStringLiteral("\r\n") + QString::fromStdString(error),
                 {}, true});
        return;
    }
    status->setText(QCoreApplication::translate("TrendWindow", "已导出 %1 条读数到 %2")
                        .arg(live.History().Size())
                        .arg(path));
}

TrendWindow::TrendWindow(LiveReadings& live, EventLoop& loop, QWidget* parent)
    : QWidget(parent, Qt::Window), d_(std::make_unique<Impl>(*this, live, loop)) {
    chooseFile = [this](const QString& title, const QString& suggested) {
        return QFileDialog::getSaveFileName(
            this, title, suggested,
            QCoreApplication::translate("TrendWindow", "CSV (*.csv);;所有文件 (*)"));
    };
    d_->build();
    d_->refresh();
}

TrendWindow::~TrendWindow() = default;

TrendWindow::Span TrendWindow::CurrentSpan() const {
    return kSpans[std::max(d_->spanList->currentIndex(), 0)].span;
}

void TrendWindow::SetSpan(Span span) {
    for (int i = 0; i < static_cast<int>(std::size(kSpans)); ++i)
        if (kSpans[i].span == span) d_->spanList->setCurrentIndex(i);
}

void TrendWindow::Refresh() {
    d_->refresh();
}

QChart* TrendWindow::Chart() const {
    return d_->chart;
}

std::vector<QLineSeries*> TrendWindow::Runs(int ch) const {
    const auto& list = d_->series[static_cast<std::size_t>(ch)];
    const std::size_t n = d_->used[static_cast<std::size_t>(ch)];
    return {list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(n, list.size()))};
}

std::size_t TrendWindow::MaxPoints() const {
    return d_->maxPoints;
}

// Two points (a stretch's lowest and highest) for each pixel column of the
// plot area; before the first layout, of the view less the axes.
std::size_t TrendWindow::Impl::pointsToDraw() const {
    const double width =
        chart->plotArea().width() > 0 ? chart->plotArea().width() : view->width() - 100;
    return std::max<std::size_t>(static_cast<std::size_t>(std::max(width, 0.0)) * 2, 400);
}

void TrendWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    d_->refresh();
}

void TrendWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (isVisible()) d_->refresh();
}

}  // namespace tk52
