/*
 * Turns one commissioning record into an indented JSON text, a self-contained HTML page and a PDF,
 * and writes the three into a folder as one set. One page builder serves both the HTML and the
 * PDF; its caller hands in a function that says where the image of calibration i is found. Offsets
 * and readings arrive as whole tenths of a degree and become degrees only on output. Saving runs
 * JSON, HTML, PDF: creating the JSON file reserves the base name the three share, and a later
 * failure removes what was made, so the caller gets three paths or an error. Wording for the
 * reader comes from the Words passed in, while JSON keys and outcome names stay fixed.
 */
#include "tk52/commission/Record.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "tk52/loop/Translate.h"

namespace tk52::commission {
namespace {

// Qt's ISO text of a local time carries no offset. The same moment turned into a fixed-offset time
// does, so the text ends in something like "+08:00" and can be read in another time zone.
QString Iso(const QDateTime& t) {
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// Dividing by 10.0 rather than 10 keeps the last digit: 253 becomes 25.3, -5 becomes -0.5.
QJsonValue DegreesJson(int tenths) {
    return std::round(tenths) / 10.0;
}

QJsonArray TenthsArray(const std::vector<int>& tenths) {
    QJsonArray a;
    for (int t : tenths) a.append(DegreesJson(t));
    return a;
}

QJsonObject SnapshotJson(const ModuleSnapshot& m) {
    QJsonObject o;
    o[QStringLiteral("id")] = m.id;
    o[QStringLiteral("station")] = m.station;
    o[QStringLiteral("baud")] = m.baud;
    o[QStringLiteral("parity")] = m.parity;
    o[QStringLiteral("stop")] = m.stop;
    o[QStringLiteral("sensor")] = m.sensor;
    QJsonArray offsets, readings;
    for (int t : m.offsets) offsets.append(DegreesJson(t));
    // An open sensor still takes its place in the array, so an index here stays the index of the
    // channel.
    for (const auto& r : m.readings) readings.append(r.open ? QJsonValue() : DegreesJson(r.tenths));
    o[QStringLiteral("offsets")] = offsets;
    // An open sensor reads null.
    o[QStringLiteral("readings")] = readings;
    return o;
}

// These names are data and are not translated; the readable wording goes into the JSON separately,
// as "summary" and "steps". A value outside the three cases gives a null string.
QString OutcomeName(CalibrationResult::Outcome o) {
    switch (o) {
        case CalibrationResult::Outcome::Passed:
            return QStringLiteral("passed");
        case CalibrationResult::Outcome::Failed:
            return QStringLiteral("failed");
        case CalibrationResult::Outcome::Stopped:
            return QStringLiteral("stopped");
    }
    return {};
}

// A value that was never obtained becomes JSON null, so the key is there in any case and zero
// keeps its own meaning.
QJsonValue Optional(const std::optional<int>& tenths) {
    return tenths ? DegreesJson(*tenths) : QJsonValue();
}
QJsonValue Optional(const std::optional<double>& mean) {
    // Keeps three decimals: 25.12345 is scaled to 25123.45, rounded to 25123 and stored as 25.123.
    return mean ? QJsonValue(std::round(*mean * 1000.0) / 1000.0) : QJsonValue();
}

// QT_TRANSLATE_NOOP only marks the literal for the translation tools and leaves it unchanged; the
// lookup happens in say(), when the page is built.
QString PassText(bool passed, const Words& w) {
    return passed ? w.say(QT_TRANSLATE_NOOP("CoreText", "合格"))
                  : w.say(QT_TRANSLATE_NOOP("CoreText", "不合格"));
}

QString Esc(const QString& s) {
    return s.toHtmlEscaped();
}

// Escapes both texts itself, so callers pass them raw; escaping beforehand would show "&amp;amp;"
// on the page. Both go in through one arg() call, which fills the places together: a note holding
// "%2" stays as typed.
QString Row(const QString& name, const QString& value) {
    return QStringLiteral("<tr><th align=\"left\">%1</th><td>%2</td></tr>\n").arg(Esc(name), Esc(value));
}

// The tenths of an open sensor are not looked at; a word stands in the cell instead.
QString ReadingText(const ChannelReading& r, const Words& w) {
    return r.open ? w.say(QT_TRANSLATE_NOOP("CoreText", "错误")) : Degrees(r.tenths);
}

// The page, with each chart's image named by `chart(i)`.
QString PageHtml(const CommissioningRecord& r, const Words& w,
                 const std::function<QString(std::size_t)>& chart) {
    const QString title = w.say(QT_TRANSLATE_NOOP("CoreText", "TK52 调试记录"));
    // Taken once, so the class and the word of the verdict line below cannot disagree.
    const bool passed = r.Passed();
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>%1 %2</title>\n"
                        "<style>body{font-family:sans-serif;margin:2em} table{border-collapse:collapse;"
                        "margin:0.5em 0} th,td{border:1px solid #999;padding:2px 8px} "
                        ".pass{color:#060} .fail{color:#b00}</style>\n</head><body>\n")
             .arg(Esc(title))
             .arg(r.after.id);
    h += QStringLiteral("<h1>%1: %2 %3</h1>\n")
             .arg(Esc(title), Esc(w.say(QT_TRANSLATE_NOOP("CoreText", "模块 ID"))))
             .arg(r.after.id);
    h += QStringLiteral("<p class=\"%1\"><b>%2</b></p>\n")
             .arg(passed ? QStringLiteral("pass") : QStringLiteral("fail"), Esc(PassText(passed, w)));
    h += QStringLiteral("<table>\n");
    h += Row(w.say(QT_TRANSLATE_NOOP("CoreText", "时间")), Iso(r.time));
    h += Row(w.say(QT_TRANSLATE_NOOP("CoreText", "模块 ID")), QString::number(r.after.id));
    h += Row(w.say(QT_TRANSLATE_NOOP("CoreText", "站地址")), QString::number(r.after.station));
    h += Row(w.say(QT_TRANSLATE_NOOP("CoreText", "波特率")), QString::number(r.after.baud));
    h += Row(w.say(QT_TRANSLATE_NOOP("CoreText", "校验位")), r.after.parity);
    h += Row(w.say(QT_TRANSLATE_NOOP("CoreText", "停止位")), r.after.stop);
    h += Row(w.say(QT_TRANSLATE_NOOP("CoreText", "传感器类型")), r.after.sensor);
    // An empty note gets no row here, while the JSON holds the key even then.
    if (!r.note.isEmpty()) h += Row(w.say(QT_TRANSLATE_NOOP("CoreText", "备注")), r.note);
    h += QStringLiteral("</table>\n<table>\n<tr><th></th>");
    for (int ch = 0; ch < 4; ++ch) h += QStringLiteral("<th>%1</th>").arg(ChannelName(ch));
    h += QStringLiteral("</tr>\n");
    // Writes one table row, asking `cell` for channels 0 to 3 in turn, in the order of the header
    // above. Whatever a cell function indexes must therefore hold at least four entries. The texts
    // are escaped here, not in the cell functions.
    auto channelRow = [&h](const QString& name, auto cell) {
        h += QStringLiteral("<tr><th align=\"left\">%1</th>").arg(Esc(name));
        for (std::size_t ch = 0; ch < 4; ++ch) h += QStringLiteral("<td>%1</td>").arg(Esc(cell(ch)));
        h += QStringLiteral("</tr>\n");
    };
    if (r.before)
        channelRow(w.say(QT_TRANSLATE_NOOP("CoreText", "调试前偏移")),
                   [&](std::size_t ch) { return Degrees(r.before->offsets[ch]); });
    channelRow(w.say(QT_TRANSLATE_NOOP("CoreText", "调试后偏移")),
               [&](std::size_t ch) { return Degrees(r.after.offsets[ch]); });
    channelRow(w.say(QT_TRANSLATE_NOOP("CoreText", "温度")),
               [&](std::size_t ch) { return ReadingText(r.after.readings[ch], w); });
    h += QStringLiteral("</table>\n");
    if (r.profile) {
        h += QStringLiteral("<h2>%1: %2</h2>\n<ul>\n")
                 .arg(Esc(w.say(QT_TRANSLATE_NOOP("CoreText", "配置文件"))), Esc(r.profile->file));
        for (const auto& c : r.profile->changes)
            h += QStringLiteral("<li>%1: %2 → %3</li>\n").arg(Esc(c.name), Esc(c.from), Esc(c.to));
        h += QStringLiteral("</ul>\n");
    }
    // The index matters as well as the element: chart(i) is called with it, and both callers use
    // it to find or name the picture of r.calibrations[i].
    for (std::size_t i = 0; i < r.calibrations.size(); ++i) {
        const CalibrationResult& c = r.calibrations[i];
        h += QStringLiteral("<h2>%1 %2</h2>\n")
                 .arg(Esc(w.say(QT_TRANSLATE_NOOP("CoreText", "校准"))), ChannelName(c.plan.channel));
        h += QStringLiteral("<p class=\"%1\">%2</p>\n")
                 .arg(c.Passed() ? QStringLiteral("pass") : QStringLiteral("fail"),
                      Esc(CalibrationSummary(c, w)));
        // Without a first run there is no picture, and chart(i) is not called, which also spares
        // RecordHtml the drawing.
        if (!c.readingsBefore.empty())
            h += QStringLiteral("<p><img src=\"%1\" width=\"600\" height=\"240\"></p>\n").arg(chart(i));
        h += QStringLiteral("<ol>\n");
        for (const auto& s : c.steps)
            h += QStringLiteral("<li>%1</li>\n").arg(Esc(CalibrationStepText(s, c.plan, w)));
        h += QStringLiteral("</ol>\n");
    }
    h += QStringLiteral("<h2>%1</h2>\n<table>\n").arg(Esc(w.say(QT_TRANSLATE_NOOP("CoreText", "检查"))));
    for (const auto& c : r.checks)
        h += QStringLiteral("<tr><td>%1</td><td class=\"%2\">%3</td><td>%4</td></tr>\n")
                 .arg(Esc(c.name), c.passed ? QStringLiteral("pass") : QStringLiteral("fail"),
                      Esc(PassText(c.passed, w)), Esc(c.detail));
    h += QStringLiteral("</table>\n</body></html>\n");
    return h;
}

// The buffer writes straight into `bytes`, so the encoded picture never touches the disk.
QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Makes `path` anew, failing when it is there already.
bool Create(QFile& f, QString& error) {
    // NewOnly makes the check and the creation one step, so a file that appeared under this name
    // in the meantime is not overwritten.
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return true;
    error = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
    return false;
}

}  // namespace

bool CommissioningRecord::Passed() const {
    // Only the checks decide; a calibration's own result counts here only if a check reflects it.
    // With no checks at all, all_of gives true and the record passes.
    return std::all_of(checks.begin(), checks.end(), [](const RecordCheck& c) { return c.passed; });
}

// QJsonObject keeps its keys sorted, so the order of the assignments below does not show in the
// file.
QByteArray RecordJson(const CommissioningRecord& r, const Words& w) {
    QJsonObject o;
    o[QStringLiteral("tk52-record")] = 1;
    o[QStringLiteral("time")] = Iso(r.time);
    o[QStringLiteral("passed")] = r.Passed();
    o[QStringLiteral("note")] = r.note;
    o[QStringLiteral("module")] = SnapshotJson(r.after);
    // A missing snapshot or profile leaves its key out altogether, unlike the missing offsets and
    // means of a calibration, which are written as null.
    if (r.before) o[QStringLiteral("before")] = SnapshotJson(*r.before);
    if (r.profile) {
        QJsonObject p;
        p[QStringLiteral("file")] = r.profile->file;
        QJsonArray changes;
        for (const auto& c : r.profile->changes)
            changes.append(QJsonObject{{QStringLiteral("name"), c.name},
                                       {QStringLiteral("from"), c.from},
                                       {QStringLiteral("to"), c.to}});
        p[QStringLiteral("changes")] = changes;
        p[QStringLiteral("verified")] = r.profile->verified;
        if (!r.profile->problem.isEmpty()) p[QStringLiteral("problem")] = r.profile->problem;
        o[QStringLiteral("profile")] = p;
    }
    QJsonArray calibrations;
    for (const CalibrationResult& c : r.calibrations) {
        QJsonObject j;
        // Channels count from 0 in the code and from 1 in the file: channel 0 is written as 1.
        j[QStringLiteral("channel")] = c.plan.channel + 1;
        j[QStringLiteral("reference")] = DegreesJson(c.plan.referenceTenths);
        j[QStringLiteral("tolerance")] = DegreesJson(c.plan.toleranceTenths);
        j[QStringLiteral("samples")] = c.plan.samples;
        j[QStringLiteral("result")] = OutcomeName(c.outcome);
        j[QStringLiteral("passed")] = c.Passed();
        j[QStringLiteral("written")] = c.written;
        j[QStringLiteral("offsetBefore")] = Optional(c.offsetBefore);
        j[QStringLiteral("offsetAfter")] = Optional(c.offsetAfter);
        j[QStringLiteral("meanBefore")] = Optional(c.meanBefore);
        j[QStringLiteral("meanAfter")] = Optional(c.meanAfter);
        j[QStringLiteral("readingsBefore")] = TenthsArray(c.readingsBefore);
        j[QStringLiteral("readingsAfter")] = TenthsArray(c.readingsAfter);
        QJsonArray steps;
        for (const auto& s : c.steps) steps.append(CalibrationStepText(s, c.plan, w));
        j[QStringLiteral("steps")] = steps;
        // Summary and steps are worded by `w`, so they vary with the language; a program reading
        // the file should go by "result" and "passed".
        j[QStringLiteral("summary")] = CalibrationSummary(c, w);
        calibrations.append(j);
    }
    o[QStringLiteral("calibrations")] = calibrations;
    QJsonArray checks;
    for (const auto& c : r.checks)
        checks.append(QJsonObject{{QStringLiteral("name"), c.name},
                                  {QStringLiteral("passed"), c.passed},
                                  {QStringLiteral("detail"), c.detail}});
    o[QStringLiteral("checks")] = checks;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Draws both runs of a calibration on one shared scale, before on the left half and after on the
// right. Empty runs are fine: the band, the reference and the axes are still drawn.
QImage CalibrationChart(const CalibrationResult& c, const Words& w) {
    const int width = 1200, height = 480;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setPixelSize(20);
    p.setFont(font);

    const double ref = c.plan.referenceTenths / 10.0;
    const double tol = c.plan.toleranceTenths / 10.0;
    // The scale starts as the tolerance band and widens to take in every reading. With reference
    // 25.0, tolerance 0.5 and a highest reading of 26.2, it spans 24.5 to 26.2; the pad of 0.17
    // makes that 24.33 to 26.37.
    double lo = ref - tol, hi = ref + tol;
    for (const auto* run : {&c.readingsBefore, &c.readingsAfter})
        for (int t : *run) {
            lo = std::min(lo, t / 10.0);
            hi = std::max(hi, t / 10.0);
        }
    // The least pad of 0.1 keeps hi above lo even with a tolerance of 0 and every reading on the
    // reference; y() below divides by their difference.
    const double pad = std::max(0.1, (hi - lo) * 0.1);
    lo -= pad;
    hi += pad;
    // Leaves 110 pixels on the left for the scale's numbers and 70 below for two lines of
    // captions, the lower of which ends exactly at the image's edge.
    const QRectF plot(110, 20, width - 140, height - 90);
    // Counts the planned samples even when a run ended early, so a short run leaves empty columns
    // instead of being stretched. A run longer than planned raises n, which keeps it within its
    // half.
    const int n = std::max<int>(c.plan.samples, static_cast<int>(std::max(c.readingsBefore.size(),
                                                                          c.readingsAfter.size())));
    // At least two columns, so x() never divides by zero.
    const int columns = 2 * std::max(n, 1);
    // Gives the middle of column i. With n = 10 there are 20 columns of 53 pixels: column 0 lies
    // at 136.5, and column 10, the first after the middle line at 640, at 666.5.
    auto x = [&](int i) { return plot.left() + plot.width() * (i + 0.5) / columns; };
    // Pixels count downwards, so the value is taken off the bottom: lo lands on the bottom edge,
    // hi on the top.
    auto y = [&](double v) { return plot.bottom() - plot.height() * (v - lo) / (hi - lo); };

    // The tolerance band and the reference.
    p.fillRect(QRectF(QPointF(plot.left(), y(ref + tol)), QPointF(plot.right(), y(ref - tol))),
               QColor(200, 235, 200));
    // The band has to be filled before this; drawn later, it would cover the reference line and
    // the readings.
    p.setPen(QPen(QColor(0, 120, 0), 2, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), y(ref)), QPointF(plot.right(), y(ref)));
    // The axes, with the scale at the band's edges, the reference and the ends.
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(plot);
    for (double v : {lo, ref - tol, ref, ref + tol, hi}) {
        p.drawLine(QPointF(plot.left() - 6, y(v)), QPointF(plot.left(), y(v)));
        p.drawText(QRectF(0, y(v) - 12, plot.left() - 10, 24), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v, 'f', v == ref || std::abs(v - ref) == tol ? 1 : 2));
    }
    const double middle = plot.left() + plot.width() / 2;
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    p.drawLine(QPointF(middle, plot.top()), QPointF(middle, plot.bottom()));
    p.setPen(Qt::black);
    p.drawText(QRectF(plot.left(), plot.bottom() + 8, plot.width() / 2, 30), Qt::AlignCenter,
               w.say(QT_TRANSLATE_NOOP("CoreText", "校准前")));
    p.drawText(QRectF(middle, plot.bottom() + 8, plot.width() / 2, 30), Qt::AlignCenter,
               w.say(QT_TRANSLATE_NOOP("CoreText", "校准后")));
    p.drawText(QRectF(plot.left(), plot.bottom() + 40, plot.width(), 30), Qt::AlignCenter,
               w.say(QT_TRANSLATE_NOOP("CoreText", "参考值 %1, 容差 ±%2"))
                   .arg(Degrees(c.plan.referenceTenths), Degrees(c.plan.toleranceTenths)));
    // The readings.
    auto series = [&](const std::vector<int>& run, int first, const QColor& color) {
        p.setPen(QPen(color, 2));
        p.setBrush(color);
        for (std::size_t i = 0; i < run.size(); ++i) {
            // `first` shifts the run to its half. Each point is joined to the one before it within
            // the same run, so no line crosses from before to after, and a single reading shows as
            // a dot.
            const QPointF at(x(first + static_cast<int>(i)), y(run[i] / 10.0));
            if (i > 0)
                p.drawLine(QPointF(x(first + static_cast<int>(i) - 1), y(run[i - 1] / 10.0)), at);
            p.drawEllipse(at, 5, 5);
        }
    };
    series(c.readingsBefore, 0, QColor(200, 60, 30));
    series(c.readingsAfter, columns / 2, QColor(30, 80, 200));
    p.end();
    return image;
}

