// The traffic monitor pane `txtMonitor`: a running plain-text log of the
// frames sent and received and of the device search's steps.
//
// The pane's text is its whole state. Lines are separated by CR LF; the pane
// shows each CR LF as a line break. It stays editable: what the operator types
// becomes part of the text. An append costs the same however long the text is.
//
// In a long run (continuous reading logs some 80 MB a day) the pane keeps at
// most 200,000 lines: an append that goes beyond drops the oldest 20,000 at
// once, and the first line then says how many earlier lines were cleared.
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
    static constexpr int kTrimLines = 20'000;

    explicit TrafficMonitor(QWidget* parent = nullptr);

    // The line that stands for `count` cleared lines.
    static std::string ClearedLine(long long count);

    // Another cap (a smaller one for tests): at most `maxLines` lines, of
    // which the oldest `trimLines` go at once beyond that (1 <= trimLines < maxLines).
    void SetLineCap(int maxLines, int trimLines);

    // Appends `line` (which may hold CR LF itself) and a CR LF, then puts the
    // caret at the end with no selection and scrolls the end into view.
    void AddMonitorLine(const std::string& line);

    // The CLR button: the whole text becomes a single space.
    void Clear();

    // The text, lines separated by CR LF, as UTF-8.
    std::string Text() const;

    // Replaces the whole text (UTF-8, CR LF line breaks).
    void SetText(const std::string& text);

  private:
    void trimOldest();

    int maxLines_ = kMaxLines;
    int trimLines_ = kTrimLines;
    long long cleared_ = 0;  // lines cleared since the text was last set
};

}  // namespace tk52
