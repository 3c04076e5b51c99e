// The trend window "曲线": the four channel temperatures of continuous
// reading as lines in degrees against local time, over the last minute, ten
// minutes, hour or the whole history; per channel the latest value and the
// lowest, highest and mean value over what is shown; the CSV log and export.
//
// The window only shows: the readings live in the console's LiveReadings
// and keep arriving whether the window is open or not. While it is shown it
// draws each reading as it comes, those within one screen frame together,
// changing only what the reading changed; and all again when it is shown.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "tk52/live/LiveReadings.h"
#include "tk52/loop/EventLoop.h"

class QChart;
class QLineSeries;

namespace tk52 {

class TrendWindow : public QWidget {
  public:
    enum class Span { Minute, TenMinutes, Hour, All };

    // Message boxes go through `loop`; `parent` makes it a tool window that
    // stays beside the main window.
    TrendWindow(LiveReadings& live, EventLoop& loop, QWidget* parent = nullptr);
    ~TrendWindow() override;
    TrendWindow(const TrendWindow&) = delete;
    TrendWindow& operator=(const TrendWindow&) = delete;

    Span CurrentSpan() const;
    void SetSpan(Span span);

    // Draws the lines and figures from the history now.
    void Refresh();

    // Asks for a file to save to: a title and a suggested path; an empty
    // result means the operator cancelled. A file dialog unless replaced.
    std::function<QString(const QString& title, const QString& suggested)> chooseFile;

    // What is drawn, for the figures and the tests: the chart, and the
    // series of channel ch (0..3) that hold points, one per unbroken run.
    QChart* Chart() const;
    std::vector<QLineSeries*> Runs(int ch) const;
    // The most points a channel's line could hold in the last drawing: two
    // for each pixel column of the plot area.
    std::size_t MaxPoints() const;

  protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace tk52
