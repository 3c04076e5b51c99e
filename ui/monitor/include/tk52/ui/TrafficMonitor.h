// The traffic monitor pane `txtMonitor`: a running plain-text log of the
// frames sent and received and of the device search's steps.
//
// The pane's text is its whole state. Lines are separated by CR LF; the pane
// shows each CR LF as a line break. It stays editable: what the operator types
// becomes part of the text. An append costs the same however long the text is.
#pragma once

#include <QPlainTextEdit>
#include <string>

namespace tk52 {

class TrafficMonitor : public QPlainTextEdit {
    Q_OBJECT

  public:
    // The text the pane starts with: four lines, each ended by CR LF.
    static std::string InitialText();

    explicit TrafficMonitor(QWidget* parent = nullptr);

    // Appends `line` (which may hold CR LF itself) and a CR LF, then puts the
    // caret at the end with no selection and scrolls the end into view.
    void AddMonitorLine(const std::string& line);

    // The CLR button: the whole text becomes a single space.
    void Clear();

    // The text, lines separated by CR LF, as UTF-8.
    std::string Text() const;

    // Replaces the whole text (UTF-8, CR LF line breaks).
    void SetText(const std::string& text);
};

}  // namespace tk52
