// The commissioning record's files: the JSON read back field by field, the
// names that never overwrite, the page and the PDF.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "tk52/commission/Record.h"

namespace tk52::commission {
namespace {

// Fonts and images need a QGuiApplication, on the offscreen platform as the
// tests run; one for the whole run.
void EnsureGuiApp() {
    // QGuiApplication keeps referring to argc and argv for as long as it lives, so these must be
    // static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "tk52_record_test";
    static char* argv[] = {name, nullptr};
    // The initialiser runs on the first call only; later calls do nothing, and an application that
    // already exists is left in use.
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
}

// Filled in by hand, with no calibration run, but its numbers agree: the readings average 257 and
// 250 tenths, and 3 + (250 - 257) = -4. Readings and offsets are in tenths, means in degrees.
CalibrationResult Calibrated() {
    CalibrationResult c;
    c.plan.channel = 1;
    c.plan.referenceTenths = 250;
    c.plan.samples = 3;
    c.outcome = CalibrationResult::Outcome::Passed;
    c.written = true;
    c.offsetBefore = 3;
    c.offsetAfter = -4;
    c.meanBefore = 25.7;
    c.meanAfter = 25.0;
    c.readingsBefore = {257, 258, 256};
    c.readingsAfter = {250, 251, 249};
    // One step object is filled twice; push_back copies it, so turning it into Passed leaves the
    // first entry as it was.
    CalibrationStep s;
    s.kind = CalibrationStep::Kind::OffsetRead;
    s.offset = 3;
    c.steps.push_back(s);
    s.kind = CalibrationStep::Kind::Passed;
    s.run = Run::After;
    s.mean = 25.0;
    c.steps.push_back(s);
    return c;
}

CommissioningRecord Sample() {
    CommissioningRecord r;
    // A fixed offset of eight hours from UTC keeps the expected time text and file names the same
    // on a machine in any time zone.
    r.time = QDateTime(QDate(2026, 12, 31), QTime(17, 15, 2, 42), QTimeZone(8 * 3600));
    // The angle brackets are there for the page, which has to escape them, while the JSON keeps
    // them as they are.
    r.note = QStringLiteral("cabinet 3 <left>");
    r.after.id = 4660;
    r.after.station = 7;
    r.after.baud = 19200;
    r.after.parity = QStringLiteral("even");
    r.after.stop = QStringLiteral("1.0");
    r.after.sensor = QStringLiteral("PT100+K");
    // CH2's -4 matches the calibration's new offset, as the 3 in the earlier snapshot matches its
    // old one.
    r.after.offsets = {0, -4, 0, 12};
    r.after.readings = {ChannelReading{false, 253}, ChannelReading{false, 250},
                        ChannelReading{true, 0}, ChannelReading{false, -51}};
    // A full copy of the later snapshot, so the two differ in nothing but CH2's offset.
    r.before = r.after;
    r.before->offsets = {0, 3, 0, 12};
    r.profile = ProfileApplied{QStringLiteral("cabinet.json"),
                               {{QStringLiteral("sensor"), QStringLiteral("PT100(三线)"),
                                 QStringLiteral("PT100+K")}},
                               true,
                               {}};
    r.calibrations = {Calibrated()};
    // Both checks pass, so the record as a whole passes; a test that needs a failure adds one to
    // its own copy.
    r.checks = {{QStringLiteral("profile cabinet.json"), true, {}},
                {QStringLiteral("CH2"), true, QStringLiteral("within 0.2")}};
    return r;
}

QByteArray Read(const QString& path) {
    QFile f(path);
    // ASSERT would need a function that returns nothing, so a failed open is only noted here and
    // the caller gets an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

TEST(Record, JsonHoldsEveryFieldOfTheModuleAndTheCalibration) {
    const QJsonObject o = QJsonDocument::fromJson(RecordJson(Sample(), {})).object();
    EXPECT_EQ(o["tk52-record"].toInt(), 1);
    // The JSON keeps the milliseconds and the zone's offset, both of which the file names leave
    // out.
    EXPECT_EQ(o["time"].toString(), "2026-12-31T17:15:02.042+08:00");
    EXPECT_TRUE(o["passed"].toBool());
    EXPECT_EQ(o["note"].toString(), "cabinet 3 <left>");
    const QJsonObject m = o["module"].toObject();
    EXPECT_EQ(m["id"].toInt(), 4660);
    EXPECT_EQ(m["station"].toInt(), 7);
    EXPECT_EQ(m["baud"].toInt(), 19200);
    EXPECT_EQ(m["parity"].toString(), "even");
    EXPECT_EQ(m["stop"].toString(), "1.0");
    EXPECT_EQ(m["sensor"].toString(), "PT100+K");
    // Tenths are written as degrees: -4 becomes -0.4 and 12 becomes 1.2.
    EXPECT_EQ(m["offsets"].toArray(), (QJsonArray{0, -0.4, 0, 1.2}));
    // The open channel is written as null, so that its stored 0 cannot be mistaken for a reading
    // of zero degrees.
    EXPECT_EQ(m["readings"].toArray(), (QJsonArray{25.3, 25, QJsonValue(), -5.1}));
    EXPECT_EQ(o["before"].toObject()["offsets"].toArray(), (QJsonArray{0, 0.3, 0, 1.2}));
    const QJsonObject p = o["profile"].toObject();
    EXPECT_EQ(p["file"].toString(), "cabinet.json");
    EXPECT_TRUE(p["verified"].toBool());
    EXPECT_EQ(p["changes"].toArray()[0].toObject()["to"].toString(), "PT100+K");
    const QJsonObject c = o["calibrations"].toArray()[0].toObject();
    // Channel 1 of the plan is written as 2, the number a reader knows it by.
    EXPECT_EQ(c["channel"].toInt(), 2);
    EXPECT_EQ(c["reference"].toDouble(), 25.0);
    // Calibrated never sets a tolerance, so this is the plan's default of two tenths.
    EXPECT_EQ(c["tolerance"].toDouble(), 0.2);
    EXPECT_EQ(c["result"].toString(), "passed");
    EXPECT_TRUE(c["written"].toBool());
    EXPECT_EQ(c["offsetBefore"].toDouble(), 0.3);
    EXPECT_EQ(c["offsetAfter"].toDouble(), -0.4);
    EXPECT_EQ(c["meanBefore"].toDouble(), 25.7);
    EXPECT_EQ(c["meanAfter"].toDouble(), 25.0);
    EXPECT_EQ(c["readingsBefore"].toArray(), (QJsonArray{25.7, 25.8, 25.6}));
    EXPECT_EQ(c["steps"].toArray().size(), 2);
    // Steps are stored as the Chinese text shown to people, here the present offset in degrees, so
    // a change of wording changes the file.
    EXPECT_EQ(c["steps"].toArray()[0].toString(), "当前偏移 0.3");
    EXPECT_EQ(o["checks"].toArray().size(), 2);

    // One failed check fails the record.
    CommissioningRecord failed = Sample();
    failed.checks.push_back({QStringLiteral("CH3"), false, QStringLiteral("sensor open")});
    EXPECT_FALSE(QJsonDocument::fromJson(RecordJson(failed, {})).object()["passed"].toBool());
}

TEST(Record, TwoRecordsOfOneModuleInTheSameSecondKeepBoth) {
    EnsureGuiApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Neither level exists yet; SaveRecord has to create both.
    const QString folder = dir.filePath("records/line 2");  // made on the way
    CommissioningRecord first = Sample();
    CommissioningRecord second = Sample();
    second.note = QStringLiteral("second");
    // Both records share the module's id and the second, from which the name is made, so the next
    // one saved must take a suffix.
    const SavedRecord a = SaveRecord(folder, first, {});
    const SavedRecord b = SaveRecord(folder, second, {});
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    EXPECT_EQ(QFileInfo(a.json).fileName(), "tk52-4660-20261231-171502.json");
    EXPECT_EQ(QFileInfo(b.json).fileName(), "tk52-4660-20261231-171502-2.json");
    // The suffix goes to all files of a record alike, so that they can be matched by name.
    EXPECT_EQ(QFileInfo(b.pdf).fileName(), "tk52-4660-20261231-171502-2.pdf");
    EXPECT_EQ(QJsonDocument::fromJson(Read(a.json)).object()["note"].toString(), "cabinet 3 <left>");
    EXPECT_EQ(QJsonDocument::fromJson(Read(b.json)).object()["note"].toString(), "second");
    // Three files for each record: JSON, page and PDF.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6);

    // A stray page of that name holds the name too.
    QFile stray(QDir(folder).filePath("tk52-4660-20261231-171502-3.html"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("mine");
    stray.close();
    // The html file alone blocks suffix 3 although no JSON or PDF has it, so the whole set moves
    // on to 4.
    const SavedRecord c = SaveRecord(folder, first, {});
    EXPECT_EQ(QFileInfo(c.json).fileName(), "tk52-4660-20261231-171502-4.json");
    EXPECT_EQ(Read(stray.fileName()), "mine");
}

TEST(Record, AFolderThatCannotBeWrittenSaysSoAndLeavesNothing) {
    EnsureGuiApp();
    QTemporaryDir dir;
    const QString file = dir.filePath("plain-file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A folder cannot be made beneath a plain file whatever rights the user has, so this fails
    // even for an administrator.
    const SavedRecord r = SaveRecord(file + "/records", Sample(), {});
    EXPECT_NE(r.error, "");
    EXPECT_TRUE(r.json.isEmpty());
    // The one file left is the plain file made above.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);
}

TEST(Record, ThePageAndThePdfNameTheModuleAndDrawTheCalibration) {
    EnsureGuiApp();
    QTemporaryDir dir;
    const SavedRecord r = SaveRecord(dir.path(), Sample(), {});
    ASSERT_EQ(r.error, "");
    const QString page = QString::fromUtf8(Read(r.html));
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(page.contains("4660"));
    EXPECT_TRUE(page.contains("cabinet 3 &lt;left&gt;"));  // the note is escaped
    // The chart is embedded in the page itself, so the html file can be moved or sent without a
    // separate image.
    EXPECT_TRUE(page.contains("<img src=\"data:image/png;base64,"));
    EXPECT_TRUE(page.contains("合格"));

    const QByteArray pdf = Read(r.pdf);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // Trimmed first, because a line break may follow the end marker.
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    QProcess text;
    // Needs the pdftotext program on the path, and the test fails without it. The dash sends the
    // text to standard output, where it is searched for words a reader would see.
    text.start("pdftotext", {r.pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_EQ(text.exitCode(), 0);
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains("4660")) << words.toStdString();
    EXPECT_TRUE(words.contains("PT100+K")) << words.toStdString();

    // The chart: the band, and readings before and after in their own colours.
    const QImage chart = CalibrationChart(Sample().calibrations[0], {});
    EXPECT_FALSE(chart.isNull());
    bool band = false, before = false, after = false;
    // Looks at every second pixel both ways, a quarter of the image, for exact colours. Blended
    // edge pixels do not count, so a mark is sure to be found only if it has a solid area of at
    // least two by two pixels.
    for (int y = 0; y < chart.height(); y += 2)
        for (int x = 0; x < chart.width(); x += 2) {
            const QRgb p = chart.pixel(x, y);
            band |= p == qRgb(200, 235, 200);
            before |= p == qRgb(200, 60, 30);
            after |= p == qRgb(30, 80, 200);
        }
    EXPECT_TRUE(band && before && after);
}

}  // namespace
}  // namespace tk52::commission

