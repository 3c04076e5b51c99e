#include "tk52/ui/TrafficMonitor.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "tk52/ui/SongFont.h"

namespace tk52 {
namespace {

// The pane keeps one block per line. A CR or LF that is not part of a CR LF
// has no line break of its own, so it is held as its control picture and
// given back as itself.
constexpr char16_t kLoneCr = u'\u240D';
constexpr char16_t kLoneLf = u'\u240A';

QString toPane(const std::string& text) {
    const QString in = QString::fromStdString(text);
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        if (c == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') {
            out += u'\n';
            ++i;
        } else if (c == u'\r') {
            out += QChar(kLoneCr);
        } else if (c == u'\n') {
            out += QChar(kLoneLf);
        } else {
            out += c;
        }
    }
    return out;
}

std::string fromPane(const QString& raw) {
    QString out;
    out.reserve(raw.size() + raw.size() / 16);
    for (const QChar c : raw) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            out += QStringLiteral("\r\n");
        else if (c == QChar(kLoneCr))
            out += u'\r';
        else if (c == QChar(kLoneLf))
            out += u'\n';
        else
            out += c;
    }
    return out.toStdString();
}

}  // namespace

std::string TrafficMonitor::InitialText() {
    return QCoreApplication::translate("Monitor",
                                       "本软件不支持43000波特率\r\n"
                                       "自动查找功能只能接一个设备\r\n"
                                       "8种热电偶类型可选择，\r\n"
                                       "正负温测量，温度精确到一位小数点\r\n")
        .toStdString();
}

TrafficMonitor::TrafficMonitor(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("txtMonitor"));
    setFont(InterfaceFont(9));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SetText(InitialText());
}

void TrafficMonitor::AddMonitorLine(const std::string& line) {
    QTextDocument* doc = document();
    // The undo history would keep every append; it keeps only the operator's
    // typing since the last append.
    doc->setUndoRedoEnabled(false);
    const int before = doc->blockCount();
    QTextCursor at(doc);
    at.movePosition(QTextCursor::End);
    at.insertText(toPane(line + "\r\n"));
    const int added = doc->blockCount() - before;
    if (doc->blockCount() > maxLines_) trimOldest(added);

    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    ensureCursorVisible();
    releaseLayouts(added);
    doc->setUndoRedoEnabled(true);
}

// Every line appended is laid out when it shows at the end, and Qt keeps a
// line's layout (some 400 bytes) for as long as the line stays: more than
// the line itself. The lines from laidOut_ on may hold one; those that have
// scrolled out above the view are put back as the same text, in new blocks
// that hold none until they are shown again. At most `added` + trimStep_
// lines at a time, so that an append after a relayout of the whole pane (a
// resize) stays short.
void TrafficMonitor::releaseLayouts(int added) {
    QTextDocument* doc = document();
    // A block's layout goes with the line break before it, so the first line
    // (which has none) keeps its own.
    const int from = std::max(laidOut_, 1);
    const int upTo = std::min(firstVisibleBlock().blockNumber() - kShownMargin,
                              from + std::max(added, 0) + trimStep_);
    if (upTo <= from) return;
    // From the line break before `from` to the one before `upTo`: the lines
    // between come back with breaks of their own, in new blocks.
    QTextCursor c(doc);
    // In one edit block, as a cursor moved outside one lays out its line.
    c.beginEditBlock();
    c.setPosition(doc->findBlockByNumber(from).position() - 1);
    c.setPosition(doc->findBlockByNumber(upTo).position() - 1, QTextCursor::KeepAnchor);
    const QString text = c.selectedText();  // line breaks as U+2029, which insertText takes as such
    c.insertText(text);
    c.endEditBlock();
    laidOut_ = upTo;
}

// A paste or a drop beyond the cap is cut back at once, as a text set is,
// the count running on: the pane never holds much more than its cap for an
// append to trim. The text is set afresh, as Qt keeps the room of every line
// a document ever held.
void TrafficMonitor::insertFromMimeData(const QMimeData* source) {
    QPlainTextEdit::insertFromMimeData(source);
    if (document()->blockCount() <= maxLines_) return;
    setPane(document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'), cleared_);
    moveCursor(QTextCursor::End);
}

void TrafficMonitor::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    laidOut_ = 0;  // a new width lays out every line again
}

std::string TrafficMonitor::ClearedLine(long long count) {
    return QCoreApplication::translate("Monitor", "[已清除较早的 %1 行]").arg(count).toStdString();
}

void TrafficMonitor::SetLineCap(int maxLines, int trimStep) {
    maxLines_ = std::max(maxLines, 2);
    trimStep_ = std::max(trimStep, 1);
}

// Drops the oldest lines so that, with the line saying so on top, the pane
// holds maxLines_ lines again, but no more than `added` + trimStep_ of them
// at a time: the cost of an edit at the top grows with the lines it removes.
// The line of an earlier trim is replaced and is not counted.
void TrafficMonitor::trimOldest(int added) {
    QTextDocument* doc = document();
    const int countLine = cleared_ > 0 ? 1 : 0;
    const int lines = std::min(doc->blockCount() - maxLines_ + 1 - countLine,
                               std::max(added, 0) + trimStep_);
    if (lines <= 0) return;
    cleared_ += lines;
    laidOut_ = std::max(laidOut_ - (lines + countLine - 1), 0);
    QTextCursor c(doc);
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, lines + countLine);
    c.insertText(QString::fromStdString(ClearedLine(cleared_)) + u'\n');
}

void TrafficMonitor::Clear() {
    SetText(" ");
}

std::string TrafficMonitor::Text() const {
    return fromPane(document()->toRawText());
}

void TrafficMonitor::SetText(const std::string& text) {
    setPane(toPane(text), 0);
}

// A text beyond the cap keeps its newest lines, as appends would have. When
// lines were cleared already, the first line is the one that counts them: it
// goes with the oldest and is not counted.
void TrafficMonitor::setPane(QString pane, long long alreadyCleared) {
    cleared_ = alreadyCleared;
    const qsizetype lines = pane.count(u'\n') + 1;
    if (lines > maxLines_) {
        const qsizetype cut = lines - maxLines_ + 1;
        qsizetype at = 0;
        for (qsizetype n = 0; n < cut; ++n) at = pane.indexOf(u'\n', at) + 1;
        cleared_ += cut - (alreadyCleared > 0 ? 1 : 0);
        pane = QString::fromStdString(ClearedLine(cleared_)) + u'\n' + pane.mid(at);
    }
    setPlainText(pane);
    laidOut_ = std::max(document()->blockCount() - 1, 0);  // only the lines in view hold a layout
}

}  // namespace tk52
