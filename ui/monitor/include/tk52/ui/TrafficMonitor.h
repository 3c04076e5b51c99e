// The traffic monitor pane `txtMonitor`: a running plain-text log of the
// frames sent and received and of the device search's steps.
//
// The pane's text is its whole state. Lines are separated by CR LF; the pane
// shows each CR LF as a line break. It stays editable: what the operator types
// becomes part of the text. An append costs the same however long the text is.
//
// In a long run (continuous reading logs some 80 MB a day) the pane keeps at
// most 200,000 lines: from then on each append drops as many of the oldest
// lines as it adds, and the first line says how many earlier lines have been
// cleared. A text set or pasted beyond the cap is cut back at once; lines
// typed beyond it go a bounded number per append, so no append stalls the
// window.
// The layout of a line that has scrolled out of view is let go, so the pane
// holds little more than the text itself.
#pragma once

#include <QPlainTextEdit>
#include <string>

namespace tk52 {

class TrafficMonitor : public QPlainTextEdit {
    Q_OBJECT

  public:
    // The text the pane starts with: four lines, each ended by CR LF.
    static std::string InitialText();

    static constexpr int kMaxLines = 200'000;
    // Beyond the lines it adds, an append drops at most this many more.
    static constexpr int kTrimStep = 64;

    explicit TrafficMonitor(QWidget* parent = nullptr);

    // The line that stands for `count` cleared lines.
    static std::string ClearedLine(long long count);

    // Another cap (a smaller one for tests): at most `maxLines` lines (at
    // least 2), an append dropping at most `trimStep` (at least 1) lines more
    // than it adds.
    void SetLineCap(int maxLines, int trimStep = kTrimStep);

    // Lines cleared from the top since the text was last set (or cut from it).
    long long Cleared() const { return cleared_; }

    // Appends `line` (which may hold CR LF itself) and a CR LF, then puts the
    // caret at the end with no selection and scrolls the end into view.
    void AddMonitorLine(const std::string& line);

    // The CLR button: the whole text becomes a single space.
    void Clear();

    // The text, lines separated by CR LF, as UTF-8.
    std::string Text() const;

    // Replaces the whole text (UTF-8, CR LF line breaks). Of a text beyond
    // the cap the newest lines are kept, under the line that counts the rest.
    void SetText(const std::string& text);

  protected:
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    // Lines kept laid out above the first one in view.
    static constexpr int kShownMargin = 8;

    void setPane(QString pane, long long alreadyCleared);
    void trimOldest(int added);
    void releaseLayouts(int added);

    int maxLines_ = kMaxLines;
    int trimStep_ = kTrimStep;
    long long cleared_ = 0;  // lines cleared since the text was last set, or cut from it
    int laidOut_ = 0;        // the first line that may hold a layout
};

}  // namespace tk52