// The pictures are embedded as base64 data, so the page is one file that can be moved or sent by
// itself.
QString RecordHtml(const CommissioningRecord& r, const Words& w) {
    return PageHtml(r, w, [&](std::size_t i) {
        return QStringLiteral("data:image/png;base64,") +
               QString::fromLatin1(Png(CalibrationChart(r.calibrations[i], w)).toBase64());
    });
}

// On success the three paths are filled in; on failure `error` says why and the paths are empty.
// Along the way a path is set only once its file has been created, and the clean-up relies on
// that.
SavedRecord SaveRecord(const QString& dir, const CommissioningRecord& r, const Words& w) {
    SavedRecord saved;
    if (!QDir().mkpath(dir)) {
        saved.error = QStringLiteral("%1: cannot make the folder").arg(dir);
        return saved;
    }
    // The time goes down to the second. A second record of the same module within that second gets
    // the same stem, and the loop below adds "-2".
    const QString stem = QStringLiteral("tk52-%1-%2").arg(r.after.id).arg(r.time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QDir d(dir);
    // The first name free for all three files; the JSON file claims it.
    QFile json, html, pdf;
    for (int k = 1;; ++k) {
        const QString base = d.filePath(k == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(k));
        // This only looks; nothing is reserved until the JSON file is created below. The HTML and
        // PDF files are therefore created with NewOnly too.
        if (QFile::exists(base + ".html") || QFile::exists(base + ".pdf")) continue;
        json.setFileName(base + ".json");
        if (json.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            html.setFileName(base + ".html");
            pdf.setFileName(base + ".pdf");
            break;
        }
        // When the open failed and no such file exists, the name was not the trouble, and another
        // number would not help. When the file exists, the name is taken and the next number is
        // tried, up to the limit.
        if (!json.exists() || k > 1000) {
            saved.error = QStringLiteral("%1: %2").arg(json.fileName(), json.errorString());
            return saved;
        }
    }
    // Needs the JSON file to have been created by this call, since it removes that one
    // unconditionally; hence it is defined after the loop. The files are closed first because some
    // platforms refuse to delete an open file.
    auto fail = [&](const QString& why) {
        saved.error = why;
        for (QFile* f : {&json, &html, &pdf}) {
            if (f->isOpen()) f->close();
        }
        // Only what this record made.
        QFile::remove(json.fileName());
        // A path still empty means that file was not created here, so one that somebody else put
        // under the name is left alone.
        if (!saved.html.isEmpty()) QFile::remove(html.fileName());
        if (!saved.pdf.isEmpty()) QFile::remove(pdf.fileName());
        saved.json.clear();
        saved.html.clear();
        saved.pdf.clear();
        return saved;
    };
    saved.json = json.fileName();
    const QByteArray text = RecordJson(r, w);
    // Writes are buffered, so a full disk may show only at the flush; close() would not report it.
    if (json.write(text) != text.size() || !json.flush())
        return fail(QStringLiteral("%1: %2").arg(json.fileName(), json.errorString()));
    json.close();

    QString error;
    if (!Create(html, error)) {
        saved.html.clear();
        return fail(error);
    }
    saved.html = html.fileName();
    // The sizes compared are bytes, so the text is encoded first; UTF-8 is also what the page's
    // meta tag declares.
    const QByteArray page = RecordHtml(r, w).toUtf8();
    if (html.write(page) != page.size() || !html.flush())
        return fail(QStringLiteral("%1: %2").arg(html.fileName(), html.errorString()));
    html.close();

    if (!Create(pdf, error)) return fail(error);
    saved.pdf = pdf.fileName();
    {
        // The inner block ends the document and the writer before the file is flushed and checked,
        // so nothing is still writing to `pdf` then.
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(150);
        writer.setTitle(w.say(QT_TRANSLATE_NOOP("CoreText", "TK52 调试记录")) +
                        QStringLiteral(" %1").arg(r.after.id));
        writer.setCreator(QStringLiteral("TK52"));
        QTextDocument doc;
        // The names must match those handed to PageHtml below: calibration 0 is "chart0.png" in
        // both. The document finds the pictures among its resources, and no such files are
        // written.
        for (std::size_t i = 0; i < r.calibrations.size(); ++i)
            doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart%1.png").arg(i)),
                            CalibrationChart(r.calibrations[i], w));
        doc.setHtml(PageHtml(r, w, [](std::size_t i) { return QStringLiteral("chart%1.png").arg(i); }));
        doc.print(&writer);
    }
    // print() returns nothing, so trouble while writing the pages is found only through the file's
    // own error state.
    if (!pdf.flush() || pdf.error() != QFile::NoError)
        return fail(QStringLiteral("%1: %2").arg(pdf.fileName(), pdf.errorString()));
    pdf.close();
    return saved;
}

}  // namespace tk52::commission
