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
    QTextCursor at(doc);
    at.movePosition(QTextCursor::End);
    at.insertText(toPane(line + "\r\n"));
    if (doc->blockCount() > maxLines_) trimOldest();
    doc->setUndoRedoEnabled(true);

    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    ensureCursorVisible();
}

std::string TrafficMonitor::ClearedLine(long long count) {
    return QCoreApplication::translate("Monitor", "[已清除较早的 %1 行]").arg(count).toStdString();
}

void TrafficMonitor::SetLineCap(int maxLines, int trimLines) {
    maxLines_ = std::max(maxLines, 2);
    trimLines_ = std::clamp(trimLines, 1, maxLines_ - 1);
}

// Drops the oldest lines so that, with the line saying so on top, the pane
// holds maxLines_ - trimLines_ lines. That line from an earlier trim goes
// with them and is not counted.
void TrafficMonitor::trimOldest() {
    QTextDocument* doc = document();
    const int drop = doc->blockCount() - (maxLines_ - trimLines_) + 1;
    cleared_ += drop - (cleared_ > 0 ? 1 : 0);
    QTextCursor c(doc);
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, drop);
    c.removeSelectedText();
    c.insertText(QString::fromStdString(ClearedLine(cleared_)) + u'\n');
}

void TrafficMonitor::Clear() {
    SetText(" ");
}

std::string TrafficMonitor::Text() const {
    return fromPane(document()->toRawText());
}

void TrafficMonitor::SetText(const std::string& text) {
    cleared_ = 0;
    setPlainText(toPane(text));
}

}  // namespace tk52
